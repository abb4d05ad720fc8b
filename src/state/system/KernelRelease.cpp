#include "state/system/KernelRelease.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <functional>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A required text member; none when it is missing or not a text.
std::optional<QString> textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString missingMember(const QString &key, const QString &where)
{
    return u"The release data could not be read: the member \"%1\" of %2 is missing or not of the expected type."_s
        .arg(key, where);
}

// Visits every entry below the folder, depth first in the order the folder listings
// give them; entries with an excluded word are skipped with everything below them.
// The visitor returns true to stop the walk. Symbolic links to folders are not entered.
bool walkKernelCandidates(const QString &folder, const std::function<bool(const QFileInfo &)> &visit)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (containsExcludedKernelWord(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            if (walkKernelCandidates(entry.filePath(), visit))
                return true;
            continue;
        }
        if (visit(entry))
            return true;
    }
    return false;
}

bool isKernelName(const QFileInfo &entry)
{
    return entry.fileName().toLower().startsWith(u"vmlinux"_s);
}

} // namespace

KernelLocations KernelLocations::standard()
{
    KernelLocations locations;
    locations.zstdExecutables = {u"/opt/homebrew/bin/zstd"_s, u"/usr/local/bin/zstd"_s};
#ifdef Q_OS_LINUX
    locations.zstdExecutables.append(u"/usr/bin/zstd"_s);
#endif
    locations.kernelFiles = {
        u"/usr/local/share/container/vmlinux"_s,
        u"/opt/homebrew/share/container/vmlinux"_s,
        u"/usr/local/opt/container/share/container/vmlinux"_s,
        u"/opt/homebrew/opt/container/share/container/vmlinux"_s,
        u"/usr/local/share/kata-containers/vmlinux"_s,
        u"/opt/homebrew/share/kata-containers/vmlinux"_s,
    };
    locations.kernelFolders = {
        u"/usr/local/share/container"_s,
        u"/opt/homebrew/share/container"_s,
        u"/usr/local/opt/container/share/container"_s,
        u"/opt/homebrew/opt/container/share/container"_s,
        u"/usr/local/share/kata-containers"_s,
        u"/opt/homebrew/share/kata-containers"_s,
        u"/usr/local/Cellar/container"_s,
        u"/opt/homebrew/Cellar/container"_s,
    };
    locations.tarExecutable = u"/usr/bin/tar"_s;
    return locations;
}

const QStringList &excludedKernelWords()
{
    static const QStringList words{u"experimental"_s, u"dragonball"_s, u"nvidia"_s};
    return words;
}

bool containsExcludedKernelWord(const QString &text)
{
    const QString lowered = text.toLower();
    for (const QString &word : excludedKernelWords()) {
        if (lowered.contains(word))
            return true;
    }
    return false;
}

ReleaseDecoding decodeGitHubRelease(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt,
                u"The release data is not valid JSON: %1 (at offset %2)."_s.arg(parseError.errorString())
                    .arg(parseError.offset)};
    if (!document.isObject())
        return {std::nullopt, u"The release data could not be read: it is not a JSON object."_s};
    const QJsonObject object = document.object();
    GitHubRelease release;
    const auto tag = textMember(object, u"tag_name"_s);
    if (!tag)
        return {std::nullopt, missingMember(u"tag_name"_s, u"the release"_s)};
    release.tagName = *tag;
    const QJsonValue assets = object.value(u"assets"_s);
    if (!assets.isArray())
        return {std::nullopt, missingMember(u"assets"_s, u"the release"_s)};
    const QJsonArray list = assets.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject asset = list.at(i).toObject();
        const QString where = u"asset %1"_s.arg(i);
        const auto name = textMember(asset, u"name"_s);
        if (!name)
            return {std::nullopt, missingMember(u"name"_s, where)};
        const auto url = textMember(asset, u"browser_download_url"_s);
        if (!url)
            return {std::nullopt, missingMember(u"browser_download_url"_s, where)};
        release.assets.append(GitHubAsset{*name, *url});
    }
    return {std::move(release), QString()};
}

std::optional<GitHubAsset> chooseKernelAsset(const QList<GitHubAsset> &assets, bool zstdAvailable)
{
    QList<GitHubAsset> candidates;
    for (const GitHubAsset &asset : assets) {
        const QString lowered = asset.name.toLower();
        if (lowered.contains(u"arm64"_s) && lowered.contains(u"kata-static"_s) &&
            !containsExcludedKernelWord(asset.name) && isPlainFileName(asset.name))
            candidates.append(asset);
    }
    for (const GitHubAsset &asset : candidates) {
        if (asset.name.endsWith(u".tar.xz"_s))
            return asset;
    }
    if (!zstdAvailable || candidates.isEmpty())
        return std::nullopt;
    for (const GitHubAsset &asset : candidates) {
        if (asset.name.endsWith(u".tar.zst"_s))
            return asset;
    }
    return candidates.first();
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

QString kernelReleaseFolderName(const QString &tagName)
{
    QString tag = tagName;
    tag.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(0), u'_');
    return u"kata_"_s + tag;
}

std::optional<QString> unsafeArchiveMember(const QStringList &members)
{
    for (const QString &member : members) {
        if (member.startsWith(u'/') || member.startsWith(u'\\'))
            return member;
        const QStringList parts = member.split(u'/');
        if (parts.contains(u".."_s))
            return member;
    }
    return std::nullopt;
}

QUrl latestKernelReleaseURL(const QString &scheme, const QString &apiHost)
{
    return QUrl(scheme + u"://"_s + apiHost + u"/repos/kata-containers/kata-containers/releases/latest"_s);
}

std::optional<QUrl> kernelAssetURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && scheme != u"http"_s)
        return std::nullopt;
    return url;
}

QNetworkRequest kernelHttpRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

std::optional<QString> settableKernelPath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.fileName().toLower().startsWith(u"vmlinuz"_s))
        return path;
    const QString sibling = info.dir().filePath(u"vmlinux"_s);
    if (QFileInfo::exists(sibling))
        return sibling;
    return std::nullopt;
}

std::optional<QString> findKernel(const QString &folder)
{
    std::optional<QString> found;
    walkKernelCandidates(folder, [&found](const QFileInfo &entry) {
        if (isKernelName(entry))
            found = entry.filePath();
        return false;
    });
    return found;
}

std::optional<QString> findFirstKernel(const QString &folder)
{
    std::optional<QString> found;
    walkKernelCandidates(folder, [&found](const QFileInfo &entry) {
        if (!isKernelName(entry))
            return false;
        found = entry.filePath();
        return true;
    });
    return found;
}

std::optional<QString> toolDefaultKernel(const QString &appRoot)
{
    if (appRoot.isEmpty())
        return std::nullopt;
    const QDir kernels(QDir(appRoot).filePath(u"kernels"_s));
    for (const QString &arch : {u"arm64"_s, u"amd64"_s}) {
        // Follows the link: a link to nothing is no kernel.
        const QFileInfo kernel(kernels.filePath(u"default.kernel-"_s + arch));
        if (kernel.isFile())
            return QDir::cleanPath(kernel.isSymLink() ? kernel.symLinkTarget() : kernel.absoluteFilePath());
    }
    return std::nullopt;
}

} // namespace moorline

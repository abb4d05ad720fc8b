/*
 * Checks a build request and gives the text of the first problem found, or an empty string.
 * buildRequestProblem() goes from the context folder to the Dockerfile, tags, key pairs, memory
 * and secrets; the folder comes first because locateDockerfile() searches in it. The checks look
 * at the disk but change neither it nor the request.
 */
#include "state/build/BuildRequestCheck.h"

#include "state/build/DockerfileOutline.h"
#include "state/run/RunOptionChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BuildRequestCheck", text);
}

QString dockerfileProblem(const BuildRequest &request)
{
    // The located path serves this check only; the request keeps its empty dockerfile, so
    // buildArguments() adds no "--file".
    const QString path =
        request.dockerfile.isEmpty() ? locateDockerfile(request.contextFolder) : request.dockerfile;
    if (path.isEmpty())
        return tr("There is no Dockerfile or Containerfile in %1: choose the Dockerfile.")
            .arg(request.contextFolder);
    const QFileInfo file(path);
    if (!file.isFile())
        return tr("The Dockerfile %1 does not exist.").arg(path);
    // A file of exactly the limit is refused as well.
    if (file.size() >= dockerfileSizeLimit)
        return tr("The Dockerfile is %1 bytes; the tool reads Dockerfiles under 16 KiB (16384 bytes).")
            .arg(file.size());
    return {};
}

// A KEY=VALUE pair's problem: an empty key.
bool hasEmptyKey(const QStringList &pairs)
{
    // "=x" and " =x" have an empty key; "KEY" alone passes, as without a "=" the first section is
    // the whole text.
    return std::any_of(pairs.cbegin(), pairs.cend(),
                       [](const QString &pair) { return pair.section(u'=', 0, 0).trimmed().isEmpty(); });
}

} // namespace

// Dockerfile wins when both exist; a folder of that name is passed over.
QString locateDockerfile(const QString &contextFolder)
{
    if (contextFolder.isEmpty())
        return {};
    const QDir dir(contextFolder);
    for (const QString &name : {u"Dockerfile"_s, u"Containerfile"_s}) {
        if (QFileInfo(dir.filePath(name)).isFile())
            return dir.absoluteFilePath(name);
    }
    return {};
}

QString buildRequestProblem(const BuildRequest &request)
{
    if (request.contextFolder.trimmed().isEmpty())
        return tr("Choose the context folder.");
    if (!QFileInfo(request.contextFolder).isDir())
        return tr("The context folder %1 does not exist.").arg(request.contextFolder);
    if (const QString problem = dockerfileProblem(request); !problem.isEmpty())
        return problem;
    for (const QString &tag : request.tags) {
        if (!normalizedBuildTag(tag))
            return tr("\u201c%1\u201d is not a valid tag (lower-case name[:tag], such as web:1).").arg(tag);
    }
    if (hasEmptyKey(request.buildArguments))
        return tr("Every build argument needs a name.");
    if (hasEmptyKey(request.labels))
        return tr("Every label needs a key.");
    if (const auto memory = memoryProblem(request.builderMemory))
        return *memory;
    for (const BuildSecret &secret : request.secrets) {
        if (secret.id.trimmed().isEmpty())
            return tr("Every secret needs an id.");
        // buildArguments() writes "id=…,env=…", where either character inside the id would be
        // taken for a separator.
        if (secret.id.contains(u'=') || secret.id.contains(u','))
            return tr("A secret\u2019s id cannot contain \u201c=\u201d or \u201c,\u201d: %1").arg(secret.id);
        // One source is enough; with both, buildArguments() uses the file.
        if (secret.environmentVariable.isEmpty() && secret.file.isEmpty())
            return tr("The secret %1 needs an environment variable or a file.").arg(secret.id);
        // The tool splits the secret's text at ",": a comma would change what it reads.
        if (secret.environmentVariable.contains(u',') || secret.file.contains(u','))
            return tr("The secret %1's variable or file cannot contain \u201c,\u201d.").arg(secret.id);
    }
    return {};
}

} // namespace moorline

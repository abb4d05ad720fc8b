#include "state/images/ImagesArea.h"

#include "cli/ToolCommand.h"
#include "registry/ImageReference.h"
#include "state/containers/ContainersArea.h"
#include "state/registries/RegistriesArea.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "state/window/ListReload.h"
#include "json/JSONReaders.h"

#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString ellipsis = QString(QChar(0x2026));

QStringList pullArguments(const QString &reference)
{
    return {u"image"_s, u"pull"_s, reference};
}

// What a reference names for the tool: registry, repository (Docker Hub's official images
// under "library/") and tag, so that "redis" and "docker.io/library/redis:latest" compare equal.
QString pullTarget(const QString &reference)
{
    static const QString dockerHub = u"docker.io"_s;
    const std::optional<ParsedImageReference> parsed = parseImageReference(reference, dockerHub);
    if (!parsed)
        return reference.trimmed();
    QString repository = parsed->repository;
    if (parsed->registry == dockerHub && !repository.contains(u'/'))
        repository.prepend(u"library/"_s);
    return parsed->registry + u'/' + repository + u'@' + parsed->reference;
}

// The registry to sign in to for a reference: its host, Docker Hub for a name without one.
QString signInServerOf(const QString &reference)
{
    const std::optional<ParsedImageReference> parsed = parseImageReference(reference, u"docker.io"_s);
    return parsed ? parsed->registry : u"docker.io"_s;
}

// The first value found along one of the paths; each step before the last must be an object.
std::optional<QString> firstTextAlong(const JSONObject &record, std::initializer_list<QStringList> paths)
{
    for (const QStringList &path : paths) {
        JSONObject object = record;
        bool reachable = true;
        for (qsizetype i = 0; i + 1 < path.size(); ++i) {
            const QJsonValue step = object.value(path.at(i));
            if (!step.isObject()) {
                reachable = false;
                break;
            }
            object = step.toObject();
        }
        if (!reachable)
            continue;
        const auto it = object.constFind(path.last());
        if (it == object.constEnd())
            continue;
        if (std::optional<QString> text = textValue(JSONValue(it.value())))
            return text;
    }
    return std::nullopt;
}

} // namespace

ImagesArea::ImagesArea(AreaContext context, const ContainersArea *containers, Endpoints endpoints,
                       QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_containers(containers),
      m_registry(std::move(endpoints))
{
}

QCoro::Task<> ImagesArea::refreshImages(ReloadRecording recording)
{
    co_await reloadListProperty(this, &ImagesArea::m_images, &ImagesArea::m_imageReloads,
                                &ImagesArea::m_listStatus, &ImagesArea::m_listPreparation, m_context,
                                listArguments, recording, &imageListItem);
}

QCoro::Task<> ImagesArea::runThenReload(QStringList args, QString plainResult)
{
    return moorline::runThenReload(
        this, m_context.console, std::move(args), [this] { return refreshImages(ReloadRecording::Silent); },
        std::move(plainResult));
}

QCoro::Task<> ImagesArea::pullImage(QString reference)
{
    QPointer<ImagesArea> self(this);
    CommandConsole *console = m_context.console;
    if (readsAsOption(reference)) {
        const QString label = toolCommandText(pullArguments(reference));
        console->show({label, QString(), QString(), optionLikeReferenceMessage(reference)});
        co_return;
    }
    const auto cancellation = std::make_shared<RunCancellation>();
    m_pullCancellations.append(cancellation);
    m_pullingReferences = m_pullingReferences.value() + QStringList{reference};
    m_isPullingImage = true;
    m_pullStatusText = u"Pulling "_s + reference + ellipsis;

    const QStringList args = pullArguments(reference);
    const QString label = toolCommandText(args);
    // The same handler for both streams; it does nothing once the area is gone.
    const std::function<void(const QString &)> showProgress = [self](const QString &chunk) {
        if (!self)
            return;
        if (std::optional<QString> line = lastProgressLine(chunk))
            self->m_pullStatusText = *line;
    };
    RunOptions options;
    options.cancellation = cancellation;
    const CLIResult result =
        co_await console->runStreamingCommand(args, label, showProgress, showProgress, options);
    if (!self)
        co_return;
    // The streamed run has logged itself; the console shows its result.
    const bool wantsSignIn = result.exitCode != 0 && pullWantsSignIn(result.stderr);
    const QString server = signInServerOf(reference);
    const QString error =
        wantsSignIn
            ? u"%1 wants a sign-in to pull %2. Sign in under Registries\u2026, then pull again."_s.arg(
                  server, reference)
            : errorMessage(result.exitCode, result.stderr);
    console->show({label, result.stdout, result.stderr, error});
    console->showPlainResult(args, result, u"Pulled "_s + reference);
    m_pullCancellations.removeOne(cancellation);
    QStringList pulling = m_pullingReferences.value();
    pulling.removeOne(reference);
    m_pullingReferences = pulling;
    if (m_pullCancellations.isEmpty()) {
        m_isPullingImage = false;
        m_pullStatusText = QString();
    }
    if (wantsSignIn)
        Q_EMIT signInRequested(server);
    co_await refreshImages(ReloadRecording::Silent);
}

bool ImagesArea::isPulling(const QString &reference) const
{
    const QString target = pullTarget(reference);
    const QStringList pulling = m_pullingReferences.value();
    return std::any_of(pulling.cbegin(), pulling.cend(),
                       [&target](const QString &running) { return pullTarget(running) == target; });
}

void ImagesArea::cancelPull()
{
    // A copy: a cancelled run may end, and leave the list, before the loop is done.
    const QList<std::shared_ptr<RunCancellation>> running = m_pullCancellations;
    for (const std::shared_ptr<RunCancellation> &cancellation : running)
        cancellation->cancel();
}

bool ImagesArea::isImageInUse(const ImageListItem &image) const
{
    return !containersUsing(image).isEmpty();
}

QStringList ImagesArea::containersUsing(const ImageListItem &image) const
{
    QStringList names;
    if (!m_containers)
        return names;
    for (const ContainerListItem &container : m_containers->containers()) {
        if (container.image == image.reference)
            names.append(container.name.isEmpty() ? container.id : container.name);
    }
    return names;
}

void ImagesArea::reportImageInUse(const ImageListItem &image)
{
    m_context.console->record(ConsoleEntry::note(u"container image delete "_s + image.reference, QString(),
                                                 imageInUseMessage(containersUsing(image))));
}

QCoro::Task<> ImagesArea::deleteImage(ImageListItem image)
{
    return runThenReload({u"image"_s, u"delete"_s, image.reference}, u"Deleted image "_s + image.reference);
}

std::optional<QCoro::Task<>> ImagesArea::deleteImages(const QList<ImageListItem> &images)
{
    QStringList references;
    QList<BatchFailure> inUse;
    for (const ImageListItem &image : images) {
        if (isImageInUse(image))
            inUse.append({image.reference, u"used by "_s + containersUsing(image).join(u", "_s)});
        else
            references.append(image.reference);
    }
    if (images.size() == 1 && references.isEmpty())
        reportImageInUse(images.first());
    if (images.size() == 1)
        return references.isEmpty() ? std::nullopt : std::optional(deleteImage(images.first()));
    if (references.isEmpty()) {
        QStringList all;
        for (const ImageListItem &image : images)
            all.append(image.reference);
        const QString message = batchFailureMessage(u"delete"_s, inUse);
        m_context.console->record(
            ConsoleEntry::note(u"container image delete "_s + all.join(u' '), {}, message));
        return std::nullopt;
    }
    return runBatchThenReload(
        this, m_context.console, QStringList{u"image"_s, u"delete"_s} + references, u"delete"_s,
        [this] { return refreshImages(ReloadRecording::Silent); },
        u"Deleted images "_s + references.join(u", "_s), inUse);
}

QCoro::Task<> ImagesArea::updateImage(ImageListItem image)
{
    const QString reference = image.reference.trimmed();
    if (reference.isEmpty())
        co_return;
    const std::optional<QString> localDigest = listedImageDigest(image);
    const std::optional<QString> noContainerDigest;
    co_await updateImage(reference, localDigest, noContainerDigest);
}

QCoro::Task<> ImagesArea::updateContainerImage(ContainerListItem container)
{
    if (container.image.isEmpty())
        co_return;
    std::optional<QString> localDigest;
    for (const ImageListItem &image : m_images.value()) {
        if (image.reference == container.image) {
            localDigest = listedImageDigest(image);
            break;
        }
    }
    const std::optional<QString> containerDigest = containerImageDigest(container.raw);
    const QString reference = container.image;
    co_await updateImage(reference, localDigest, containerDigest);
}

QCoro::Task<> ImagesArea::updateImage(QString reference, std::optional<QString> localDigest,
                                      std::optional<QString> containerDigest)
{
    QPointer<ImagesArea> self(this);
    if (!localDigest) {
        localDigest = co_await localImageDigest(reference);
        if (!self)
            co_return;
    }
    const RegistryClient registry = m_registry;
    const DigestLookup remote = co_await registry.remoteDigest(reference);
    if (!self)
        co_return;
    CommandConsole *console = m_context.console;
    const QString checkLabel = u"image update check "_s + reference;
    if (remote.digest && (localDigest == remote.digest || containerDigest == remote.digest)) {
        console->record({checkLabel, u"Image is up to date: "_s + reference, QString(), QString()});
        co_return;
    }
    const QStringList args = pullArguments(reference);
    if (remote.digest) {
        console->record({toolCommandText(args), u"Updating image: "_s + reference, QString(), QString()});
    } else {
        QString error = remote.error.value_or(QString());
        if (remote.authenticationRequired) {
            // The tool's own pull signs in; the check cannot, so a bare challenge would mislead.
            const auto runner = m_context.runner;
            const QString host = registry.registryHost(reference);
            const bool signedIn = co_await isSignedInTo(runner, host);
            if (!self)
                co_return;
            if (signedIn)
                error = u"sign-in required; the update check uses anonymous access"_s;
        }
        const QString output =
            error.isEmpty()
                ? u"Unable to verify remote digest. Pulling "_s + reference + ellipsis
                : u"Unable to verify remote digest ("_s + error + u"). Pulling "_s + reference + ellipsis;
        console->record({checkLabel, output, QString(), QString()});
    }
    co_await runThenReload(args, u"Pulled "_s + reference);
}

QCoro::Task<std::optional<QString>> ImagesArea::localImageDigest(QString reference)
{
    const auto runner = m_context.runner;
    // Inspect prints JSON as it is and has no --format (a usage error); the option is added
    // only for a tool that refuses the plain form.
    const QStringList args{u"image"_s, u"inspect"_s, reference};
    const QStringList formatOption{u"--format"_s, u"json"_s};
    const CLIResult result = co_await runWithOptionIfNeeded(runner, args, formatOption);
    const std::optional<JSONValue> decoded = JSONValue::decode(result.stdout.toUtf8());
    if (!decoded)
        co_return std::nullopt;
    JSONObject record;
    if (decoded->isArray()) {
        const QJsonArray elements = decoded->arrayValue();
        if (elements.isEmpty() || !elements.first().isObject())
            co_return std::nullopt;
        record = elements.first().toObject();
    } else if (decoded->isObject()) {
        record = decoded->objectValue();
    } else {
        co_return std::nullopt;
    }
    co_return imageDigest(record);
}

std::optional<QString> imageDigest(const JSONObject &record)
{
    return firstTextAlong(record, {{u"digest"_s},
                                   {u"Digest"_s},
                                   {u"descriptor"_s, u"digest"_s},
                                   {u"descriptor"_s, u"Digest"_s},
                                   {u"image"_s, u"digest"_s},
                                   {u"image"_s, u"Digest"_s},
                                   {u"image"_s, u"descriptor"_s, u"digest"_s},
                                   {u"image"_s, u"descriptor"_s, u"Digest"_s},
                                   {u"configuration"_s, u"descriptor"_s, u"digest"_s}});
}

std::optional<QString> listedImageDigest(const ImageListItem &image)
{
    if (std::optional<QString> digest = imageDigest(image.raw))
        return digest;
    static const QRegularExpression bareHex(u"^[0-9a-f]{64}$"_s);
    if (bareHex.match(image.id).hasMatch())
        return u"sha256:"_s + image.id;
    return image.id.isEmpty() ? std::nullopt : std::optional(image.id);
}

std::optional<QString> containerImageDigest(const JSONObject &record)
{
    return firstTextAlong(record, {{u"configuration"_s, u"image"_s, u"descriptor"_s, u"digest"_s},
                                   {u"configuration"_s, u"image"_s, u"descriptor"_s, u"Digest"_s}});
}

std::optional<QString> lastProgressLine(const QString &chunk)
{
    const auto isLineBreak = [](QChar c) {
        switch (c.unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
        }
    };
    qsizetype end = chunk.size();
    while (end > 0 && isLineBreak(chunk.at(end - 1)))
        --end;
    if (end == 0)
        return std::nullopt;
    qsizetype start = end;
    while (start > 0 && !isLineBreak(chunk.at(start - 1)))
        --start;
    return chunk.mid(start, end - start);
}

} // namespace moorline

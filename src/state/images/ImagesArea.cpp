#include "state/images/ImagesArea.h"

#include "registry/ImageReference.h"
#include "state/containers/ContainersArea.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "state/window/ListReload.h"
#include "json/JSONReaders.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand imageListCommand{{u"image"_s, u"list"_s, u"--format"_s, u"json"_s},
                                   u"container image list --format json"_s};

const QString ellipsis = QString(QChar(0x2026));

QString pullLabel(const QString &reference)
{
    return u"container image pull "_s + reference;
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
      m_registry(std::move(endpoints)), m_pullCancellation(std::make_shared<RunCancellation>())
{
}

QCoro::Task<> ImagesArea::refreshImages(bool recordOutput)
{
    co_await reloadListProperty(this, &ImagesArea::m_images, m_context, imageListCommand, recordOutput,
                                &imageListItem);
}

QCoro::Task<> ImagesArea::pullImage(QString reference)
{
    QPointer<ImagesArea> self(this);
    CommandConsole *console = m_context.console;
    if (readsAsOption(reference)) {
        console->showRun(pullLabel(reference), QString(), QString(), optionLikeReferenceMessage(reference));
        co_return;
    }
    ++m_pullsRunning;
    m_isPullingImage = true;
    m_pullStatusText = u"Pulling "_s + reference + ellipsis;

    const QString label = pullLabel(reference);
    const QStringList args{u"image"_s, u"pull"_s, reference};
    // The same handler for both streams; it does nothing once the area is gone.
    const std::function<void(const QString &)> showProgress = [self](const QString &chunk) {
        if (!self)
            return;
        if (std::optional<QString> line = lastProgressLine(chunk))
            self->m_pullStatusText = *line;
    };
    RunOptions options;
    options.cancellation = m_pullCancellation;
    const CLIResult result =
        co_await console->runStreamingCommand(args, label, showProgress, showProgress, options);
    if (!self)
        co_return;
    // The streamed run has logged itself; the console shows its result.
    console->showRun(label, result.stdout, result.stderr, errorMessage(result.exitCode, result.stderr));
    if (--m_pullsRunning == 0) {
        m_isPullingImage = false;
        m_pullStatusText = QString();
    }
    co_await refreshImages(false);
}

void ImagesArea::cancelPull()
{
    m_pullCancellation->cancel();
    m_pullCancellation = std::make_shared<RunCancellation>();
}

bool ImagesArea::isImageInUse(const ImageListItem &image) const
{
    if (!m_containers)
        return false;
    const QList<ContainerListItem> containers = m_containers->containers();
    return std::any_of(containers.cbegin(), containers.cend(), [&image](const ContainerListItem &container) {
        return container.image == image.reference;
    });
}

void ImagesArea::reportImageInUse(const ImageListItem &image)
{
    m_context.console->recordNote(u"container image delete "_s + image.reference, QString(),
                                  u"Image is used by one or more containers and cannot be deleted."_s);
}

QCoro::Task<> ImagesArea::deleteImage(ImageListItem image)
{
    QPointer<ImagesArea> self(this);
    const QStringList args{u"image"_s, u"delete"_s, image.reference};
    const QString label = u"container image delete "_s + image.reference;
    co_await m_context.console->runCommand(args, label);
    if (self)
        co_await refreshImages(false);
}

QCoro::Task<> ImagesArea::updateImage(ImageListItem image)
{
    const QString reference = image.reference.trimmed();
    if (reference.isEmpty())
        co_return;
    const std::optional<QString> localDigest = imageDigest(image.raw).value_or(image.id);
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
            localDigest = image.id;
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
        console->recordRun(checkLabel, u"Image is up to date: "_s + reference, QString(), QString());
        co_return;
    }
    if (remote.digest) {
        console->recordRun(pullLabel(reference), u"Updating image: "_s + reference, QString(), QString());
    } else {
        const QString error = remote.error.value_or(QString());
        const QString output =
            error.isEmpty()
                ? u"Unable to verify remote digest. Pulling "_s + reference + ellipsis
                : u"Unable to verify remote digest ("_s + error + u"). Pulling "_s + reference + ellipsis;
        console->recordRun(checkLabel, output, QString(), QString());
    }
    const QStringList args{u"image"_s, u"pull"_s, reference};
    const QString label = pullLabel(reference);
    co_await console->runCommand(args, label);
    if (self)
        co_await refreshImages(false);
}

QCoro::Task<std::optional<QString>> ImagesArea::localImageDigest(QString reference)
{
    const auto runner = m_context.runner;
    const QStringList args{u"image"_s, u"inspect"_s, reference, u"--format"_s, u"json"_s};
    CLIResult result = co_await runner->run(args);
    if (result.exitCode == 64) {
        // The 1.x tool has no --format on inspect (a usage error); it prints JSON without it.
        const QStringList plainArgs{u"image"_s, u"inspect"_s, reference};
        result = co_await runner->run(plainArgs);
    }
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

#pragma once

#include "cli/RunOptions.h"
#include "endpoints/Endpoints.h"
#include "records/ListRecords.h"
#include "registry/RegistryClient.h"
#include "state/window/AreaContext.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace moorline {

class ContainersArea;

// The images list and what can be done to images: pull with a live progress line, delete
// unless a container uses the image, and the update check against the image's registry.
class ImagesArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::ImageListItem> images READ images NOTIFY imagesChanged)
    Q_PROPERTY(bool isPullingImage READ isPullingImage NOTIFY isPullingImageChanged)
    Q_PROPERTY(QString pullStatusText READ pullStatusText NOTIFY pullStatusTextChanged)
    Q_PROPERTY(QStringList pullingReferences READ pullingReferences NOTIFY pullingReferencesChanged)

  public:
    // The list command: the images as JSON.
    static inline const QStringList listArguments{QStringLiteral("image"), QStringLiteral("list"),
                                                  QStringLiteral("--format"), QStringLiteral("json")};

    ImagesArea(AreaContext context, const ContainersArea *containers, Endpoints endpoints,
               QObject *parent = nullptr);

    QList<ImageListItem> images() const { return m_images; }
    // Whether the list is out of date because the container system is not running.
    ListStatus &listStatus() { return m_listStatus; }
    // Where the list's views leave how they prepare rows, and find the rows reloads prepared.
    ListPreparation<ImageListItem> &listPreparation() { return m_listPreparation; }
    // True while any pull started with pullImage runs.
    bool isPullingImage() const { return m_isPullingImage; }
    // The newest progress line of a running pull; empty when none runs.
    QString pullStatusText() const { return m_pullStatusText; }
    // The references of the pulls running, in the order they started.
    QStringList pullingReferences() const { return m_pullingReferences; }
    // Whether a pull of the same image runs now ("redis" and "docker.io/library/redis:latest"
    // are the same image).
    bool isPulling(const QString &reference) const;

    RegistryClient &registry() { return m_registry; }

    // Reloads the list, recorded in the console when shown; a failed command or output
    // that is not a JSON array leaves the list as it was.
    QCoro::Task<> refreshImages(ReloadRecording recording);

    // Pulls an image, showing the tool's progress lines as they arrive; the console shows
    // the result, the run logs itself, and the list is reloaded quietly, whatever the outcome.
    QCoro::Task<> pullImage(QString reference);
    // Stops the pulls in progress (each still shows its result and reloads the list). Each
    // pull has a cancellation of its own, so stopping one (the header's stop button) leaves
    // the others and every later pull alone.
    void cancelPull();

    // Whether a container's image text equals the image's reference exactly.
    bool isImageInUse(const ImageListItem &image) const;
    // The names of the containers whose image text equals the image's reference, in list order.
    QStringList containersUsing(const ImageListItem &image) const;
    // Records the refusal to delete an image that a container uses; runs nothing.
    void reportImageInUse(const ImageListItem &image);
    // Deletes the image by its reference, then reloads the list quietly.
    QCoro::Task<> deleteImage(ImageListItem image);
    // Deletes several images in one `image delete a b`, leaving out those a container uses
    // (named with the failures); one image as above. None when every image is in use (that
    // is recorded; nothing runs).
    std::optional<QCoro::Task<>> deleteImages(const QList<ImageListItem> &images);

    // The update check of an image row: its listed digest against the registry's.
    QCoro::Task<> updateImage(ImageListItem image);
    // The update check: up to date when the registry's digest equals the local or the
    // container's digest; otherwise the image is pulled (also when the registry cannot tell).
    QCoro::Task<> updateImage(QString reference, std::optional<QString> localDigest,
                              std::optional<QString> containerDigest);
    // The update check of a container's image: the listed image's digest and the digest the
    // container was created from.
    QCoro::Task<> updateContainerImage(ContainerListItem container);
    // The digest of a local image as the tool's inspect output gives it; none when unreadable.
    QCoro::Task<std::optional<QString>> localImageDigest(QString reference);

  Q_SIGNALS:
    void imagesChanged();
    void isPullingImageChanged();
    void pullStatusTextChanged();
    void pullingReferencesChanged();
    // A pull was refused because the registry wants a sign-in (HTTP 401): `server` is the
    // registry to sign in to.
    void signInRequested(const QString &server);

  private:
    // Runs the tool, then reloads the list silently.
    QCoro::Task<> runThenReload(QStringList args, QString plainResult);

    AreaContext m_context;
    ReloadOrder m_imageReloads;
    ListStatus m_listStatus{this};
    ListPreparation<ImageListItem> m_listPreparation{this};
    const ContainersArea *m_containers;
    RegistryClient m_registry;
    QList<std::shared_ptr<RunCancellation>> m_pullCancellations; // of the pulls running
    Q_OBJECT_BINDABLE_PROPERTY(ImagesArea, QList<ImageListItem>, m_images, &ImagesArea::imagesChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImagesArea, bool, m_isPullingImage, &ImagesArea::isPullingImageChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImagesArea, QString, m_pullStatusText, &ImagesArea::pullStatusTextChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ImagesArea, QStringList, m_pullingReferences,
                               &ImagesArea::pullingReferencesChanged)
};

// The digest of an image record: "digest"/"Digest" at the top, under "descriptor", under
// "image" or "image" → "descriptor", then the 1.x tool's "configuration" → "descriptor".
std::optional<QString> imageDigest(const JSONObject &record);
// The digest a registry would give for a listed image: its descriptor's digest (imageDigest),
// else its id, which the 1.x tool lists as bare hex: then with the "sha256:" it lacks.
std::optional<QString> listedImageDigest(const ImageListItem &image);
// The digest of the image a container was created from ("configuration" → "image" → "descriptor").
std::optional<QString> containerImageDigest(const JSONObject &record);
// The last non-empty line of a chunk of progress output; none when it holds only line breaks.
std::optional<QString> lastProgressLine(const QString &chunk);
// The percentage a progress line gives ("[1/2] Fetching image 48% (…)" gives 48); none when it
// gives none or one above 100.
std::optional<int> progressPercent(const QString &line);
// Whether a failed pull's error output says the registry refused it for want of a sign-in.
bool pullWantsSignIn(const QString &stderrText);
// "Image is used by container web and cannot be deleted." (or "containers web, db").
QString imageInUseMessage(const QStringList &containers);

} // namespace moorline

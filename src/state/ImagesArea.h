#pragma once

#include "records/ListRecords.h"
#include "state/AreaContext.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

// The images list.
class ImagesArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::ImageListItem> images READ images NOTIFY imagesChanged)

  public:
    explicit ImagesArea(AreaContext context, QObject *parent = nullptr);

    QList<ImageListItem> images() const { return m_images; }

    // Reloads the list, recorded in the console when asked; a failed command or output
    // that is not a JSON array leaves the list as it was.
    QCoro::Task<> refreshImages(bool recordOutput);

  Q_SIGNALS:
    void imagesChanged();

  private:
    AreaContext m_context;
    Q_OBJECT_BINDABLE_PROPERTY(ImagesArea, QList<ImageListItem>, m_images, &ImagesArea::imagesChanged)
};

} // namespace moorline

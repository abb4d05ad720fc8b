#include "state/ImagesArea.h"

#include "state/ListReload.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand imageListCommand{{u"image"_s, u"list"_s, u"--format"_s, u"json"_s},
                                   u"container image list --format json"_s};

} // namespace

ImagesArea::ImagesArea(AreaContext context, QObject *parent) : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> ImagesArea::refreshImages(bool recordOutput)
{
    co_await reloadListProperty(this, &ImagesArea::m_images, m_context, imageListCommand, recordOutput,
                                &imageListItem);
}

} // namespace moorline

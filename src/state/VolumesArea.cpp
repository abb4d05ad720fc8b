#include "state/VolumesArea.h"

#include "state/ListReload.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand volumeListCommand{{u"volume"_s, u"list"_s, u"--format"_s, u"json"_s},
                                    u"container volume list --format json"_s};

} // namespace

VolumesArea::VolumesArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> VolumesArea::refreshVolumes(bool recordOutput)
{
    co_await reloadListProperty(this, &VolumesArea::m_volumes, m_context, volumeListCommand, recordOutput,
                                &volumeListItem);
}

} // namespace moorline

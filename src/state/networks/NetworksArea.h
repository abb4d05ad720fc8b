#pragma once

#include "records/ListRecords.h"
#include "state/window/AreaContext.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

// The networks list.
class NetworksArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::NetworkListItem> networks READ networks NOTIFY networksChanged)

  public:
    explicit NetworksArea(AreaContext context, QObject *parent = nullptr);

    QList<NetworkListItem> networks() const { return m_networks; }
    // Whether the list is out of date because the container system is not running.
    ListStatus &listStatus() { return m_listStatus; }

    // Reloads the list, recorded in the console when shown; a failed command or output
    // that is not a JSON array leaves the list as it was.
    QCoro::Task<> refreshNetworks(ReloadRecording recording);
    // Creates a network (the name already trimmed), then reloads the list silently.
    QCoro::Task<> createNetwork(QString name);
    // Deletes the network, then reloads the list silently.
    QCoro::Task<> deleteNetwork(NetworkListItem network);

  Q_SIGNALS:
    void networksChanged();

  private:
    AreaContext m_context;
    ReloadOrder m_networkReloads;
    ListStatus m_listStatus{this};
    Q_OBJECT_BINDABLE_PROPERTY(NetworksArea, QList<NetworkListItem>, m_networks,
                               &NetworksArea::networksChanged)
};

} // namespace moorline

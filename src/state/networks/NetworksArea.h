#pragma once

#include "cli/CLIResult.h"
#include "records/ListRecords.h"
#include "state/window/AreaContext.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

class ContainersArea;

// The networks list. A tool without the `network` group (macOS before 26) is remembered
// once it has said so: from then on nothing about networks is run.
class NetworksArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::NetworkListItem> networks READ networks NOTIFY networksChanged)
    Q_PROPERTY(bool networksUnsupported READ networksUnsupported NOTIFY networksUnsupportedChanged)

  public:
    // The list command: the networks as JSON.
    static inline const QStringList listArguments{QStringLiteral("network"), QStringLiteral("list"),
                                                  QStringLiteral("--format"), QStringLiteral("json")};

    // What the app says instead of running a network command the tool does not have.
    static inline const QString unsupportedText = QStringLiteral("Networks need macOS 26 or later.");

    // `containers` names the containers attached to a network the tool will not delete.
    NetworksArea(AreaContext context, const ContainersArea *containers, QObject *parent = nullptr);

    QList<NetworkListItem> networks() const { return m_networks; }
    // The tool has answered that it has no `network` group.
    bool networksUnsupported() const { return m_networksUnsupported; }
    // Whether the list is out of date because the container system is not running.
    ListStatus &listStatus() { return m_listStatus; }
    // Where the list's views leave how they prepare rows, and find the rows reloads prepared.
    ListPreparation<NetworkListItem> &listPreparation() { return m_listPreparation; }

    // Reloads the list, recorded in the console when shown; a failed command or output
    // that is not a JSON array leaves the list as it was. Without networks it runs nothing
    // and, when shown, says why in the console.
    QCoro::Task<> refreshNetworks(ReloadRecording recording);
    // Creates a network (the name already trimmed), then reloads the list silently.
    QCoro::Task<> createNetwork(QString name);
    // Deletes the network, then reloads the list silently.
    QCoro::Task<> deleteNetwork(NetworkListItem network);
    // Deletes several networks in one `network delete a b`; the console names those that could
    // not go, a network in use with the containers attached to it.
    QCoro::Task<> deleteNetworks(QList<NetworkListItem> networks);

  Q_SIGNALS:
    void networksChanged();
    void networksUnsupportedChanged();

  private:
    // A failed list run: notes a tool without the `network` group.
    void noteListFailure(const CLIResult &result);
    // Runs the command and reloads, or only says why not when the tool has no networks.
    QCoro::Task<> runThenReloadNetworks(QStringList args, QString plainResult);
    void showUnsupported(const QStringList &args);
    // The containers the list shows attached to the network (the running ones when any is), by name.
    QStringList containersAttachedTo(const QString &network) const;

    AreaContext m_context;
    const ContainersArea *m_containers;
    ReloadOrder m_networkReloads;
    ListStatus m_listStatus{this};
    ListPreparation<NetworkListItem> m_listPreparation{this};
    Q_OBJECT_BINDABLE_PROPERTY(NetworksArea, QList<NetworkListItem>, m_networks,
                               &NetworksArea::networksChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworksArea, bool, m_networksUnsupported,
                               &NetworksArea::networksUnsupportedChanged)
};

} // namespace moorline

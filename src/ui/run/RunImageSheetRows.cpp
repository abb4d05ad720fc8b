// The run sheet's rows: ports, networks, volumes and environment variables.
#include "ui/run/RunImageSheet.h"

#include "state/run/HomePaths.h"
#include "state/run/RunArguments.h"
#include "state/window/ContainerViewModel.h"
#include "ui/run/ResourceFields.h"
#include "ui/run/RunSheetFields.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The built-in network, which every tool has.
const QString defaultNetwork = u"default"_s;

} // namespace

// Throws all port rows away and builds them again from m_config.ports, the list that holds the
// truth. It runs when a row is added or removed, not while typing, since a rebuild would replace
// the field being edited.
void RunImageSheet::rebuildPorts()
{
    clearLayout(m_portRows);
    for (const RunPortMapping &port : std::as_const(m_config.ports)) {
        // The handlers below outlive this loop and the list may move its entries when it grows or
        // shrinks, so they keep a copy of the id and look the entry up each time, not a reference
        // or an index.
        const QUuid id = port.id;
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLineEdit *address = field(tr("Host address (optional)"), port.hostAddress);
        address->setObjectName(u"hostAddress"_s);
        QLineEdit *host = field(tr("Host port"), port.hostPort);
        host->setObjectName(u"hostPort"_s);
        QLineEdit *container = field(tr("Container port"), port.containerPort);
        container->setObjectName(u"containerPort"_s);
        auto *protocol = new QComboBox;
        protocol->setObjectName(u"protocol"_s);
        protocol->addItems({u"tcp"_s, u"udp"_s});
        protocol->setCurrentText(port.protocol);
        QPushButton *remove = symbolButton(tr("Remove"), u"minus.circle"_s);
        layout->addWidget(address, 1);
        layout->addWidget(host, 1);
        layout->addWidget(new QLabel(u":"_s));
        layout->addWidget(container, 1);
        layout->addWidget(protocol);
        layout->addWidget(remove);
        // Makes the change handler for one text of this row's entry: the member pointer picks
        // which text is written, so three fields and the protocol box share one body. Everything
        // is captured by value because the handler lives on after this function returns.
        const auto follow = [this, id](QString RunPortMapping::*text) {
            return [this, id, text](const QString &value) {
                if (RunPortMapping *entry = entryWithId(m_config.ports, id))
                    (*entry).*text = value;
                // All rows share one caption, so an edit in one row has the whole list checked
                // again.
                showPortProblem();
            };
        };
        connect(address, &QLineEdit::textChanged, this, follow(&RunPortMapping::hostAddress));
        connect(host, &QLineEdit::textChanged, this, follow(&RunPortMapping::hostPort));
        connect(container, &QLineEdit::textChanged, this, follow(&RunPortMapping::containerPort));
        connect(protocol, &QComboBox::currentTextChanged, this, follow(&RunPortMapping::protocol));
        // The entry leaves the list before the rebuild; the other way round the row would be built
        // again from it.
        connect(remove, &QPushButton::clicked, this, [this, id] {
            m_config.ports.removeIf([id](const RunPortMapping &entry) { return entry.id == id; });
            rebuildPorts();
        });
        m_portRows->addWidget(row);
    }
    // Needed after a removal too: the row that caused the problem may be the one that went, and
    // its message has to go with it.
    showPortProblem();
}

// Only the returned problem counts here; the ports that were read are dropped. run() puts the same
// list through the same check, so a problem that holds back a run is the one the caption shows.
// The caption must exist by then, which buildForm sees to before a row can be added.
void RunImageSheet::showPortProblem()
{
    QList<PublishedPort> ports;
    showProblem(m_portProblem, readRunPorts(m_config.ports, &ports));
}

// The networks the Networks tab lists, "default" first; the ticked ones are attached in order.
QWidget *RunImageSheet::buildNetworks()
{
    auto *box = new QGroupBox(tr("Networks"));
    auto *layout = new QVBoxLayout(box);
    m_networks = new QListWidget;
    m_networks->setObjectName(u"networks"_s);
    QStringList names{defaultNetwork};
    // Nameless networks and names already listed are passed over, so "default", "web", "web" from
    // the model gives two items, "default" and "web".
    for (const NetworkListItem &network : m_model->networkArea().networks())
        if (!network.name.isEmpty() && !names.contains(network.name))
            names.append(network.name);
    for (const QString &name : std::as_const(names)) {
        auto *item = new QListWidgetItem(name, m_networks);
        // Without the selectable flag an item can be ticked but not highlighted, so the tick is
        // the only state a user sees.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // At most four rows show at once and longer lists scroll. The list holds at least the default
    // network, so row 0 exists to be measured: with seven networks, a row height of 20 and a frame
    // of 1, the height is 4 * 20 + 2 + 4 = 86.
    const int rows = std::min<int>(static_cast<int>(names.size()), 4);
    m_networks->setFixedHeight(rows * m_networks->sizeHintForRow(0) + 2 * m_networks->frameWidth() + 4);
    // Connected after the items are made, so filling the list does not trigger it. Each change
    // collects the ticks afresh from top to bottom, so the result follows the list and not the
    // order of clicking: ticking "web" and then "default" gives "default", "web".
    connect(m_networks, &QListWidget::itemChanged, this, [this] {
        m_config.networks.clear();
        for (int i = 0; i < m_networks->count(); ++i)
            if (m_networks->item(i)->checkState() == Qt::Checked)
                m_config.networks.append(m_networks->item(i)->text());
    });
    auto *note = new QLabel(tr("Several can be ticked. With none, the container joins the default network."));
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_networks);
    layout->addWidget(note);
    return box;
}

void RunImageSheet::rebuildVolumes()
{
    clearLayout(m_volumeRows);
    for (const RunVolumeMapping &volume : std::as_const(m_config.volumes))
        m_volumeRows->addWidget(volumeRow(volume));
}

// Host path (typed or chosen) : container path, read-only, remove; under it, what a host text
// that is no path means.
QWidget *RunImageSheet::volumeRow(const RunVolumeMapping &volume)
{
    // Copied for the handlers, which must find the entry after `volume` has gone out of reach.
    const QUuid id = volume.id;
    auto *row = new QWidget;
    auto *rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    auto *fields = new QHBoxLayout;
    QLineEdit *host = field(tr("Host path"), volume.hostPath);
    host->setObjectName(u"hostPath"_s);
    QPushButton *choose = symbolButton(tr("Choose…"), u"folder.open"_s);
    choose->setObjectName(u"chooseFolder"_s);
    QLineEdit *container = field(tr("Container path"), volume.containerPath);
    auto *readOnly = new QCheckBox(tr("Read-only"));
    readOnly->setChecked(volume.readOnly);
    QPushButton *remove = symbolButton(tr("Remove"), u"minus.circle"_s);
    fields->addWidget(host, 1);
    fields->addWidget(choose);
    fields->addWidget(new QLabel(u":"_s));
    fields->addWidget(container, 1);
    fields->addWidget(readOnly);
    fields->addWidget(remove);
    rowLayout->addLayout(fields);
    // Worked out here for the text the row starts with, because textChanged reports later edits
    // only.
    auto *note = new QLabel(namedVolumeNote(volume.hostPath));
    note->setObjectName(u"namedVolumeNote"_s);
    note->setFont(captionFont());
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setVisible(!note->text().isEmpty());
    rowLayout->addWidget(note);
    // The note can be held by pointer because it sits in the same row as the field and is deleted
    // along with it.
    connect(host, &QLineEdit::textChanged, this, [this, id, note](const QString &text) {
        if (RunVolumeMapping *entry = entryWithId(m_config.volumes, id))
            entry->hostPath = text;
        note->setText(namedVolumeNote(text));
        note->setVisible(!note->text().isEmpty());
    });
    // Nothing is stored here: the dialog sets the field's text, and the handler above then updates
    // the entry and the note as if it had been typed.
    connect(choose, &QPushButton::clicked, this, [this, host] { chooseFolder(host); });
    connect(container, &QLineEdit::textChanged, this, [this, id](const QString &text) {
        if (RunVolumeMapping *entry = entryWithId(m_config.volumes, id))
            entry->containerPath = text;
    });
    connect(readOnly, &QCheckBox::toggled, this, [this, id](bool on) {
        if (RunVolumeMapping *entry = entryWithId(m_config.volumes, id))
            entry->readOnly = on;
    });
    connect(remove, &QPushButton::clicked, this, [this, id] {
        m_config.volumes.removeIf([id](const RunVolumeMapping &entry) { return entry.id == id; });
        rebuildVolumes();
    });
    return row;
}

// A folder dialog that starts at the folder the field names (else the home folder) and puts
// the chosen folder into the field.
void RunImageSheet::chooseFolder(QLineEdit *hostPath)
{
    // The expanded text only picks the starting folder; the field keeps what was typed unless a
    // folder is chosen.
    const QString typed = expandHome(hostPath->text().trimmed());
    // An empty text, a file or a folder that does not exist all fail this test and start at home.
    const QString start = QFileInfo(typed).isDir() ? typed : QDir::homePath();
    auto *dialog = new QFileDialog(this, tr("Choose a Folder to Mount"), start);
    dialog->setObjectName(u"folderChooser"_s);
    // open() returns at once, so the dialog has to outlive this method and deletes itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The field is the context, so if its row is rebuilt while the dialog is open, the connection
    // goes with it and no deleted field is written. cleanPath drops a trailing slash: "/tmp/data/"
    // becomes "/tmp/data".
    connect(dialog, &QFileDialog::fileSelected, hostPath,
            [hostPath](const QString &folder) { hostPath->setText(QDir::cleanPath(folder)); });
    dialog->open();
}

QString RunImageSheet::namedVolumeNote(const QString &hostPath) const
{
    // Wraps the text in a throwaway mapping so that namedVolumes alone decides what counts as a
    // name; an empty answer means there is nothing to note.
    const QStringList named = namedVolumes({RunVolumeMapping{{}, hostPath, {}, false}});
    if (named.isEmpty())
        return {};
    const QString &name = named.first();
    const QList<VolumeListItem> volumes = m_model->volumeArea().volumes();
    // Compared with the model's list at this moment. The note is not refreshed when that list
    // changes later, only when the text does or the rows are rebuilt.
    const bool exists = std::any_of(volumes.cbegin(), volumes.cend(),
                                    [&name](const VolumeListItem &volume) { return volume.name == name; });
    return exists
               ? tr("“%1” is a named volume, not a host folder; it exists already.").arg(name)
               : tr("“%1” is a named volume, not a host folder; the tool creates it for the run.").arg(name);
}

// Builds the variable rows from the configuration in the same way as the ports. Keys are not
// checked here: an empty or repeated key stays in the list as typed.
void RunImageSheet::rebuildEnvironment()
{
    clearLayout(m_environmentRows);
    for (const RunEnvVar &variable : std::as_const(m_config.environment)) {
        const QUuid id = variable.id;
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLineEdit *key = field(tr("Key"), variable.key);
        QLineEdit *value = field(tr("Value"), variable.value);
        key->setObjectName(u"envKey"_s);
        value->setObjectName(u"envValue"_s);
        QPushButton *remove = symbolButton(tr("Remove"), u"minus.circle"_s);
        layout->addWidget(key, 1);
        layout->addWidget(new QLabel(u"="_s));
        // The stretch of 2 against the key's 1 shares out the width: of 300 pixels for both, the
        // value gets about 200.
        layout->addWidget(value, 2);
        layout->addWidget(remove);
        connect(key, &QLineEdit::textChanged, this, [this, id](const QString &text) {
            if (RunEnvVar *entry = entryWithId(m_config.environment, id))
                entry->key = text;
        });
        connect(value, &QLineEdit::textChanged, this, [this, id](const QString &text) {
            if (RunEnvVar *entry = entryWithId(m_config.environment, id))
                entry->value = text;
        });
        // Matching by id and not by key keeps rows with equal keys apart: with A=1 and A=2,
        // removing the second leaves A=1.
        connect(remove, &QPushButton::clicked, this, [this, id] {
            m_config.environment.removeIf([id](const RunEnvVar &entry) { return entry.id == id; });
            rebuildEnvironment();
        });
        m_environmentRows->addWidget(row);
    }
}

} // namespace moorline

#include "ui/MainWindow.h"

#include "models/ResourceTableModels.h"
#include "state/ContainerViewModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QTreeWidget *makeList(const QStringList &columns)
{
    auto *list = new QTreeWidget;
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->header()->setStretchLastSection(true);
    return list;
}

QTableView *makeTable(QAbstractItemModel *model)
{
    auto *table = new QTableView;
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    // Columns fit their contents whenever rows arrive or change; the user may still drag them.
    // The last column takes the rest of the width.
    const auto fit = [table] {
        for (int column = 0; column + 1 < table->model()->columnCount(); ++column)
            table->resizeColumnToContents(column);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, table, fit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, table, fit);
    return table;
}

void fill(QTreeWidget *list, const QList<QStringList> &rows)
{
    list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const QStringList &row : rows)
        items.append(new QTreeWidgetItem(row));
    list->addTopLevelItems(items);
    for (int column = 0; column + 1 < list->columnCount(); ++column)
        list->resizeColumnToContents(column);
}

} // namespace

MainWindow::MainWindow(ContainerViewModel *model, QWidget *parent) : QMainWindow(parent), m_model(model)
{
    setWindowTitle(u"Moorline"_s);
    resize(1000, 680);

    m_containerRows = new ContainersTableModel(this);
    m_imageRows = new ImagesTableModel(this);
    m_volumeRows = new VolumesTableModel(this);
    m_networkRows = new NetworksTableModel(this);
    m_snapshots = makeList({u"Name"_s, u"Modified"_s, u"Size"_s});
    m_logs = makeList({u"Time"_s, u"Command"_s, u"Error"_s});

    auto *tabs = new QTabWidget;
    tabs->addTab(makeTable(m_containerRows), u"Containers"_s);
    tabs->addTab(makeTable(m_imageRows), u"Images"_s);
    tabs->addTab(makeTable(m_volumeRows), u"Volumes"_s);
    tabs->addTab(makeTable(m_networkRows), u"Networks"_s);
    tabs->addTab(m_snapshots, u"Snapshots"_s);
    tabs->addTab(m_logs, u"Logs"_s);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(tabs);
    splitter->addWidget(buildConsole());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(buildHeader());
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    connectLists();
    updateHeader();
    updateConsole();
}

QWidget *MainWindow::buildHeader()
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(u"<b>Moorline</b>"_s);
    m_serviceLabel = new QLabel;
    m_startButton = new QPushButton(u"Start Service"_s);
    m_stopButton = new QPushButton(u"Stop Service"_s);
    auto *refresh = new QPushButton(u"Refresh"_s);
    layout->addWidget(title);
    layout->addWidget(m_serviceLabel);
    layout->addStretch(1);
    layout->addWidget(refresh);
    layout->addWidget(m_startButton);
    layout->addWidget(m_stopButton);

    connect(m_startButton, &QPushButton::clicked, m_model, [this] {
        m_model->serviceArea().startService().then([model = QPointer<ContainerViewModel>(m_model)](bool) {
            if (model)
                model->refreshAll();
        });
    });
    connect(m_stopButton, &QPushButton::clicked, m_model, [this] { m_model->serviceArea().stopService(); });
    connect(refresh, &QPushButton::clicked, m_model, [this] { m_model->refreshAll(); });
    connect(&m_model->serviceArea(), &ServiceArea::isServiceRunningChanged, this, &MainWindow::updateHeader);
    connect(m_model, &ContainerViewModel::isLoadingChanged, this, &MainWindow::updateHeader);
    return header;
}

QWidget *MainWindow::buildConsole()
{
    auto *console = new QWidget;
    auto *layout = new QVBoxLayout(console);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lastCommand = new QLabel;
    m_lastCommand->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastError = new QLabel;
    m_lastError->setWordWrap(true);
    m_lastError->setStyleSheet(u"color: #b00020;"_s);
    m_lastError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastOutput = new QPlainTextEdit;
    m_lastOutput->setReadOnly(true);
    m_lastOutput->setFont(QFont(u"monospace"_s));
    layout->addWidget(m_lastCommand);
    layout->addWidget(m_lastError);
    layout->addWidget(m_lastOutput, 1);
    const CommandConsole *consoleState = &m_model->console();
    for (auto signal : {&CommandConsole::lastCommandChanged, &CommandConsole::lastOutputChanged,
                        &CommandConsole::lastErrorChanged})
        connect(consoleState, signal, this, &MainWindow::updateConsole);
    return console;
}

void MainWindow::connectLists()
{
    ContainersArea *containers = &m_model->containerArea();
    connect(containers, &ContainersArea::containersChanged, m_containerRows,
            [this, containers] { m_containerRows->setRows(containers->containers()); });
    ImagesArea *images = &m_model->imageArea();
    connect(images, &ImagesArea::imagesChanged, m_imageRows,
            [this, images] { m_imageRows->setRows(images->images()); });
    VolumesArea *volumes = &m_model->volumeArea();
    connect(volumes, &VolumesArea::volumesChanged, m_volumeRows,
            [this, volumes] { m_volumeRows->setRows(volumes->volumes()); });
    NetworksArea *networks = &m_model->networkArea();
    connect(networks, &NetworksArea::networksChanged, m_networkRows,
            [this, networks] { m_networkRows->setRows(networks->networks()); });
    connect(&m_model->snapshotArea(), &SnapshotsArea::snapshotsChanged, this, [this] {
        QList<QStringList> rows;
        for (const SnapshotItem &s : m_model->snapshotArea().snapshots())
            rows.append({s.name, QLocale().toString(s.modifiedAt, QLocale::ShortFormat), s.size});
        fill(m_snapshots, rows);
    });
    connect(&m_model->console(), &CommandConsole::logEntriesChanged, this, [this] {
        QList<QStringList> rows;
        for (const LogEntry &e : m_model->console().logEntries())
            rows.append(
                {QLocale().toString(e.timestamp.time(), QLocale::LongFormat), e.command, e.error.trimmed()});
        fill(m_logs, rows);
        m_logs->scrollToBottom();
    });
}

void MainWindow::updateHeader()
{
    const bool running = m_model->serviceArea().isServiceRunning();
    m_serviceLabel->setText(running ? u"Service running"_s : u"Service stopped"_s);
    m_startButton->setEnabled(!running);
    m_stopButton->setEnabled(running);
}

void MainWindow::updateConsole()
{
    const CommandConsole &console = m_model->console();
    m_lastCommand->setText(console.lastCommand().isEmpty() ? QString() : u"$ "_s + console.lastCommand());
    m_lastError->setText(console.lastError());
    m_lastError->setVisible(!console.lastError().isEmpty());
    m_lastOutput->setPlainText(console.lastOutput());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_model->initialLoad().then(
        [window = QPointer<MainWindow>(this), model = QPointer<ContainerViewModel>(m_model)] {
            if (model)
                model->snapshotArea().refreshSnapshots();
            if (window)
                Q_EMIT window->firstLoadFinished();
        });
}

} // namespace moorline

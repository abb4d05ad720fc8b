#include "ui/MainWindow.h"

#include "state/ContainerViewModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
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

    m_containers = makeList({u"Name"_s, u"Image"_s, u"State"_s, u"Ports"_s});
    m_images = makeList({u"Reference"_s, u"Size"_s, u"Digest"_s});
    m_volumes = makeList({u"Name"_s, u"Driver"_s});
    m_networks = makeList({u"Name"_s, u"Driver"_s});
    m_snapshots = makeList({u"Name"_s, u"Modified"_s, u"Size"_s});
    m_logs = makeList({u"Time"_s, u"Command"_s, u"Error"_s});

    auto *tabs = new QTabWidget;
    tabs->addTab(m_containers, u"Containers"_s);
    tabs->addTab(m_images, u"Images"_s);
    tabs->addTab(m_volumes, u"Volumes"_s);
    tabs->addTab(m_networks, u"Networks"_s);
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
        m_model->startService().then([model = QPointer<ContainerViewModel>(m_model)](bool) {
            if (model)
                model->refreshAll();
        });
    });
    connect(m_stopButton, &QPushButton::clicked, m_model, [this] { m_model->stopService(); });
    connect(refresh, &QPushButton::clicked, m_model, [this] { m_model->refreshAll(); });
    connect(m_model, &ContainerViewModel::isServiceRunningChanged, this, &MainWindow::updateHeader);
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
    for (auto signal : {&ContainerViewModel::lastCommandChanged, &ContainerViewModel::lastOutputChanged,
                        &ContainerViewModel::lastErrorChanged})
        connect(m_model, signal, this, &MainWindow::updateConsole);
    return console;
}

void MainWindow::connectLists()
{
    connect(m_model, &ContainerViewModel::containersChanged, this, [this] {
        QList<QStringList> rows;
        for (const ContainerListItem &c : m_model->containers())
            rows.append({c.name, c.image, c.state, c.portsText()});
        fill(m_containers, rows);
    });
    connect(m_model, &ContainerViewModel::imagesChanged, this, [this] {
        QList<QStringList> rows;
        for (const ImageListItem &i : m_model->images())
            rows.append({i.reference, i.size, i.id});
        fill(m_images, rows);
    });
    connect(m_model, &ContainerViewModel::volumesChanged, this, [this] {
        QList<QStringList> rows;
        for (const VolumeListItem &v : m_model->volumes())
            rows.append({v.name, v.driver});
        fill(m_volumes, rows);
    });
    connect(m_model, &ContainerViewModel::networksChanged, this, [this] {
        QList<QStringList> rows;
        for (const NetworkListItem &n : m_model->networks())
            rows.append({n.name, n.driver});
        fill(m_networks, rows);
    });
    connect(m_model, &ContainerViewModel::snapshotsChanged, this, [this] {
        QList<QStringList> rows;
        for (const SnapshotItem &s : m_model->snapshots())
            rows.append({s.name, QLocale().toString(s.modifiedAt, QLocale::ShortFormat), s.size});
        fill(m_snapshots, rows);
    });
    connect(m_model, &ContainerViewModel::logEntriesChanged, this, [this] {
        QList<QStringList> rows;
        for (const LogEntry &e : m_model->logEntries())
            rows.append(
                {QLocale().toString(e.timestamp.time(), QLocale::LongFormat), e.command, e.error.trimmed()});
        fill(m_logs, rows);
        m_logs->scrollToBottom();
    });
}

void MainWindow::updateHeader()
{
    const bool running = m_model->isServiceRunning();
    m_serviceLabel->setText(running ? u"Service running"_s : u"Service stopped"_s);
    m_startButton->setEnabled(!running);
    m_stopButton->setEnabled(running);
}

void MainWindow::updateConsole()
{
    m_lastCommand->setText(m_model->lastCommand().isEmpty() ? QString() : u"$ "_s + m_model->lastCommand());
    m_lastError->setText(m_model->lastError());
    m_lastError->setVisible(!m_model->lastError().isEmpty());
    m_lastOutput->setPlainText(m_model->lastOutput());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_model->initialLoad().then([model = QPointer<ContainerViewModel>(m_model)] {
        if (model)
            model->refreshSnapshots();
    });
}

} // namespace moorline

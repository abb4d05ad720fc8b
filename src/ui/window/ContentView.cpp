#include "ui/window/ContentView.h"

#include "platform/PlatformActions.h"
#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainersView.h"
#include "ui/images/ImagesView.h"
#include "ui/images/SearchView.h"
#include "ui/networks/NetworksView.h"
#include "ui/run/CommandView.h"
#include "ui/snapshots/SnapshotsView.h"
#include "ui/stats/DiskView.h"
#include "ui/system/InstallStatusSheet.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Widgets.h"
#include "ui/window/LogsView.h"
#include "ui/window/PageTabs.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A message box that shows its title above the message, as the window title alone is easy to miss.
QMessageBox *alert(QMessageBox::Icon icon, const QString &title, const QString &message, QWidget *parent)
{
    auto *box = new QMessageBox(icon, title, title, QMessageBox::NoButton, parent);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setFont(headlineFont());
    return box;
}

} // namespace

ContentView::ContentView(ContainerViewModel *model, PlatformActions *platform, QWidget *parent)
    : QWidget(parent), m_model(model), m_platform(platform)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());
    buildTabs();
    layout->addWidget(m_tabs, 1);
    // Made after the tabs, so Tab reaches the service buttons after the tab's own controls (a
    // stray Tab and Space cannot stop the system); shown above the tabs all the same.
    layout->insertWidget(1, buildServiceRow());
    page(m_tabs->currentIndex()); // the first paint shows it
    connectInstallation();
    connect(&model->imageArea(), &ImagesArea::signInRequested, this, &ContentView::offerSignIn);
}

QWidget *ContentView::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(appIcon().pixmap(28, 28));
    auto *title = new QLabel(tr("Moorline"));
    QFont titleFont = headlineFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    // It gives way first, ending in "…", where the window is narrow.
    auto *credit =
        new ElidingLabel(tr("Linux containers in lightweight virtual machines · by the Moorline developers"));
    credit->setFont(captionFont());
    credit->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(icon);
    row->addWidget(title);
    row->addWidget(credit, 1);

    // While any tool runs: what it runs, an indeterminate bar, and a button that stops it.
    m_activityLabel = new QLabel;
    m_activityLabel->setObjectName(u"activityLabel"_s);
    m_activityLabel->setFont(monospaceCaptionFont());
    m_activityLabel->setForegroundRole(QPalette::PlaceholderText);
    m_activityLabel->setMaximumWidth(420);
    m_activityBar = new QProgressBar;
    m_activityBar->setObjectName(u"activityBar"_s);
    m_activityBar->setRange(0, 0);
    m_activityBar->setTextVisible(false);
    m_activityBar->setFixedSize(90, 8);
    m_stopActivityButton = new QToolButton;
    m_stopActivityButton->setObjectName(u"stopActivity"_s);
    m_stopActivityButton->setIcon(symbolIcon(u"xmark"));
    m_stopActivityButton->setAutoRaise(true);
    m_stopActivityButton->setIconSize(QSize(14, 14));
    row->addWidget(m_activityLabel);
    row->addWidget(m_activityBar);
    row->addWidget(m_stopActivityButton);
    ToolActivity *activity = &m_model->toolActivity();
    connect(m_stopActivityButton, &QToolButton::clicked, activity, &ToolActivity::cancelOldest);
    connect(activity, &ToolActivity::activeRunsChanged, this, &ContentView::updateActivity);
    connect(activity, &ToolActivity::oldestCommandChanged, this, &ContentView::updateActivity);
    updateActivity();
    return header;
}

QWidget *ContentView::buildServiceRow()
{
    auto *serviceRow = new QWidget;
    auto *row = new QHBoxLayout(serviceRow);
    row->setContentsMargins(16, 0, 16, 0);
    m_startButton = symbolButton(tr("Start Container System"), u"play.circle"_s);
    m_startButton->setObjectName(u"startService"_s);
    m_stopButton = symbolButton(tr("Stop Container System"), u"stop.circle"_s);
    m_stopButton->setObjectName(u"stopService"_s);
    row->addWidget(m_startButton);
    row->addWidget(m_stopButton);
    row->addStretch(1);

    ServiceArea *service = &m_model->serviceArea();
    connect(m_startButton, &QPushButton::clicked, this, [this, service] {
        auto startThenCheck = [](QPointer<ServiceArea> service) -> QCoro::Task<> {
            co_await service->startService();
            if (service)
                co_await service->checkServiceStatus();
        };
        runFromButton(m_startButton, startThenCheck(service), [this] {
            updateServiceButtons();
            Q_EMIT servicePressFinished();
        });
    });
    connect(m_stopButton, &QPushButton::clicked, this, &ContentView::askToStopService);
    connect(service, &ServiceArea::isServiceRunningChanged, this, &ContentView::updateServiceButtons);
    updateServiceButtons();
    return serviceRow;
}

void ContentView::buildTabs()
{
    m_tabs = new PageTabs;
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(16, 16));
    ContainerViewModel *model = m_model;
    addTab<ContainersView>(tr("Containers"), u"shippingbox"_s, [model] { return new ContainersView(model); });
    addTab<ImagesView>(tr("Images"), u"square.stack.3d.up"_s, [model] { return new ImagesView(model); });
    addTab<VolumesView>(tr("Volumes"), u"externaldrive"_s, [model] { return new VolumesView(model); });
    addTab<NetworksView>(tr("Networks"), u"network"_s, [model] { return new NetworksView(model); });
    addTab<SearchView>(tr("Image Search"), u"magnifyingglass"_s, [model] { return new SearchView(model); });
    addTab<CommandView>(tr("Command"), u"terminal"_s, [model] { return new CommandView(model); });
    addTab<SnapshotsView>(tr("Snapshots"), u"camera"_s, [model] { return new SnapshotsView(model); });
    addTab<DiskView>(tr("Disk"), u"cylinder.split.1x2"_s, [model] { return new DiskView(model); });
    PlatformActions *platform = m_platform;
    addTab<LogsView>(tr("Logs"), u"list.bullet.rectangle"_s,
                     [model, platform] { return new LogsView(&model->console(), platform); });
}

void ContentView::addLazyTab(const QString &title, const QString &symbol, const QMetaObject *type,
                             std::function<QWidget *()> build)
{
    auto *holder = new LazyTabPage(type, std::move(build));
    connect(holder, &LazyTabPage::built, this, &ContentView::pageBuilt);
    m_pages.append(holder);
    m_tabs->addTab(holder, symbolIcon(symbol), title);
}

QWidget *ContentView::page(int index)
{
    return index >= 0 && index < m_pages.size() ? m_pages[index]->content() : nullptr;
}

bool ContentView::isPageBuilt(int index) const
{
    return index >= 0 && index < m_pages.size() && m_pages[index]->isBuilt();
}

void ContentView::pageBuilt(QWidget *page)
{
    // The start offered over a list that is out of date is the one of the button above.
    QList<ListSectionCore *> sections = page->findChildren<ListSectionCore *>();
    if (auto *section = qobject_cast<ListSectionCore *>(page))
        sections.append(section);
    for (ListSectionCore *section : std::as_const(sections))
        connect(section, &ListSectionCore::startServiceRequested, m_startButton, &QPushButton::click);
    // A page joins the end of the focus chain when built: the service buttons go after it again.
    QWidget *last = window()->previousInFocusChain();
    while (last != window() && (last->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        last = last->previousInFocusChain();
    if (last == window() || last == m_stopButton)
        return;
    QWidget::setTabOrder(last, m_startButton);
    QWidget::setTabOrder(m_startButton, m_stopButton);
}

void ContentView::updateServiceButtons()
{
    const bool running = m_model->serviceArea().isServiceRunning();
    setActionEnabled(m_startButton, !running);
    setActionEnabled(m_stopButton, running);
}

void ContentView::pressStartService()
{
    if (m_startButton->isEnabled())
        m_startButton->click();
}

void ContentView::pressStopService()
{
    if (m_stopButton->isEnabled())
        m_stopButton->click();
}

void ContentView::askToStopService()
{
    // The button stays busy while the running containers are read, and again while the stop runs.
    ServiceArea *service = &m_model->serviceArea();
    const auto stop = [this, service](QStringList startAgain) {
        runFromButton(m_stopButton, service->stopService(std::move(startAgain)), [this] {
            updateServiceButtons();
            Q_EMIT servicePressFinished();
        });
    };
    const auto opened = [this](StopSystemSheet *sheet) {
        m_stopSheet = sheet;
        connect(sheet, &QDialog::rejected, this, &ContentView::servicePressFinished);
    };
    // Over the window while it is on screen; a sheet of its own otherwise (asked from the tray).
    QPointer<QWidget> over = isVisible() ? this : nullptr;
    runFromButton(m_stopButton, askToStopSystem(m_model->services().runner, over, opened, stop),
                  [this] { updateServiceButtons(); });
}

void ContentView::updateActivity()
{
    const ToolActivity &activity = m_model->toolActivity();
    const bool busy = activity.activeRuns() > 0;
    m_activityBar->setVisible(busy);
    m_activityLabel->setVisible(busy);
    m_stopActivityButton->setVisible(busy);
    if (!busy)
        return;
    QString text = activity.oldestCommand();
    if (activity.activeRuns() > 1)
        text = tr("%1 (+%n more)", nullptr, activity.activeRuns() - 1).arg(text);
    m_activityLabel->setText(m_activityLabel->fontMetrics().elidedText(text, Qt::ElideRight, 420));
    m_activityLabel->setToolTip(activity.oldestCommand());
    m_stopActivityButton->setToolTip(tr("Stop “%1”").arg(activity.oldestCommand()));
    m_stopActivityButton->setAccessibleName(tr("Stop the running command"));
}

void ContentView::connectInstallation()
{
    InstallArea *install = &m_model->installArea();
    connect(install, &InstallArea::showInstallPromptChanged, this, [this, install] {
        if (install->showInstallPrompt())
            showInstallPrompt();
    });
    connect(install, &InstallArea::showHomebrewPromptChanged, this, [this, install] {
        if (install->showHomebrewPrompt())
            showHomebrewPrompt();
    });
    connect(install, &InstallArea::showInstallStatusChanged, this, [this, install] {
        if (install->showInstallStatus())
            showInstallStatus();
        else if (m_installSheet)
            m_installSheet->close();
    });
}

void ContentView::showInstallPrompt()
{
    if (m_installPrompt)
        return;
    m_installPrompt = m_model->installArea().offersHomebrew() ? homebrewInstallPrompt() : standInToolPrompt();
    m_installPrompt->open();
}

QMessageBox *ContentView::homebrewInstallPrompt()
{
    auto *box = alert(QMessageBox::Question, tr("Apple Container Not Found"),
                      tr("Install Apple Container via Homebrew? If Homebrew is missing, you will get the "
                         "installation instructions."),
                      this);
    box->setObjectName(u"installPrompt"_s);
    QPushButton *install = box->addButton(tr("Install via Homebrew"), QMessageBox::AcceptRole);
    install->setIcon(symbolIcon(u"wrench.and.screwdriver"_s));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setIcon(symbolIcon(u"xmark"_s));
    box->setDefaultButton(install);
    box->setEscapeButton(cancel);
    InstallArea *area = &m_model->installArea();
    connect(box, &QMessageBox::finished, this, [box, install, area] {
        area->dismissInstallPrompt();
        if (box->clickedButton() == install)
            area->installContainerTool();
    });
    return box;
}

// Apple's tool cannot be installed off macOS: the prompt says how to run against the stand-in.
QMessageBox *ContentView::standInToolPrompt()
{
    auto *box = alert(QMessageBox::Information, tr("Container Tool Not Found"),
                      tr("Apple's container tool runs on macOS only and cannot be installed here.\n\n"
                         "To try Moorline on this system, run it against the stand-in tool:\n"
                         "\u2022 make run in Moorline's source folder, or\n"
                         "\u2022 MOORLINE_CONTAINER_TOOL=/path/to/container moorline"),
                      this);
    box->setObjectName(u"installPrompt"_s);
    // Wide enough for the variable's line to stay whole.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(480, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    QPushButton *ok = box->addButton(tr("OK"), QMessageBox::AcceptRole);
    ok->setIcon(symbolIcon(u"checkmark"_s));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QMessageBox::finished, &m_model->installArea(), &InstallArea::dismissInstallPrompt);
    return box;
}

void ContentView::showHomebrewPrompt()
{
    if (m_homebrewPrompt)
        return;
    auto *box = alert(
        QMessageBox::Information, tr("Homebrew Missing"),
        tr("Homebrew is not installed. The install command is ready and can be run in Terminal."), this);
    box->setObjectName(u"homebrewPrompt"_s);
    QPushButton *copy = box->addButton(tr("Copy Install Command"), QMessageBox::AcceptRole);
    copy->setIcon(symbolIcon(u"doc.on.doc"_s));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setIcon(symbolIcon(u"xmark"_s));
    box->setDefaultButton(copy);
    box->setEscapeButton(cancel);
    InstallArea *area = &m_model->installArea();
    connect(box, &QMessageBox::finished, this, [this, box, copy, area] {
        area->dismissHomebrewPrompt();
        if (box->clickedButton() == copy)
            copyInstallCommand();
    });
    m_homebrewPrompt = box;
    box->open();
}

void ContentView::showInstallStatus()
{
    if (m_installSheet)
        return;
    auto *sheet = new InstallStatusSheet(&m_model->installArea(), &m_model->console(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    InstallArea *area = &m_model->installArea();
    connect(sheet, &QDialog::finished, area, &InstallArea::dismissInstallStatus);
    m_installSheet = sheet;
    sheet->open();
}

QString ContentView::homebrewInstallCommand()
{
    return u"/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\""_s;
}

void ContentView::copyInstallCommand()
{
    if (!m_platform) {
        QGuiApplication::clipboard()->setText(homebrewInstallCommand());
        return;
    }
    m_platform->copyToClipboard(homebrewInstallCommand());
    m_platform->openTerminal();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_model->initialLoad().then([view = QPointer<ContentView>(this)] {
        if (view)
            Q_EMIT view->firstLoadFinished();
    });
}

void ContentView::showRegistries()
{
    auto *search = page<SearchView>();
    if (!search)
        return;
    m_tabs->setCurrentIndex(pageIndex<SearchView>());
    search->showRegistries();
}

ImagesView *ContentView::showImagesPage()
{
    auto *images = page<ImagesView>();
    if (images)
        m_tabs->setCurrentIndex(pageIndex<ImagesView>());
    return images;
}

void ContentView::showBuildSheet(const BuildRequest &request)
{
    if (ImagesView *images = showImagesPage())
        images->showBuildSheet(request);
}

void ContentView::showBuildSheetForFolder(const QString &folder)
{
    if (ImagesView *images = showImagesPage())
        images->showBuildSheetForFolder(folder);
}

void ContentView::offerSignIn(const QString &server)
{
    auto *search = page<SearchView>();
    if (!search)
        return;
    if (search->registriesSheet() || !QApplication::activeModalWidget())
        search->showRegistries(server);
}

} // namespace moorline

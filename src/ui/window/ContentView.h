#pragma once

#include "state/build/BuildArea.h"

#include <QMessageBox>
#include <QPointer>

#include "ui/system/InstallStatusSheet.h"
#include "ui/system/StopSystemSheet.h"
#include "ui/window/LazyTabPage.h"

#include <QList>
#include <QTabWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace moorline {

class ContainerViewModel;
class ImagesView;

class PlatformActions;

// The content of a main window: the header, the service buttons and the nine tabs. It
// starts the first load when first shown and hosts the install prompts and progress sheet.
// Only the first tab's page is built with the window; every other page is built when its tab
// is first shown or when it is first asked for through `page`.
class ContentView : public QWidget {
    Q_OBJECT
  public:
    ContentView(ContainerViewModel *model, PlatformActions *platform, QWidget *parent = nullptr);

    ContainerViewModel *model() const { return m_model; }
    QTabWidget *tabs() const { return m_tabs; }
    // The page of tab `index`, built on the first ask; nullptr when there is no such tab.
    QWidget *page(int index);
    // The first page of class `Page` (built on the first ask); nullptr when no tab has one.
    template <typename Page> Page *page() { return qobject_cast<Page *>(page(pageIndex<Page>())); }
    // The index of the first tab whose page is of class `Page`; -1 when none is.
    template <typename Page> int pageIndex() const
    {
        for (int i = 0; i < m_pages.size(); ++i)
            if (m_pages[i]->contentType()->inherits(&Page::staticMetaObject))
                return i;
        return -1;
    }
    bool isPageBuilt(int index) const;
    // The prompt or sheet on screen, if any.
    QMessageBox *installPrompt() const { return m_installPrompt; }
    QMessageBox *homebrewPrompt() const { return m_homebrewPrompt; }
    InstallStatusSheet *installStatusSheet() const { return m_installSheet; }
    // The question "Stop Container System" asks first, while it is on screen.
    StopSystemSheet *stopSystemSheet() const { return m_stopSheet; }

    // Puts Homebrew's one-line installer on the clipboard and opens a terminal.
    void copyInstallCommand();
    // Shows the Image Search tab with its Registries sheet open.
    void showRegistries();
    // Shows the Images tab with its Build… sheet filled from `request` (a dropped folder, a
    // recent build); a sheet already open takes it unless it shows a build that runs.
    void showBuildSheet(const BuildRequest &request);
    // The same with `folder` as the context of the sheet, open or not.
    void showBuildSheetForFolder(const QString &folder);
    // Presses the header's Start or Stop Container System button for someone else (the tray
    // menu): the same question, runs, records and reloads as a click. Nothing while the button
    // is disabled (the service already in the state asked for, or a press under way).
    void pressStartService();
    void pressStopService();
    // A pull the registry refused for want of a sign-in: the Registries sheet over the tab
    // shown, offering `server`, unless another sheet is open (the console says where to go).
    void offerSignIn(const QString &server);

    static QString homebrewInstallCommand();

  Q_SIGNALS:
    // A press of a service button has had its effect (the service started or stopped, or the
    // stop was not confirmed).
    void servicePressFinished();
    // The first load started when the view was first shown has settled.
    void firstLoadFinished();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // The Images tab, made current; nullptr when there is none.
    ImagesView *showImagesPage();
    QWidget *buildHeader();
    QWidget *buildServiceRow();
    void buildTabs();
    // Adds a tab whose page `build` makes when it is first needed.
    template <typename Page>
    void addTab(const QString &title, const QString &symbol, std::function<Page *()> build)
    {
        addLazyTab(title, symbol, &Page::staticMetaObject, [build] { return build(); });
    }
    void addLazyTab(const QString &title, const QString &symbol, const QMetaObject *type,
                    std::function<QWidget *()> build);
    void pageBuilt(QWidget *page);
    void connectInstallation();
    void updateServiceButtons();
    void askToStopService();
    void updateActivity();
    // The prompt for a missing tool: the installation through Homebrew where it installs the
    // tool, else how to run against the stand-in.
    void showInstallPrompt();
    QMessageBox *homebrewInstallPrompt();
    QMessageBox *standInToolPrompt();
    void showHomebrewPrompt();
    void showInstallStatus();

    ContainerViewModel *m_model;
    PlatformActions *m_platform;
    bool m_loadStarted = false;
    QTabWidget *m_tabs = nullptr;
    QList<LazyTabPage *> m_pages;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QProgressBar *m_activityBar = nullptr;
    QLabel *m_activityLabel = nullptr;
    QToolButton *m_stopActivityButton = nullptr;
    QPointer<QMessageBox> m_installPrompt;
    QPointer<QMessageBox> m_homebrewPrompt;
    QPointer<InstallStatusSheet> m_installSheet;
    QPointer<StopSystemSheet> m_stopSheet;
};

} // namespace moorline

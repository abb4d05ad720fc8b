// The main window's content: service buttons, install prompts and sheet.
#include "cli/ContainerCLI.h"
#include "platform/PlatformActions.h"
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainersView.h"
#include "ui/system/InstallStatusSheet.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/Widgets.h"
#include "ui/window/ContentView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class RecordingPlatform : public PlatformActions {
  public:
    void showInFileViewer(const QStringList &paths) override { calls.append(u"show "_s + paths.join(u' ')); }
    void openTerminal() override { calls.append(u"terminal"_s); }
    void copyToClipboard(const QString &text) override { calls.append(u"copy "_s + text); }
    QStringList calls;
};

class ContentViewTest : public test::ModelOverFakeTool {
  protected:
    RecordingPlatform platform;
};

TEST_F(ContentViewTest, ExactlyOneServiceButtonIsEnabledAsTheServiceComesAndGoes)
{
    tool->setTable(
        {{u"system status*"_s, {{0, "apiserver is running\n"}, {1, "", "apiserver is not running"}}}});
    ContentView view(&model, &platform);
    auto *start = view.findChild<QPushButton *>(u"startService"_s);
    auto *stop = view.findChild<QPushButton *>(u"stopService"_s);
    await(model.serviceArea().checkServiceStatus());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    await(model.serviceArea().checkServiceStatus());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
}

TEST_F(ContentViewTest, NineTabsInOrderAndRoomFor900By600)
{
    ContentView view(&model, &platform);
    QStringList titles;
    for (int i = 0; i < view.tabs()->count(); ++i)
        titles.append(view.tabs()->tabText(i));
    EXPECT_EQ(titles, (QStringList{u"Containers"_s, u"Images"_s, u"Volumes"_s, u"Networks"_s,
                                   u"Image Search"_s, u"Command"_s, u"Snapshots"_s, u"Disk"_s, u"Logs"_s}));
    for (int i = 0; i < view.tabs()->count(); ++i)
        EXPECT_FALSE(view.tabs()->tabIcon(i).isNull()) << i;
    view.resize(900, 600);
    EXPECT_EQ(view.size(), QSize(900, 600));
}

// Only the first tab's page is built before the window is shown; another is built when its tab
// is first shown, laid out over the whole tab and wired like the first.
TEST_F(ContentViewTest, PagesAreBuiltWhenTheirTabIsFirstShown)
{
    ContentView view(&model, &platform);
    QList<int> built;
    for (int i = 0; i < view.tabs()->count(); ++i)
        if (view.isPageBuilt(i))
            built.append(i);
    EXPECT_EQ(built, QList<int>{0});
    EXPECT_EQ(view.findChildren<VolumesView *>().size(), 0);
    EXPECT_NE(qobject_cast<ContainersView *>(view.page(0)), nullptr);
    view.resize(1180, 780);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.isPageBuilt(2));

    view.tabs()->setCurrentIndex(2);
    ASSERT_TRUE(view.isPageBuilt(2));
    auto *volumes = view.page<VolumesView>();
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(view.page(2), volumes);
    EXPECT_TRUE(volumes->isVisible());
    EXPECT_EQ(volumes->size(), view.tabs()->currentWidget()->size());
    EXPECT_EQ(view.findChildren<VolumesView *>().size(), 1); // built once

    // The start a stale list offers is the header's.
    QSignalSpy started(view.findChild<QPushButton *>(u"startService"_s), &QPushButton::clicked);
    Q_EMIT volumes->startServiceRequested();
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
}

// Homebrew installs Apple's tool on macOS only: elsewhere the prompt says how to run against the
// stand-in tool and offers nothing to install.
TEST_F(ContentViewTest, MissingToolOpensTheInstallPromptOfTheSystemAndClosingItOnlyClosesIt)
{
    EXPECT_EQ(model.installArea().offersHomebrew(), InstallArea::homebrewInstallsHere());
#ifndef Q_OS_MACOS
    EXPECT_FALSE(model.installArea().offersHomebrew());
#endif
    const struct {
        bool offersHomebrew;
        QString title;
        QStringList buttons;
    } cases[] = {
        {true, u"Apple Container Not Found"_s, {u"Install via Homebrew"_s, u"Cancel"_s}},
        {false, u"Container Tool Not Found"_s, {u"OK"_s}},
    };
    tool->toolPath = std::nullopt;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        model.installArea().setOffersHomebrew(c.offersHomebrew);
        ContentView view(&model, &platform);
        QSignalSpy loaded(&view, &ContentView::firstLoadFinished);
        view.show();
        ASSERT_TRUE(loaded.wait(5000));
        QMessageBox *prompt = view.installPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), c.title);
        EXPECT_EQ(prompt->text(), c.title);
        if (c.offersHomebrew) {
            EXPECT_EQ(prompt->informativeText(),
                      u"Install Apple Container via Homebrew? If Homebrew is missing, you will get the "
                      "installation instructions."_s);
        } else {
            for (const QString &word : {u"macOS only"_s, u"make run"_s, u"MOORLINE_CONTAINER_TOOL"_s})
                EXPECT_TRUE(prompt->informativeText().contains(word)) << word.toStdString();
            EXPECT_FALSE(prompt->informativeText().contains(u"Homebrew"_s));
            EXPECT_EQ(prompt->defaultButton(), prompt->escapeButton());
        }
        QStringList buttons;
        for (QAbstractButton *button : prompt->buttons())
            buttons.append(button->text());
        EXPECT_EQ(buttons, c.buttons);

        const QStringList callsBefore = tool->calls();
        prompt->escapeButton()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(model.installArea().showInstallPrompt());
        EXPECT_FALSE(model.installArea().isInstallingContainer());
        EXPECT_FALSE(model.installArea().showHomebrewPrompt());
        EXPECT_EQ(tool->calls(), callsBefore);
        EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
    }
}

TEST_F(ContentViewTest, HomebrewPromptCopiesTheInstallerAndOpensATerminal)
{
    tool->toolPath = std::nullopt;
    model.installArea().setHomebrewPaths({home.path() + u"/no/brew"_s});
    ContentView view(&model, &platform);
    await(model.installArea().installContainerTool());
    QMessageBox *prompt = view.homebrewPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), u"Homebrew Missing"_s);
    EXPECT_EQ(prompt->text(), u"Homebrew Missing"_s);
    EXPECT_EQ(prompt->informativeText(),
              u"Homebrew is not installed. The install command is ready and can be run in Terminal."_s);
    prompt->defaultButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.installArea().showHomebrewPrompt());
    ASSERT_EQ(platform.calls.size(), 2);
    EXPECT_TRUE(platform.calls[0].startsWith(u"copy /bin/bash -c \"$(curl -fsSL https://"_s))
        << platform.calls[0].toStdString();
    EXPECT_TRUE(platform.calls[0].endsWith(u"/install.sh)\""_s));
    EXPECT_EQ(platform.calls[1], u"terminal"_s);
}

TEST_F(ContentViewTest, InstallSheetClosesWhenTheInstallationEndsButNotWhenOpenedIdle)
{
    // Opened while nothing installs: it stays.
    InstallStatusSheet idle(&model.installArea(), &console);
    idle.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(idle.isVisible());
    idle.close();

    // A Homebrew whose zstd cannot be installed: the installation starts and ends at once.
    tool->toolPath = std::nullopt;
    const QString brew = test::writeScript(home.path(), u"brew"_s, "#!/bin/sh\nexit 1\n");
    model.installArea().setHomebrewPaths({brew});
    tool->setTable({{brew + u" list zstd"_s, {{1}}}, {brew + u" install zstd"_s, {{1, "", "no bottle"}}}});
    ContentView view(&model, &platform);
    QPointer<InstallStatusSheet> sheet;
    QObject::connect(&model.installArea(), &InstallArea::showInstallStatusChanged, &view, [&] {
        if (!model.installArea().showInstallStatus())
            return;
        sheet = view.installStatusSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
    });
    await(model.installArea().installContainerTool());
    ASSERT_FALSE(model.installArea().isInstallingContainer());
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

} // namespace

// Homebrew's output appears in the progress sheet while Homebrew still runs, not when it ends.
TEST(InstallSheet, ShowsHomebrewOutputAsItArrives)
{
    test::TempHome home;
    const QString go = home.path() + u"/go"_s;
    // Prints on both streams, then waits for the test before it fails (no tool appears).
    const QString brew = test::writeScript(
        home.path(), u"brew"_s,
        u"#!/bin/sh\n[ \"$1\" = list ] && exit 0\necho '==> Fetching container'\necho '#### 40.0%' >&2\n"
        "while [ ! -e '%1' ]; do sleep 0.02; done\nexit 1\n"_s.arg(go)
            .toUtf8());
    auto runner = std::make_shared<ContainerCLI>(QStringList{home.path() + u"/no/container"_s});
    // Time at a twentieth of real time: the install's limit is 15 real seconds away.
    ContainerViewModel model{
        ViewModelServices{runner, std::make_shared<ScaledClock>(0.05), Endpoints{}, nullptr}};
    model.installArea().setHomebrewPaths({brew});
    InstallStatusSheet sheet(&model.installArea(), &model.console());
    sheet.show();
    auto *output = sheet.findChild<ScrollingText *>(u"output"_s);
    auto *error = sheet.findChild<ScrollingText *>(u"error"_s);
    ASSERT_TRUE(output && error);

    QCoro::Task<> install = model.installArea().installContainerTool();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return output->text() == u"==> Fetching container\n"_s && error->text() == u"#### 40.0%\n"_s; },
        10000))
        << output->text().toStdString() << " / " << error->text().toStdString();
    EXPECT_TRUE(output->isVisible());
    EXPECT_TRUE(model.installArea().isInstallingContainer());
    QFile(go).open(QIODevice::WriteOnly);
    await(std::move(install));
    EXPECT_FALSE(model.installArea().isInstallingContainer());
}

TEST(ContentViewActivity, StopButtonEndsAHungRunWhileTheWindowGoesOn)
{
    test::TempHome home;
    // A tool whose next list never ends once the file "hang" exists; everything else succeeds at once.
    const QString toolPath = test::writeScript(home.path(), u"container"_s,
                                               "#!/bin/sh\n[ \"$1\" = list ] && rm \"$(dirname "
                                               "\"$0\")/hang\" 2>/dev/null && exec sleep 30\nexit 0\n");
    auto runner = std::make_shared<ContainerCLI>(QStringList{toolPath});
    ContainerViewModel model{
        ViewModelServices{runner, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}};
    RecordingPlatform platform;
    ContentView view(&model, &platform);
    view.show();
    auto *stop = view.findChild<QToolButton *>(u"stopActivity"_s);
    auto *label = view.findChild<QLabel *>(u"activityLabel"_s);
    ASSERT_TRUE(stop && label);
    // The window's first load (and the service start it tries) ends first: its steps leave
    // short gaps between runs, so the window must stay idle for a while.
    ASSERT_TRUE(
        test::waitUntilQuiet([&] { return !model.isLoading() && model.toolActivity().activeRuns() == 0; }));
    EXPECT_FALSE(stop->isVisible());

    QFile(home.path() + u"/hang"_s).open(QIODevice::WriteOnly);
    QCoro::Task<> hung =
        model.containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::LeaveRemembered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isVisible(); }, 5000));
    EXPECT_EQ(label->toolTip(), u"container list --all --format json"_s);
    // The window keeps serving other operations meanwhile.
    await(model.volumeArea().createVolume(u"data"_s));
    EXPECT_EQ(model.console().lastCommand(), u"container volume create data"_s);
    EXPECT_TRUE(stop->isVisible());

    // One press ends the hung list.
    stop->click();
    await(std::move(hung));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stop->isVisible(); }, 5000));
    EXPECT_TRUE(model.console().lastError().contains(u"Cancelled."_s))
        << model.console().lastError().toStdString();
}

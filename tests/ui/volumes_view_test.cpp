// The Volumes tab and its permission sheet against the stand-in tool holding the demo state.
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/RecordingPlatformActions.h"
#include "support/TestSupport.h"
#include "ui/volumes/FixVolumePermissionsSheet.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/ResourceTable.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// A container row that mounts the named volume at /data.
ContainerListItem containerRow(const QString &id, const QString &state, const QString &volume)
{
    ContainerListItem item;
    item.id = id;
    item.name = id;
    item.state = state;
    const QByteArray raw = R"({"configuration":{"id":")" + id.toUtf8() + R"(","mounts":[{"source":")" +
                           volume.toUtf8() + R"(","destination":"/data"}]}})";
    item.raw = QJsonDocument::fromJson(raw).object();
    return item;
}

class VolumesViewTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
        ASSERT_FALSE(model.volumeArea().volumes().isEmpty());
    }

    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    VolumesView view{&model};
};

TEST_F(VolumesViewTest, FixPermissionsNeedsAContainer)
{
    view.table()->selectId(u"webdata"_s);
    QAction *entry = view.contextMenu()->findChild<QAction *>(u"fixPermissions"_s);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(button(u"fixPermissions"_s)->isEnabled());
    EXPECT_TRUE(entry->isEnabled());

    // Without any container there is nobody to give the files to.
    ASSERT_EQ(await(runner->run({u"delete"_s, u"--all"_s, u"--force"_s})).exitCode, 0);
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    ASSERT_TRUE(model.containerArea().containers().isEmpty());
    EXPECT_FALSE(button(u"fixPermissions"_s)->isEnabled());
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_TRUE(button(u"delete"_s)->isEnabled());
}

TEST_F(VolumesViewTest, DefaultContainerIsTheFirstRunningOneThatMountsTheVolumeElseTheFirstThatDoes)
{
    const struct {
        const char *what;
        QList<ContainerListItem> containers;
        std::optional<QString> chosen;
    } cases[] = {
        {"a running one after a stopped one",
         {containerRow(u"db"_s, u"stopped"_s, u"data"_s), containerRow(u"web"_s, u"running"_s, u"data"_s)},
         u"web"_s},
        {"state in capitals",
         {containerRow(u"db"_s, u"stopped"_s, u"data"_s), containerRow(u"web"_s, u"Running"_s, u"data"_s)},
         u"web"_s},
        {"none running",
         {containerRow(u"db"_s, u"stopped"_s, u"data"_s), containerRow(u"web"_s, u"stopped"_s, u"data"_s)},
         u"db"_s},
        {"the running one mounts another volume",
         {containerRow(u"web"_s, u"running"_s, u"data2"_s), containerRow(u"db"_s, u"stopped"_s, u"data"_s)},
         u"db"_s},
        {"none mounts it", {containerRow(u"web"_s, u"running"_s, u"other"_s)}, std::nullopt},
        {"no containers", {}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VolumesView::defaultFixContainerId(u"data"_s, c.containers), c.chosen) << c.what;
}

TEST_F(VolumesViewTest, SheetListsTheContainersThatMountTheVolumeAndOpensOnOne)
{
    ASSERT_EQ(await(runner->run({u"volume"_s, u"create"_s, u"spare"_s})).exitCode, 0);
    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    const struct {
        QString volume;
        QStringList listed; // "name (state)"
        std::optional<QString> chosen;
    } cases[] = {
        {u"webdata"_s, {u"web (running)"_s}, u"web"_s},
        {u"pgdata"_s, {u"db (stopped)"_s}, u"db"_s}, // a stopped one: it can be started first
        {u"spare"_s, {}, std::nullopt},              // mounted nowhere: nobody to give it to
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume.toStdString());
        view.table()->selectId(c.volume);
        button(u"fixPermissions"_s)->click();
        FixVolumePermissionsSheet *sheet = view.fixPermissionsSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        QComboBox *picker = sheet->containerPicker();
        QStringList listed;
        for (int i = 0; i < picker->count(); ++i)
            listed.append(picker->itemText(i));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(sheet->selectedContainerId(), c.chosen);
        EXPECT_EQ(picker->currentIndex(), c.chosen ? 0 : -1);
        EXPECT_EQ(sheet->applyButton()->isEnabled(), c.chosen.has_value());
        if (!c.chosen) {
            EXPECT_EQ(picker->placeholderText(), u"No container mounts this volume"_s);
        }
        sheet->reject();
    }

    // A container that mounts it later joins the list when the containers are read again.
    ASSERT_EQ(await(runner->run({u"run"_s, u"-d"_s, u"--name"_s, u"late"_s, u"-v"_s, u"spare:/late"_s,
                                 u"alpine:3.20"_s, u"sleep"_s, u"1000"_s}))
                  .exitCode,
              0);
    view.table()->selectId(u"spare"_s);
    button(u"fixPermissions"_s)->click();
    FixVolumePermissionsSheet *sheet = view.fixPermissionsSheet();
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_EQ(sheet->containerPicker()->count(), 1);
    EXPECT_EQ(sheet->containerPicker()->itemData(0).toString(), u"late"_s);
}

TEST_F(VolumesViewTest, ApplyRunsTheFixAndClosesWhenItIsDone)
{
    view.table()->selectId(u"site-html"_s);
    button(u"fixPermissions"_s)->click();
    FixVolumePermissionsSheet *sheet = view.fixPermissionsSheet();
    ASSERT_NE(sheet, nullptr);
    QComboBox *picker = sheet->containerPicker();
    EXPECT_EQ(picker->count(), 1);
    picker->setCurrentIndex(picker->findData(u"php-site"_s));
    Q_EMIT picker->activated(picker->currentIndex());
    EXPECT_EQ(sheet->selectedContainerId(), u"php-site"_s);
    const qsizetype logBefore = model.console().logEntries().size();
    QPointer<FixVolumePermissionsSheet> watched(sheet);
    sheet->applyButton()->click();
    EXPECT_TRUE(watched && watched->isVisible()); // open while the fix runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isVisible(); }, 10000));
    // The fix has recorded its outcome by the time the sheet closes.
    EXPECT_GT(model.console().logEntries().size(), logBefore);
    EXPECT_TRUE(model.console().lastError().isEmpty()) << model.console().lastError().toStdString();
}

TEST_F(VolumesViewTest, ApplyAfterTheChosenContainerVanishedLeavesTheSheetOpen)
{
    view.table()->selectId(u"site-html"_s);
    button(u"fixPermissions"_s)->click();
    FixVolumePermissionsSheet *sheet = view.fixPermissionsSheet();
    ASSERT_NE(sheet, nullptr);
    const std::optional<QString> chosen = sheet->selectedContainerId();
    ASSERT_TRUE(chosen.has_value());
    ASSERT_EQ(await(runner->run({u"delete"_s, u"--force"_s, *chosen})).exitCode, 0);
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_EQ(sheet->containerPicker()->currentIndex(), -1); // shown as no choice

    const qsizetype logBefore = model.console().logEntries().size();
    sheet->applyButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(model.console().logEntries().size(), logBefore);
}

TEST_F(VolumesViewTest, RevealShowsTheVolumeFolder)
{
#ifndef Q_OS_MACOS
    EXPECT_EQ(button(u"reveal"_s)->text(), u"Show in Files"_s);
#endif
    view.table()->selectId(u"webdata"_s);
    button(u"reveal"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform->shownInFileViewer.isEmpty(); }, 10000));
    ASSERT_EQ(platform->shownInFileViewer.first().size(), 1);
    EXPECT_TRUE(platform->shownInFileViewer.first().first().contains(u"webdata"_s));
}

} // namespace

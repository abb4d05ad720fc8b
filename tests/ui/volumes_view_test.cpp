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
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

ContainerListItem containerRow(const QString &id, const QString &state)
{
    ContainerListItem item;
    item.id = id;
    item.name = id;
    item.state = state;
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

TEST_F(VolumesViewTest, DefaultContainerIsTheFirstRunningOneElseTheFirst)
{
    const struct {
        const char *what;
        QList<ContainerListItem> containers;
        std::optional<QString> chosen;
    } cases[] = {
        {"a running one after a stopped one",
         {containerRow(u"db"_s, u"stopped"_s), containerRow(u"web"_s, u"running"_s)},
         u"web"_s},
        {"state in capitals",
         {containerRow(u"db"_s, u"stopped"_s), containerRow(u"web"_s, u"Running"_s)},
         u"web"_s},
        {"none running",
         {containerRow(u"db"_s, u"stopped"_s), containerRow(u"web"_s, u"stopped"_s)},
         u"db"_s},
        {"no containers", {}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VolumesView::defaultFixContainerId(c.containers), c.chosen) << c.what;
}

TEST_F(VolumesViewTest, SheetListsContainersByNameAndStateAndApplyClosesWhenTheFixIsDone)
{
    view.table()->selectId(u"site-html"_s);
    button(u"fixPermissions"_s)->click();
    FixVolumePermissionsSheet *sheet = view.fixPermissionsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    QComboBox *picker = sheet->containerPicker();
    const QList<ContainerListItem> containers = model.containerArea().containers();
    ASSERT_EQ(picker->count(), containers.size());
    for (int i = 0; i < picker->count(); ++i) {
        EXPECT_EQ(picker->itemText(i), containers[i].name + u" ("_s + containers[i].state + u")"_s);
        EXPECT_EQ(picker->itemData(i).toString(), containers[i].id);
    }
    // It opens on the first running container.
    EXPECT_EQ(sheet->selectedContainerId(), VolumesView::defaultFixContainerId(containers));
    EXPECT_TRUE(picker->currentText().endsWith(u"(running)"_s)) << picker->currentText().toStdString();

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

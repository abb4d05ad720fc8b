// The Containers tab against the stand-in tool holding the demo state.
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainerCellDelegate.h"
#include "ui/containers/ContainersView.h"
#include "ui/containers/EditResourcesSheet.h"
#include "ui/widgets/ResourceTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class ContainersViewTest : public test::ModelOverDemoState {
  protected:
    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    // The table's index of a container's cell in the given column.
    QModelIndex cell(const QString &name, int column)
    {
        const int row = view.rows()->rowOf(name);
        return view.table()->proxy()->mapFromSource(view.rows()->index(row, column));
    }

    QList<QUrl> opened;
    ContainersView view{&model, [this](const QUrl &url) { opened.append(url); }};
};

TEST_F(ContainersViewTest, OpenShellFollowsTheSelectedContainersState)
{
    view.table()->selectId(u"web"_s);
    EXPECT_TRUE(button(u"openShell"_s)->isEnabled());
    // The row stays selected while its container stops: only the rule's answer changes.
    ASSERT_EQ(await(runner->run({u"stop"_s, u"web"_s})).exitCode, 0);
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    ASSERT_TRUE(view.selected().has_value());
    EXPECT_NE(view.selected()->state, u"running"_s);
    EXPECT_FALSE(button(u"openShell"_s)->isEnabled());
    EXPECT_TRUE(button(u"start"_s)->isEnabled());
}

TEST_F(ContainersViewTest, StateBadgeColours)
{
    const struct {
        const char16_t *state;
        QColor colour;
    } cases[] = {
        {u"running", QColor(0x34, 0xc7, 0x59)}, {u"Running", QColor(0x34, 0xc7, 0x59)},
        {u"stopped", QColor(0xff, 0x3b, 0x30)}, {u"Exited (1) 2 minutes ago", QColor(0xff, 0x3b, 0x30)},
        {u"created", Qt::transparent},
    };
    for (const auto &c : cases) {
        const QColor badge = ContainerCellDelegate::badgeColor(QString::fromUtf16(c.state));
        EXPECT_EQ(badge.rgb(), c.colour.rgb()) << QString::fromUtf16(c.state).toStdString();
        EXPECT_NEAR(badge.alphaF(), c.colour == Qt::transparent ? 0.0 : 0.18, 0.01);
    }
}

TEST_F(ContainersViewTest, TwoPortLinksSeparatedByACommaOpenTheirOwnAddresses)
{
    view.resize(1400, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView *table = view.table()->view();
    const QModelIndex ports = cell(u"web"_s, ContainersTableModel::PortsColumn);
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.rect = table->visualRect(ports);
    auto *delegate = static_cast<ContainerCellDelegate *>(table->itemDelegate());
    const auto links = delegate->linkRects(option, ports);
    ASSERT_EQ(links.size(), 2);
    // The gap between them holds the one comma.
    const int gap = links[1].first.left() - links[0].first.right();
    EXPECT_GE(gap, table->fontMetrics().horizontalAdvance(u","_s));
    EXPECT_LT(gap, 3 * table->fontMetrics().horizontalAdvance(u", "_s));

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, links[1].first.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], links[1].second);
    EXPECT_EQ(opened[0].port(), 8443);

    // Without ports the cell shows the list's placeholder and has no links: the demo's one
    // container of alpine publishes none (the tool lists containers in no fixed order).
    QString withoutPorts;
    for (const ContainerListItem &container : model.containerArea().containers()) {
        if (container.image.contains(u"alpine"))
            withoutPorts = container.id;
    }
    ASSERT_FALSE(withoutPorts.isEmpty());
    const QModelIndex none = cell(withoutPorts, ContainersTableModel::PortsColumn);
    option.rect = table->visualRect(none);
    EXPECT_TRUE(delegate->linkRects(option, none).isEmpty());
    EXPECT_EQ(none.data().toString(), u"-"_s);
}

TEST_F(ContainersViewTest, ResourcesSheetShowsTheLimitsAndApplyClosesAtOnceThenRecreates)
{
    view.table()->selectId(u"web"_s);
    button(u"editResources"_s)->click();
    EditResourcesSheet *sheet = view.resourcesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->cpusField()->value(), 2);
    EXPECT_EQ(sheet->memoryField()->text(), u"2g"_s);

    // Memory without a unit is bytes to the tool: the sheet says so and stays open.
    const qsizetype logBefore = model.console().logEntries().size();
    sheet->memoryField()->setText(u"2048"_s);
    auto *problem = sheet->findChild<QLabel *>(u"memoryProblem"_s);
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    sheet->findChild<QPushButton *>(u"apply"_s)->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(model.console().logEntries().size(), logBefore);

    sheet->memoryField()->setText(u"2g"_s);
    sheet->cpusField()->setValue(4);
    sheet->findChild<QPushButton *>(u"apply"_s)->click();
    EXPECT_FALSE(sheet->isVisible()); // before any of the recreation has run

    QStringList commands;
    const bool recreated = QTest::qWaitFor(
        [&] {
            commands.clear();
            const QList<LogEntry> log = model.console().logEntries();
            for (qsizetype i = logBefore; i < log.size(); ++i)
                commands.append(log[i].command);
            return commands.size() >= 3;
        },
        10000);
    ASSERT_TRUE(recreated) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[0].startsWith(u"container stop"_s)) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[1].startsWith(u"container delete"_s)) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[2].startsWith(u"container run"_s)) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[2].startsWith(u"container run -d --name web --cpus 4 --memory 2g "_s))
        << commands[2].toStdString();
    // The recreation's last steps (the reload, the ownership checks) finish before the test ends.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
}

} // namespace

// The Containers tab against the stand-in tool holding the demo state.
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "records/ContainerSettings.h"
#include "state/images/ImagesArea.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainerCellDelegate.h"
#include "ui/containers/ContainersView.h"
#include "ui/containers/EditContainerSheet.h"
#include "ui/containers/SettingsTable.h"
#include "ui/widgets/ResourceTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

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

    void reload()
    {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
    }
    // The commands logged since `start`.
    QStringList commandsSince(qsizetype start)
    {
        QStringList commands;
        const QList<LogEntry> log = model.console().logEntries();
        for (qsizetype i = start; i < log.size(); ++i)
            commands.append(log[i].command);
        return commands;
    }
    static QStringList itemNames(const ConfirmationSheet *sheet)
    {
        QStringList names;
        for (int i = 0; i < sheet->itemList()->topLevelItemCount(); ++i)
            names.append(sheet->itemList()->topLevelItem(i)->text(0));
        return names;
    }

    // Opens the edit (or duplicate) sheet for a container.
    QPointer<EditContainerSheet> openEditor(const QString &name, const char *which = "editContainer")
    {
        view.table()->selectId(name);
        button(QString::fromLatin1(which))->click();
        return view.editSheet();
    }
    // Presses the sheet's button and waits until the tool is done for it.
    bool pressAndWait(QPushButton *pressed, const QPointer<EditContainerSheet> &sheet)
    {
        pressed->click();
        return QTest::qWaitFor([&] { return !sheet || !sheet->isBusy(); }, 20000) &&
               QTest::qWaitFor([&] { return model.toolActivity().activeRuns() == 0; }, 20000);
    }

    QList<QUrl> opened;
    ContainersView view{&model, [this](const QUrl &url) { opened.append(url); }};
};

// The tool refuses to delete a running container without --force: the user is asked once.
TEST_F(ContainersViewTest, DeletingARunningContainerAsksOnceThenForcesIt)
{
    view.table()->selectId(u"web"_s);
    ASSERT_TRUE(view.selected() && isRunningContainer(*view.selected()));
    const qsizetype logBefore = model.console().logEntries().size();
    button(u"delete"_s)->click();
    QPointer<ConfirmationSheet> sheet = view.confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"question"_s)->text(), u"Stop and delete web?"_s);
    EXPECT_EQ(itemNames(sheet), QStringList{u"web"_s});
    EXPECT_TRUE(sheet->cancelButton()->isDefault());
    sheet->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(commandsSince(logBefore), QStringList());

    button(u"delete"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    view.confirmationSheet()->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rows()->rowOf(u"web"_s) == -1; }, 10000))
        << model.console().lastError().toStdString();
    EXPECT_EQ(commandsSince(logBefore), QStringList{u"container delete --force web"_s});
    EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
}

TEST_F(ContainersViewTest, TheInspectSheetShowsTheRowAsTheListNowHasIt)
{
    view.table()->selectId(u"web"_s);
    button(u"inspect"_s)->click();
    QPointer<InspectView> sheet = view.inspectSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->json().contains(u"\"running\""_s));
    ASSERT_EQ(await(runner->run({u"stop"_s, u"web"_s})).exitCode, 0);
    reload();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->json().contains(u"\"running\""_s)) << sheet->json().toStdString();
    EXPECT_TRUE(sheet->json().contains(u"\"stopped\""_s)) << sheet->json().toStdString();
    EXPECT_TRUE(sheet->findChild<QLabel *>(u"goneNote"_s)->isHidden());
    sheet->reject();
}

// The sheet recreates the container the list has now, with what the user changed; while it has
// none, nothing; and only a press of Apply starts the proof, stop, delete and run.
TEST_F(ContainersViewTest, EditSheetFollowsItsContainerAndWaitsForApply)
{
    view.table()->selectId(u"cache"_s);
    button(u"editContainer"_s)->click();
    QPointer<EditContainerSheet> sheet = view.editSheet();
    ASSERT_NE(sheet, nullptr);
    const qsizetype logBefore = model.console().logEntries().size();
    sheet->memoryField()->setText(u"1g"_s);
    QTest::keyClick(sheet->memoryField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(commandsSince(logBefore), QStringList());

    ASSERT_EQ(await(runner->run({u"delete"_s, u"--force"_s, u"cache"_s})).exitCode, 0);
    reload();
    EXPECT_TRUE(sheet->isGone());
    EXPECT_FALSE(sheet->findChild<QLabel *>(u"goneNote"_s)->isHidden());
    EXPECT_FALSE(sheet->applyButton()->isEnabled());

    // Made again elsewhere, with another setting: Apply keeps that one.
    ASSERT_EQ(await(runner->run({u"run"_s, u"-d"_s, u"--name"_s, u"cache"_s, u"-e"_s, u"MARK=latest"_s,
                                 u"redis:7"_s}))
                  .exitCode,
              0);
    reload();
    EXPECT_FALSE(sheet->isGone());
    ASSERT_TRUE(sheet->applyButton()->isEnabled());
    sheet->applyButton()->click();
    QStringList commands;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (commands = commandsSince(logBefore)).size() >= 5; }, 10000))
        << commands.join(u" | "_s).toStdString();
    EXPECT_TRUE(commands[4].startsWith(u"container run"_s)) << commands.join(u" | "_s).toStdString();
    EXPECT_TRUE(commands[4].contains(u"MARK=latest"_s)) << commands[4].toStdString();
    EXPECT_TRUE(commands[4].contains(u"1g"_s)) << commands[4].toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
}

// A narrow ports column shows what fits; nothing spills into the next column.
TEST_F(ContainersViewTest, PortLinksStayInsideTheirCell)
{
    view.resize(1400, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView *table = view.table()->view();
    const QModelIndex ports = cell(u"web"_s, ContainersTableModel::PortsColumn);
    auto *delegate = static_cast<ContainerCellDelegate *>(table->itemDelegate());
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.rect = table->visualRect(ports);
    const auto full = delegate->linkRects(option, ports);
    ASSERT_EQ(full.size(), 2);

    // Room for half of the first link: that half is its clickable part, the second has none.
    option.rect.setRight(full[0].first.left() + full[0].first.width() / 2);
    const auto cut = delegate->linkRects(option, ports);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(option.rect.contains(cut[0].first));
    EXPECT_EQ(cut[0].second, full[0].second);

    QImage image(option.rect.right() + 300, option.rect.bottom() + 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        delegate->paint(&painter, option, ports);
    }
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!option.rect.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                ++outside;
    EXPECT_EQ(outside, 0);
}

TEST_F(ContainersViewTest, OpenShellFollowsTheSelectedContainersState)
{
    view.table()->selectId(u"web"_s);
    EXPECT_TRUE(button(u"openShell"_s)->isEnabled());
    EXPECT_TRUE(button(u"stop"_s)->isEnabled());
    EXPECT_FALSE(button(u"start"_s)->isEnabled());
    // The row stays selected while its container stops: only the rule's answer changes.
    ASSERT_EQ(await(runner->run({u"stop"_s, u"web"_s})).exitCode, 0);
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    ASSERT_TRUE(view.selected().has_value());
    EXPECT_NE(view.selected()->state, u"running"_s);
    EXPECT_FALSE(button(u"openShell"_s)->isEnabled());
    EXPECT_TRUE(button(u"start"_s)->isEnabled());
    EXPECT_FALSE(button(u"stop"_s)->isEnabled());
}

// With running and stopped containers selected, Start starts the stopped ones and Stop stops
// the running ones; neither touches the others.
TEST_F(ContainersViewTest, StartAndStopActOnTheSelectedRowsTheyFit)
{
    const auto names = [this](bool wantRunning) {
        QSet<QString> names;
        for (const ContainerListItem &c : model.containerArea().containers())
            if (isRunningContainer(c) == wantRunning)
                names.insert(c.name);
        return names;
    };
    ASSERT_FALSE(names(true).isEmpty());
    ASSERT_FALSE(names(false).isEmpty());
    for (const auto &[action, running] : {std::pair{u"start"_s, false}, std::pair{u"stop"_s, true}}) {
        const QSet<QString> fitting = names(running);
        view.table()->view()->selectAll();
        ASSERT_TRUE(button(action)->isEnabled()) << action.toStdString();
        const qsizetype before = model.console().logEntries().size();
        button(action)->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !commandsSince(before).isEmpty() && model.toolActivity().activeRuns() == 0; }, 20000));
        // "container stop a b", or "container start a; container start b"
        QSet<QString> named;
        for (QString word : commandsSince(before).first().split(u' ', Qt::SkipEmptyParts)) {
            word.remove(u';');
            if (word != u"container"_s && word != action)
                named.insert(word);
        }
        EXPECT_EQ(named, fitting) << action.toStdString();
        reload();
    }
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
    EXPECT_EQ(none.data().toString(), u"\u2014"_s); // the dash of CPU and Memory
}

// A UDP port stands as text beside the TCP port's link, with its protocol; only the link opens.
TEST_F(ContainersViewTest, APortThatNoBrowserOpensIsTextBesideTheLinks)
{
    ASSERT_EQ(await(runner->run({u"run"_s, u"-d"_s, u"--name"_s, u"mixed"_s, u"-p"_s, u"127.0.0.1:5353:53/udp"_s,
                                 u"-p"_s, u"8000-8001:80-81"_s, u"nginx:latest"_s}))
                  .exitCode,
              0);
    reload();
    view.resize(1400, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView *table = view.table()->view();
    const QModelIndex ports = cell(u"mixed"_s, ContainersTableModel::PortsColumn);
    EXPECT_EQ(ports.data().toString(), u"127.0.0.1:5353:53/udp, 8000-8001:80-81"_s);
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.rect = table->visualRect(ports);
    auto *delegate = static_cast<ContainerCellDelegate *>(table->itemDelegate());
    const auto links = delegate->linkRects(option, ports);
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[0].second.isEmpty());
    EXPECT_EQ(links[1].second, QUrl(u"http://localhost:8000"_s));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, links[0].first.center());
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, links[1].first.center());
    EXPECT_EQ(opened, QList<QUrl>{links[1].second});
}

TEST_F(ContainersViewTest, EditSheetShowsTheLimitsAndStaysOpenUntilTheContainerIsMadeAgain)
{
    view.table()->selectId(u"web"_s);
    button(u"editContainer"_s)->click();
    QPointer<EditContainerSheet> sheet = view.editSheet();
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
    // Open while the tool works, the button pressed once only; closed once it is done.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(sheet->cancelButton()->text(), u"Close"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 10000));

    QStringList commands;
    const bool recreated = QTest::qWaitFor(
        [&] {
            commands.clear();
            const QList<LogEntry> log = model.console().logEntries();
            for (qsizetype i = logBefore; i < log.size(); ++i)
                commands.append(log[i].command);
            return commands.size() >= 5;
        },
        10000);
    ASSERT_TRUE(recreated) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[0].startsWith(u"container create --name moorline-check-"_s))
        << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[2].startsWith(u"container stop"_s)) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[3].startsWith(u"container delete"_s)) << commands.join(u" | ").toStdString();
    EXPECT_TRUE(commands[4].startsWith(u"container run -d --name web --cpus 4 --memory 2g "_s))
        << commands[4].toStdString();
    // The recreation's last steps (the reload, the ownership checks) finish before the test ends.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
}

// Every setting is shown; an edit of a few passes the others on exactly (the port keeps its
// address, the command its words), and a field the tool would refuse keeps the sheet open.
TEST_F(ContainersViewTest, EditSheetShowsEverySettingAndPassesTheEditsOn)
{
    view.table()->selectId(u"web"_s);
    button(u"editContainer"_s)->click();
    QPointer<EditContainerSheet> sheet = view.editSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), u"web"_s);
    EXPECT_EQ(sheet->executableField()->text(), u"/usr/local/bin/entrypoint.sh"_s);
    EXPECT_EQ(sheet->argumentsField()->toPlainText(), u"nginx\n-g\ndaemon off;"_s);
    EXPECT_EQ(sheet->portsTable()->rows(),
              (SettingsRowList{{u"0.0.0.0"_s, u"8080"_s, u"80"_s, u"tcp"_s},
                               {u"127.0.0.1"_s, u"8443"_s, u"443"_s, u"tcp"_s}}));
    const SettingsRowList mounts = sheet->mountsTable()->rows();
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[0].value(3), u"ro"_s);
    EXPECT_EQ(mounts[1].mid(0, 3), (QStringList{u"volume"_s, u"webdata"_s, u"/var/cache/nginx"_s}));
    EXPECT_TRUE(sheet->environmentTable()->rows().contains(QStringList{u"TZ"_s, u"Europe/Berlin"_s}));
    EXPECT_EQ(sheet->labelsTable()->rows(),
              (SettingsRowList{{u"com.example.project"_s, u"site"_s}, {u"tier"_s, u"frontend"_s}}));
    EXPECT_EQ(sheet->networksTable()->rows(), (SettingsRowList{{u"default"_s, QString(), u"1280"_s}}));
    QStringList fixed;
    for (const QLabel *label : sheet->tabs()->widget(sheet->tabs()->count() - 1)->findChildren<QLabel *>())
        fixed.append(label->text());
    EXPECT_TRUE(fixed.contains(u"servers 1.1.1.1"_s)) << fixed.join(u" | ").toStdString();

    // A port the tool would refuse: the sheet says where and runs nothing.
    const qsizetype logBefore = model.console().logEntries().size();
    QTableWidget *ports = sheet->portsTable()->table();
    ports->item(1, 1)->setText(u"http"_s);
    sheet->applyButton()->click();
    auto *problem = sheet->findChild<QLabel *>(u"problem"_s);
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().startsWith(u"Ports, row 2:"_s)) << problem->text().toStdString();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(model.console().logEntries().size(), logBefore);

    ports->item(1, 1)->setText(u"9443"_s);
    sheet->environmentTable()->appendRow({u"GREETING"_s, u"hello world"_s});
    sheet->applyButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    reload();
    const auto web = view.rows()->recordAt(view.rows()->rowOf(u"web"_s));
    ASSERT_TRUE(web);
    const ContainerSettings after = containerSettings(web->raw);
    EXPECT_EQ(after.ports.value(1), (PublishedPort{u"127.0.0.1"_s, u"9443"_s, u"443"_s, u"tcp"_s, 1}));
    EXPECT_TRUE(after.environment.contains(u"GREETING=hello world"_s));
    EXPECT_EQ(after.process.arguments, (QStringList{u"nginx"_s, u"-g"_s, u"daemon off;"_s}));
    EXPECT_EQ(web->state, u"running"_s);
}

TEST_F(ContainersViewTest, DuplicateSheetCopiesUnderANewNameAndLeavesTheOriginal)
{
    view.table()->selectId(u"db"_s);
    const auto original = view.rows()->recordAt(view.rows()->rowOf(u"db"_s));
    ASSERT_TRUE(original);
    button(u"duplicate"_s)->click();
    QPointer<EditContainerSheet> sheet = view.editSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), EditContainerSheet::Mode::Duplicate);
    EXPECT_EQ(sheet->nameField()->text(), u"db-copy"_s);
    EXPECT_EQ(sheet->applyButton()->text(), u"Duplicate"_s);
    sheet->applyButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
    reload();
    const auto copy = view.rows()->recordAt(view.rows()->rowOf(u"db-copy"_s));
    ASSERT_TRUE(copy) << model.console().lastRawError().toStdString();
    EXPECT_EQ(copy->state, u"stopped"_s);
    ContainerSettings copied = containerSettings(copy->raw);
    copied.name = u"db"_s;
    EXPECT_EQ(copied, containerSettings(original->raw));
    const auto left = view.rows()->recordAt(view.rows()->rowOf(u"db"_s));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->raw, original->raw);
}

// A failure leaves the sheet open with what was typed and says in the sheet what went wrong.
TEST_F(ContainersViewTest, AFailedEditOrCopyKeepsTheSheetOpenWithTheChangesAndTheError)
{
    struct Case {
        const char *button;
        QString fault;
        QString shown;
    };
    const Case cases[] = {
        {"editContainer", uR"({"run": {"exit": 1, "stderr": "Error: no space left\n"}})"_s,
         u"The new settings failed: no space left\nThe container web was created again with its old settings "
         u"and started."_s},
        {"duplicate", uR"({"create": {"exit": 1, "stderr": "Error: no space left\n"}})"_s,
         u"no space left"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        sim.setVariable("CONTAINER_SIM_FAULTS", c.fault);
        QPointer<EditContainerSheet> sheet = openEditor(u"web"_s, c.button);
        ASSERT_NE(sheet, nullptr);
        sheet->memoryField()->setText(u"1g"_s);
        ASSERT_TRUE(pressAndWait(sheet->applyButton(), sheet));
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_FALSE(sheet->problemLabel()->isHidden());
        EXPECT_EQ(sheet->problemLabel()->text(), c.shown);
        EXPECT_EQ(sheet->memoryField()->text(), u"1g"_s);
        EXPECT_TRUE(sheet->applyButton()->isEnabled());
        EXPECT_EQ(sheet->cancelButton()->text(), u"Cancel"_s);
        sheet->reject();
        QCoreApplication::processEvents();
    }
}

// A missing bind source is asked about, named, and created only on the answer; a copy of the
// files that the tool refuses is asked about too.
TEST_F(ContainersViewTest, TheSheetAsksBeforeCreatingAFolderAndWhenTheCopyOfTheFilesFails)
{
    QPointer<EditContainerSheet> sheet = openEditor(u"web"_s);
    ASSERT_NE(sheet, nullptr);
    const QString typo = home.path() + u"/sitte"_s;
    QTableWidget *mounts = sheet->mountsTable()->table();
    mounts->item(0, 1)->setText(typo);
    const qsizetype logBefore = model.console().logEntries().size();
    ASSERT_TRUE(pressAndWait(sheet->applyButton(), sheet));
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(sheet->questionLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->questionLabel()->text().contains(typo))
        << sheet->questionLabel()->text().toStdString();
    EXPECT_EQ(sheet->goOnButton()->text(), u"Create Folder"_s);
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(typo));
    EXPECT_EQ(commandsSince(logBefore), QStringList());
    // Back to the fields, to correct the path; asked again on the next press.
    sheet->backButton()->click();
    EXPECT_FALSE(sheet->questionLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->applyButton()->isEnabled());

    sim.setVariable("CONTAINER_SIM_EXPORT_STOPPED_ONLY", u"1"_s);
    sheet->exportCheck()->setChecked(true);
    const QString copy = home.path() + u"/web.tar"_s;
    sheet->exportPathField()->setText(copy);
    ASSERT_TRUE(pressAndWait(sheet->applyButton(), sheet));
    ASSERT_TRUE(sheet->questionLabel()->isVisibleTo(sheet));
    ASSERT_TRUE(pressAndWait(sheet->goOnButton(), sheet));
    EXPECT_TRUE(QFileInfo(typo).isDir());
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(sheet->questionLabel()->text().contains(u"1.2.1"_s))
        << sheet->questionLabel()->text().toStdString();
    EXPECT_EQ(sheet->goOnButton()->text(), u"Go On Without a Copy"_s);
    EXPECT_EQ(commandsSince(logBefore).last(), u"container export --output "_s + copy + u" web"_s);
    ASSERT_TRUE(pressAndWait(sheet->goOnButton(), sheet));
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(QFileInfo::exists(copy));
    const QStringList commands = commandsSince(logBefore);
    EXPECT_TRUE(commands.contains(u"container delete web"_s)) << commands.join(u" | "_s).toStdString();
    reload();
    const auto web = view.rows()->recordAt(view.rows()->rowOf(u"web"_s));
    ASSERT_TRUE(web);
    EXPECT_EQ(containerSettings(web->raw).mounts.value(0).source, typo);
}

// The tag now names a newer image: the sheet keeps the one the container runs unless told otherwise.
TEST_F(ContainersViewTest, EditOffersTheImageTheContainerRunsWhenItsTagNamesANewerOne)
{
    ASSERT_EQ(await(runner->run({u"run"_s, u"-d"_s, u"--name"_s, u"web2"_s, u"nginx:latest"_s})).exitCode, 0);
    const QString newer = u"sha256:"_s + QString(64, u'1');
    const QString catalog = home.path() + u"/catalog.json"_s;
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(R"({"nginx:latest": {"digest": ")") + newer.toUtf8() + "\"}}");
    file.close();
    sim.setVariable("CONTAINER_SIM_CATALOG", catalog);
    ASSERT_EQ(await(runner->run({u"image"_s, u"pull"_s, u"nginx:latest"_s})).exitCode, 0);
    await(model.imageArea().refreshImages(ReloadRecording::Silent));
    reload();
    const auto digestOf = [&](const QString &name) {
        reload();
        const auto container = view.rows()->recordAt(view.rows()->rowOf(name));
        return container ? containerImageDigest(container->raw).value_or(QString()) : QString();
    };
    const QString running = digestOf(u"web"_s);
    ASSERT_FALSE(running.isEmpty());
    ASSERT_EQ(digestOf(u"web2"_s), running);

    for (const QString &name : {u"web"_s, u"web2"_s}) {
        SCOPED_TRACE(name.toStdString());
        const bool takeNewer = name == u"web2";
        QPointer<EditContainerSheet> sheet = openEditor(name);
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->keepImageChoice(), nullptr);
        EXPECT_TRUE(sheet->keepImageChoice()->isChecked());
        EXPECT_TRUE(sheet->keepImageChoice()->text().contains(running.left(19)))
            << sheet->keepImageChoice()->text().toStdString();
        if (takeNewer)
            sheet->newerImageChoice()->setChecked(true);
        sheet->memoryField()->setText(u"1g"_s);
        ASSERT_TRUE(pressAndWait(sheet->applyButton(), sheet));
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << model.console().lastError().toStdString();
        EXPECT_EQ(digestOf(name), takeNewer ? newer : running);
    }
    // Made from the image by its digest, web now names it so: nothing more to offer.
    QPointer<EditContainerSheet> again = openEditor(u"web"_s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->keepImageChoice(), nullptr);
    again->reject();
    QCoreApplication::processEvents();
}

// A copy of a running container is offered host ports no running container uses.
TEST_F(ContainersViewTest, DuplicateOfARunningContainerProposesFreeHostPorts)
{
    QPointer<EditContainerSheet> sheet = openEditor(u"web"_s, "duplicate");
    ASSERT_NE(sheet, nullptr);
    // 8081 is php-site's; 8082 belongs to a stopped container.
    EXPECT_EQ(sheet->portsTable()->rows(),
              (SettingsRowList{{u"0.0.0.0"_s, u"8082"_s, u"80"_s, u"tcp"_s},
                               {u"127.0.0.1"_s, u"8444"_s, u"443"_s, u"tcp"_s}}));
    EXPECT_TRUE(sheet->findChild<QLabel *>(u"recreateNote"_s)->text().contains(u"8080, 8443"_s));
    ASSERT_TRUE(pressAndWait(sheet->applyButton(), sheet));
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << model.console().lastError().toStdString();
    reload();
    const auto copy = view.rows()->recordAt(view.rows()->rowOf(u"web-copy"_s));
    ASSERT_TRUE(copy);
    EXPECT_EQ(containerSettings(copy->raw).ports.value(0).hostPort, u"8082"_s);
    EXPECT_EQ(containerSettings(copy->raw).ports.value(1).hostPort, u"8444"_s);
    // The copy starts beside its original.
    EXPECT_EQ(await(runner->run({u"start"_s, u"web-copy"_s})).exitCode, 0);
}

} // namespace

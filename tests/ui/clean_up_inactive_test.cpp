// "Clean Up Inactive" on the Containers tab against the stand-in tool holding the demo state.
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainersView.h"
#include "ui/widgets/ConfirmationSheet.h"

#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class CleanUpInactiveTest : public test::ModelOverDemoState {
  protected:
    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    QStringList commandsSince(qsizetype start)
    {
        QStringList commands;
        for (const LogEntry &entry : model.console().logEntries().mid(start))
            commands.append(entry.command);
        return commands;
    }
    // The names the sheet lists, in its order.
    static QStringList itemNames(const ConfirmationSheet *sheet)
    {
        QStringList names;
        for (const QTreeWidgetItem *item : sheet->itemList()->findItems(u"*"_s, Qt::MatchWildcard))
            names.append(item->text(0));
        return names;
    }

    ContainersView view{&model};
};

// Exactly the containers the confirmation listed go, by name: one started behind the window's
// back meanwhile stays and is named, one stopped meanwhile was never listed and stays too.
TEST_F(CleanUpInactiveTest, DeletesWhatItListedAndStillFits)
{
    QStringList inactive;
    for (const ContainerListItem &container : model.containerArea().containers())
        if (!isRunningContainer(container))
            inactive.append(container.name);
    ASSERT_FALSE(inactive.isEmpty());
    const qsizetype logBefore = model.console().logEntries().size();
    button(u"prune"_s)->click();
    QPointer<ConfirmationSheet> sheet = view.confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(itemNames(sheet), inactive);
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(commandsSince(logBefore), QStringList());

    button(u"prune"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    ASSERT_TRUE(inactive.contains(u"db"_s));
    for (const QString &line : {u"start db"_s, u"stop web"_s})
        ASSERT_EQ(await(model.services().runner->run(line.split(u' '))).exitCode, 0);
    view.confirmationSheet()->confirmButton()->click();
    ASSERT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
    QStringList deleted = inactive;
    deleted.removeAll(u"db"_s);
    EXPECT_EQ(commandsSince(logBefore),
              (QStringList{u"container delete "_s + deleted.join(u' '), u"clean up inactive containers"_s}));
    for (const QString &name : deleted)
        EXPECT_EQ(view.rows()->rowOf(name), -1) << name.toStdString();
    EXPECT_NE(view.rows()->rowOf(u"db"_s), -1);
    EXPECT_NE(view.rows()->rowOf(u"web"_s), -1);
    EXPECT_TRUE(model.console().lastOutput().endsWith(u"\nKept db: it is running now"_s))
        << model.console().lastOutput().toStdString();
    // web, stopped since, is the one left to clean up.
    EXPECT_TRUE(button(u"prune"_s)->isEnabled());
    EXPECT_EQ(inactiveContainers(model.containerArea().containers()).size(), 1);
}

} // namespace

// The Edit and Duplicate sheets against the stand-in tool: Escape, Cancel and the window's close
// throw nothing away without asking, and close at once when nothing was changed.
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainersView.h"
#include "ui/containers/EditContainerSheet.h"
#include "ui/containers/SettingsTable.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ResourceTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// The three ways a user leaves a sheet without applying it.
const std::pair<const char *, std::function<void(EditContainerSheet *)>> closings[] = {
    {"Escape", [](EditContainerSheet *sheet) { QTest::keyClick(sheet->nameField(), Qt::Key_Escape); }},
    {"Cancel", [](EditContainerSheet *sheet) { sheet->cancelButton()->click(); }},
    {"window close", [](EditContainerSheet *sheet) { sheet->close(); }},
};

// Shared by the tests below: shows a containers view over the demo state and opens a sheet from it
// the way a user does. The view is a member of the derived class, so it is destroyed before the
// model it points to.
class EditSheetDiscardTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        view.show();
    }
    // Opens the sheet through the button with this object name. The result is a QPointer because a
    // closed sheet may delete itself. A function returning a value cannot use ASSERT, so it only
    // records a failure here and callers check for null before going on.
    QPointer<EditContainerSheet> open(const char *button)
    {
        // The button acts on the selected row, so the selection has to come first.
        view.table()->selectId(u"web"_s);
        view.findChild<QPushButton *>(QString::fromLatin1(button))->click();
        QPointer<EditContainerSheet> sheet = view.editSheet();
        EXPECT_TRUE(sheet && sheet->isVisible());
        return sheet;
    }
    // Runs the events pending now, once. A deletion posted with deleteLater() may still be waiting
    // afterwards, which is why the tests take either a null pointer or a hidden sheet as closed.
    static void settle() { QApplication::processEvents(); }

    ContainersView view{&model, [](const QUrl &) {}};
};

// Two buttons times three ways of closing makes six rounds on one view. Each round has to end with
// its sheet gone, since the next one opens another.
TEST_F(EditSheetDiscardTest, ChangedFieldsAreThrownAwayOnlyAfterTheQuestion)
{
    for (const char *button : {"editContainer", "duplicate"}) {
        for (const auto &[how, close] : closings) {
            SCOPED_TRACE(std::string(button) + ", " + how);
            // Counted before the sheet opens, so a command logged by opening it would fail the
            // round too.
            const qsizetype logBefore = model.console().logEntries().size();
            QPointer<EditContainerSheet> sheet = open(button);
            ASSERT_NE(sheet, nullptr);
            // The value has to differ from what the sheet opened with, or closing would not ask at
            // all.
            sheet->memoryField()->setText(u"3g"_s);
            close(sheet);
            settle();
            // ASSERT rather than EXPECT, as the lines below dereference the sheet.
            ASSERT_TRUE(sheet && sheet->isVisible());
            QPointer<ConfirmationSheet> question = sheet->discardQuestion();
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->findChild<QLabel *>(u"question"_s)->text(), u"Discard your changes?"_s);
            // With Cancel as the default, pressing Return by reflex keeps the changes.
            EXPECT_TRUE(question->cancelButton()->isDefault());
            EXPECT_EQ(question->confirmButton()->text(), u"Discard"_s);

            // Cancel (Escape does the same) keeps the sheet with what was typed.
            QTest::keyClick(question, Qt::Key_Escape);
            settle();
            EXPECT_TRUE(!question || !question->isVisible());
            ASSERT_TRUE(sheet && sheet->isVisible());
            EXPECT_EQ(sheet->memoryField()->text(), u"3g"_s);

            // The same way of closing again: a question answered with Cancel must not count as
            // asked for good.
            close(sheet);
            settle();
            ASSERT_NE(sheet->discardQuestion(), nullptr);
            sheet->discardQuestion()->confirmButton()->click();
            settle();
            EXPECT_TRUE(!sheet || !sheet->isVisible());
            // Nothing ran.
            EXPECT_EQ(model.console().logEntries().size(), logBefore);
        }
    }
}

TEST_F(EditSheetDiscardTest, ASheetAsItOpenedClosesAtOnce)
{
    // Each change is undone before closing: the fields are what the sheet opened with.
    const std::pair<const char *, std::function<void(EditContainerSheet *)>> roundTrips[] = {
        {"nothing", [](EditContainerSheet *) {}},
        {"name typed back",
         [](EditContainerSheet *sheet) {
             // Read from the field instead of written out, so the steps hold whichever button
             // opened the sheet.
             const QString name = sheet->nameField()->text();
             sheet->nameField()->setText(u"other"_s);
             sheet->nameField()->setText(name);
         }},
        {"cpus stepped back",
         [](EditContainerSheet *sheet) {
             // From 2 this goes to 3 and back to 2. It needs a start below the field's maximum,
             // where stepUp() would do nothing and stepDown() would leave a real change.
             sheet->cpusField()->stepUp();
             sheet->cpusField()->stepDown();
         }},
    };
    for (const char *button : {"editContainer", "duplicate"}) {
        for (const auto &[what, change] : roundTrips) {
            SCOPED_TRACE(std::string(button) + ", " + what);
            QPointer<EditContainerSheet> sheet = open(button);
            ASSERT_NE(sheet, nullptr);
            change(sheet);
            // Holds only if the current values are compared with the opening ones; a flag set at
            // the first edit would still be up.
            EXPECT_FALSE(sheet->hasChanges());
            QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
            settle();
            EXPECT_TRUE(!sheet || !sheet->isVisible());
        }
    }
}

TEST_F(EditSheetDiscardTest, EveryKindOfFieldCountsAsAChange)
{
    // One change per round, so each field has to be noticed on its own and cannot hide behind
    // another.
    const std::pair<const char *, std::function<void(EditContainerSheet *)>> changes[] = {
        {"name", [](EditContainerSheet *sheet) { sheet->nameField()->setText(u"web-2"_s); }},
        {"cpus", [](EditContainerSheet *sheet) { sheet->cpusField()->stepUp(); }},
        {"executable", [](EditContainerSheet *sheet) { sheet->executableField()->setText(u"/bin/sh"_s); }},
        {"arguments",
         [](EditContainerSheet *sheet) { sheet->argumentsField()->setPlainText(u"-c\ntrue"_s); }},
        // An empty row added is a change too, though it would be dropped.
        {"empty row", [](EditContainerSheet *sheet) { sheet->environmentTable()->appendRow(); }},
        {"cell",
         [](EditContainerSheet *sheet) {
             // Unlike the empty row above, this one arrives with three of its four cells filled.
             sheet->portsTable()->appendRow({u""_s, u"9000"_s, u"80"_s, u"tcp"_s});
         }},
        {"copy of the files", [](EditContainerSheet *sheet) { sheet->exportCheck()->setChecked(true); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        QPointer<EditContainerSheet> sheet = open("editContainer");
        ASSERT_NE(sheet, nullptr);
        change(sheet);
        EXPECT_TRUE(sheet->hasChanges());
        // Goes straight to the dialog's own reject(); the ways a user gets there are covered by
        // the first test.
        sheet->reject();
        settle();
        ASSERT_NE(sheet->discardQuestion(), nullptr);
        sheet->discardQuestion()->confirmButton()->click();
        settle();
        EXPECT_TRUE(!sheet || !sheet->isVisible());
    }
}

// While the tool works for the sheet its button says Close, and closing leaves the tool at work.
TEST_F(EditSheetDiscardTest, ClosingWhileTheToolWorksDoesNotAsk)
{
    QPointer<EditContainerSheet> sheet = open("duplicate");
    ASSERT_NE(sheet, nullptr);
    // A changed name would bring up the question if the sheet were idle, so its absence below is
    // due to the running tool.
    sheet->nameField()->setText(u"web-twin"_s);
    sheet->applyButton()->click();
    // Checked before any events run, so the sheet has to be busy as soon as the click returns.
    ASSERT_TRUE(sheet->isBusy());
    sheet->cancelButton()->click();
    settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // The duplicate has to be finished before the tool is asked about it; this also keeps the run
    // from outliving the model.
    EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
    // Exit code 0 shows that the container was made although its sheet had closed.
    EXPECT_EQ(test::await(runner->run({u"inspect"_s, u"web-twin"_s})).exitCode, 0);
}

} // namespace

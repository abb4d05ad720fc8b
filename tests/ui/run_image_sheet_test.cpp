// The run sheet as a real widget against the stand-in tool holding the demo state: what it
// checks before running, what it keeps when the tool refuses, its pickers, and what Escape asks.
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "ui/images/ImagesView.h"
#include "ui/run/RunImageSheet.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ResourceTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// Opens the run sheet from a real ImagesView and works it through its named fields and buttons. A
// test types, clicks Run and then checks three places: the sheet, the model's console and log, and
// the settings. The sheet is deleted after it closes, so tests hold it in a QPointer and take a
// null pointer as the sign that it has gone.
class RunImageSheetTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        // A fatal failure in the base's SetUp() returns only from that function. Without this
        // check the reloads below would run on a half-prepared state.
        if (HasFatalFailure())
            return;
        // The sheet depends on these lists: openSheet() finds its image in the first, the network
        // picker shows the second, and the volume note uses the third to tell whether a name
        // exists.
        await(model.imageArea().refreshImages(ReloadRecording::Silent));
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
        await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    }
    void TearDown() override
    {
        // The run's last steps finish before the next test's state is seeded.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
            10000));
        ModelOverDemoState::TearDown();
    }

    // Opens the sheet for alpine:3.20 from the Images tab.
    RunImageSheet *openSheet()
    {
        // The table selects by id, so the image's reference has to be turned into its id first.
        for (const ImageListItem &image : model.imageArea().images())
            if (image.reference == u"docker.io/library/alpine:3.20")
                view.table()->selectId(image.id);
        view.findChild<QPushButton *>(u"run"_s)->click();
        return view.runSheet();
    }
    static QPushButton *buttonText(QWidget *sheet, const QString &text)
    {
        // For buttons told apart by their caption. The first match wins, and null comes back if
        // there is none.
        for (QPushButton *b : sheet->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static QLineEdit *edit(QWidget *sheet, const QString &name)
    {
        // findChild() returns one match only. Rows of the same kind share their field names, so
        // the tests add a single row of each kind and the name stays unambiguous.
        return sheet->findChild<QLineEdit *>(name);
    }
    static QLabel *label(QWidget *sheet, const QString &name) { return sheet->findChild<QLabel *>(name); }
    // Read before an action, this is also the index of the first log entry that the action adds.
    qsizetype logged() { return model.console().logEntries().size(); }

    ImagesView view{&model};
};

TEST_F(RunImageSheetTest, PortRowsAreCheckedAsTypedAndRunAsTheToolTakesThem)
{
    QPointer<RunImageSheet> sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    buttonText(sheet, u"Add Port"_s)->click();
    QLabel *problem = label(sheet, u"portsProblem"_s);
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isHidden()); // a row not yet typed in
    // Port 1 is just below the lowest one allowed. The container port 53 is valid, so the message
    // can only be about the host port.
    edit(sheet, u"hostPort"_s)->setText(u"1"_s);
    edit(sheet, u"containerPort"_s)->setText(u"53"_s);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(),
              u"Ports, row 1: ports are numbers from 2 to 65535, or ranges such as 8000-8009."_s);

    const qsizetype before = logged();
    // With a problem in the rows, Run must do nothing at all: no tool call, no log entry, and the
    // sheet stays open.
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(model.runImageArea().isRunningImage());
    EXPECT_EQ(logged(), before);
    EXPECT_TRUE(label(sheet, u"runStatus"_s)->isHidden()); // told under the rows, not as a run

    // Both sides have to cover the same number of ports. 5300-5301 is two against the single 53,
    // which is refused; 53-54 makes it two against two, and the message goes away.
    edit(sheet, u"hostPort"_s)->setText(u"5300-5301"_s);
    EXPECT_TRUE(problem->text().contains(u"as many ports"_s)) << problem->text().toStdString();
    edit(sheet, u"containerPort"_s)->setText(u"53-54"_s);
    edit(sheet, u"hostAddress"_s)->setText(u"127.0.0.1"_s);
    sheet->findChild<QComboBox *>(u"protocol"_s)->setCurrentText(u"udp"_s);
    EXPECT_TRUE(problem->isHidden()) << problem->text().toStdString();
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    // The name field was left alone, so the container has the name derived from the image:
    // alpine:3.20 becomes alpine-3.20.
    const auto alpine = row(u"alpine-3.20"_s);
    EXPECT_EQ(alpine.portsText(), u"127.0.0.1:5300-5301:53-54/udp"_s);
}

TEST_F(RunImageSheetTest, ARefusedRunKeepsTheSheetWithEverythingTyped)
{
    for (const bool detach : {true, false}) {
        SCOPED_TRACE(detach ? "detached" : "in the foreground");
        QPointer<RunImageSheet> sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // Set up before the click, so that the end of the run can't be missed.
        QSignalSpy ended(sheet, &RunImageSheet::runEnded);
        // The demo has a container named web: the tool refuses the name.
        edit(sheet, u"name"_s)->setText(u"web"_s);
        // Detached is the sheet's starting state, so only the second pass has to touch the box.
        if (!detach)
            sheet->findChild<QCheckBox *>(u"detach"_s)->setChecked(false);
        buttonText(sheet, u"Add Env Var"_s)->click();
        // The variable gets a value but no name. The row must still be there after the refusal, so
        // the sheet may not drop unfinished rows.
        edit(sheet, u"envValue"_s)->setText(u"kept"_s);
        edit(sheet, u"extraArgs"_s)->setText(u"--restart unless-stopped"_s);
        sheet->findChild<QPushButton *>(u"run"_s)->click();
        // Waiting for the tool: shown while a detached run starts, hidden behind a foreground one.
        EXPECT_EQ(sheet->isVisible(), detach);
        // Off during the run, so a second click can't start another one.
        EXPECT_FALSE(sheet->findChild<QPushButton *>(u"run"_s)->isEnabled());
        // wait() looks for an emission from now on, so this relies on the run ending in the event
        // loop and not within the click.
        ASSERT_TRUE(ended.wait(10000));
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->findChild<QPushButton *>(u"run"_s)->isEnabled());
        EXPECT_EQ(edit(sheet, u"name"_s)->text(), u"web"_s);
        ASSERT_EQ(sheet->config().environment.size(), 1);
        EXPECT_EQ(sheet->config().environment.first().value, u"kept"_s);
        const QString status = label(sheet, u"runStatus"_s)->text();
        EXPECT_TRUE(status.contains(u"already exists"_s)) << status.toStdString();
        EXPECT_EQ(status, model.console().lastError());
        // No wish to start a container the run did not start.
        EXPECT_TRUE(
            model.console().lastOutput().endsWith(u"No container was set to start when Moorline starts."_s))
            << model.console().lastOutput().toStdString();
        // The extra arguments asked for a restart, which on a successful run puts the container on
        // the auto-start list. A refused run must leave that list empty.
        EXPECT_TRUE(model.settings().autoStartContainers().isEmpty());
        // Closes the sheet so that the next pass begins with a fresh one; Cancel asks nothing
        // although fields were filled in.
        sheet->findChild<QPushButton *>(u"cancel"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    }
}

TEST_F(RunImageSheetTest, TheNetworkPickerAttachesTheTickedNetworksInOrder)
{
    QPointer<RunImageSheet> sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto *networks = sheet->findChild<QListWidget *>(u"networks"_s);
    ASSERT_NE(networks, nullptr);
    ASSERT_EQ(networks->count(), 2);
    EXPECT_EQ(networks->item(0)->text(), u"default"_s);
    EXPECT_EQ(networks->item(1)->text(), u"backend"_s);
    EXPECT_TRUE(sheet->config().networks.isEmpty()); // none ticked: the tool's default
    // Ticked from the bottom up on purpose: backend first, then default. The configuration still
    // has them in the list's order, default before backend.
    networks->item(1)->setCheckState(Qt::Checked);
    networks->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(sheet->config().networks, (QStringList{u"default"_s, u"backend"_s}));
    const qsizetype before = logged();
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    ASSERT_GT(logged(), before);
    // The entry at the old log size is the run itself. The space after backend makes sure the name
    // ends there.
    EXPECT_TRUE(
        model.console().logEntries()[before].command.contains(u" --network default --network backend "_s))
        << model.console().logEntries()[before].command.toStdString();
}

TEST_F(RunImageSheetTest, VolumeRowsPickAFolderAndTellANamedVolume)
{
    QPointer<RunImageSheet> sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    buttonText(sheet, u"Add Volume"_s)->click();
    QLineEdit *host = edit(sheet, u"hostPath"_s);
    QLabel *note = label(sheet, u"namedVolumeNote"_s);
    ASSERT_TRUE(host && note);
    // A name without a path, such as pgdata, counts as a volume, while /srv/site and ~/site are
    // folders. The cases share one field, so the later ones also check that an earlier note
    // disappears.
    const struct {
        const char16_t *typed;
        const char16_t *note; // empty: no note
    } cases[] = {
        {u"pgdata", u"“pgdata” is a named volume, not a host folder; it exists already."},
        {u"scratch", u"“scratch” is a named volume, not a host folder; the tool creates it for the run."},
        {u"/srv/site", u""},
        {u"~/site", u""},
        {u"", u""},
    };
    for (const auto &c : cases) {
        host->setText(QString::fromUtf16(c.typed));
        // A hidden label may still hold its old text, so hidden is compared as empty.
        EXPECT_EQ(note->isHidden() ? QString() : note->text(), QString::fromUtf16(c.note));
    }

    // The folder dialog starts at the folder typed and puts the chosen one into the field.
    const QString site = home.path() + u"/site"_s;
    const QString chosen = site + u"/public"_s;
    // Creates site as well as public, so the dialog finds the folder it has to start in.
    ASSERT_TRUE(QDir().mkpath(chosen));
    host->setText(site);
    sheet->findChild<QPushButton *>(u"chooseFolder"_s)->click();
    auto *dialog = sheet->findChild<QFileDialog *>(u"folderChooser"_s);
    ASSERT_NE(dialog, nullptr);
    // Compares canonical paths because the temporary folder may be reached through a symbolic
    // link, which would make equal folders look different.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(site).canonicalPath());
    dialog->selectFile(chosen);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base class still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(host->text(), chosen);
    EXPECT_EQ(sheet->config().volumes.first().hostPath, chosen);
    EXPECT_TRUE(note->isHidden());
    sheet->findChild<QPushButton *>(u"cancel"_s)->click();
}

TEST_F(RunImageSheetTest, EscapeAsksBeforeThrowingChangesAway)
{
    // Nothing changed: Escape closes at once.
    QPointer<RunImageSheet> sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing deletes the sheet a little later, through the event loop; the null pointer shows
    // that it has gone and no question held it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));

    sheet = openSheet();
    edit(sheet, u"command"_s)->setText(u"sleep 60"_s);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QPointer<ConfirmationSheet> ask = sheet->discardConfirmation();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isVisible());
    // Escape in the question keeps the sheet and what it holds.
    QTest::keyClick(ask, Qt::Key_Escape);
    // The first Escape opened the question and the second answers it with no, so only the question
    // may disappear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask.isNull(); }, 5000));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->config().command, u"sleep 60"_s);
    // Typed back to how it was: nothing to lose, nothing asked.
    edit(sheet, u"command"_s)->clear();
    // Changes are judged by comparing with the starting values, not by whether something was ever
    // typed: "sleep 60" and then empty again counts as unchanged.
    EXPECT_FALSE(sheet->hasChanges());
    // Makes the sheet differ once more, so that the next Escape has something to ask about.
    edit(sheet, u"command"_s)->setText(u"sleep 60"_s);

    QTest::keyClick(sheet, Qt::Key_Escape);
    ask = sheet->discardConfirmation();
    ASSERT_NE(ask, nullptr);
    // Confirming closes the sheet itself and not just the question.
    ask->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));

    // Cancel throws the changes away without a question.
    sheet = openSheet();
    edit(sheet, u"command"_s)->setText(u"sleep 60"_s);
    sheet->findChild<QPushButton *>(u"cancel"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
}

TEST_F(RunImageSheetTest, ARestartOptionAmongTheExtraArgumentsIsSaid)
{
    const QString leftOut = u" was left out: the container tool has no restart policies."_s;
    const struct {
        const char16_t *name;
        const char16_t *extra;
        QString note;
        // The whole list expected after the case, not only what the case adds. The sheets share
        // one settings object, so keeper is still there after the second run, which adds nothing.
        QSet<QString> autoStart;
    } cases[] = {
        {u"keeper",
         u"--restart unless-stopped --rm",
         u"--restart unless-stopped"_s + leftOut +
             u" keeper starts when Moorline starts instead (Auto-start on the Containers tab)."_s,
         {u"keeper"_s}},
        {u"again",
         u"--restart=on-failure:3",
         u"--restart on-failure:3"_s + leftOut + u" Nothing starts the container again when it fails."_s,
         {u"keeper"_s}},
    };
    // The first case gives the option and its value as two words, the second joins them with an
    // equals sign. The note writes both with a space, and --rm in the first case isn't mentioned
    // in it.
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.extra).toStdString());
        QPointer<RunImageSheet> sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        edit(sheet, u"name"_s)->setText(QString::fromUtf16(c.name));
        edit(sheet, u"extraArgs"_s)->setText(QString::fromUtf16(c.extra));
        const qsizetype before = logged();
        sheet->findChild<QPushButton *>(u"run"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
        // The sheet can be gone before the run's last steps are done, and the console, log and
        // settings are complete only after those.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.runImageArea().isRunningImage(); }, 10000));
        // The plain word on the run, then the note; the log keeps what the tool printed, then the note.
        EXPECT_EQ(model.console().lastOutput(), u"Started "_s + QString::fromUtf16(c.name) + u'\n' + c.note);
        ASSERT_GT(logged(), before);
        const LogEntry run = model.console().logEntries()[before];
        EXPECT_FALSE(run.command.contains(u"--restart"_s)) << run.command.toStdString();
        // The log has the tool's own output, which is the container's name, then an empty line and
        // the note; the console text above says "Started" and has no empty line.
        EXPECT_EQ(run.output, QString::fromUtf16(c.name) + u"\n\n"_s + c.note);
        EXPECT_EQ(model.settings().autoStartContainers(), c.autoStart);
    }
}

} // namespace

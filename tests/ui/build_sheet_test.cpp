// The build sheet on the Images tab against the stand-in tool: a build that succeeds and offers
// Run…, a failing step and a syntax error marked, bad input refused before anything runs, and a
// build that outlives its sheet and is cancelled from the reopened one.
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/build/BuildForm.h"
#include "ui/build/BuildSheet.h"
#include "ui/build/BuildStepsView.h"
#include "ui/build/KeyValueTable.h"
#include "ui/build/SecretsTable.h"
#include "ui/images/ImagesView.h"
#include "ui/run/RunImageSheet.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class BuildSheetTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"0"_s);
    }
    void TearDown() override
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !builds.isBuilding(); }, 30000));
        ModelOverDemoState::TearDown();
    }

    QString context(const QString &name, const QByteArray &dockerfile, const QString &file = u"Dockerfile"_s)
    {
        const QString dir = home.path() + u'/' + name;
        QDir().mkpath(dir);
        QFile f(dir + u'/' + file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dockerfile);
        return dir;
    }
    BuildSheet *openSheet()
    {
        view.findChild<QPushButton *>(u"build"_s)->click();
        EXPECT_TRUE(view.buildSheet());
        return view.buildSheet();
    }
    QPushButton *button(BuildSheet *sheet, const QString &name)
    {
        return sheet->findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
    }
    bool built()
    {
        return QTest::qWaitFor([&] { return !builds.isBuilding(); }, 30000);
    }
    QStringList buildCommands()
    {
        QStringList commands;
        for (const LogEntry &entry : model.console().logEntries()) {
            if (entry.command.startsWith(u"container build"_s))
                commands.append(entry.command);
        }
        return commands;
    }

    ImagesView view{&model};
    BuildArea &builds = model.buildArea();
};

TEST_F(BuildSheetTest, ASucceedingBuildShowsItsStepsAndOffersRun)
{
    BuildSheet *sheet = openSheet();
    BuildForm *form = sheet->form();
    form->setContextFolder(context(u"web"_s, "ARG BASE=alpine:3.20\nFROM ${BASE} AS build\n"
                                             "ARG GREETING=hello\nRUN echo $GREETING\n"
                                             "FROM build AS final\nCMD [\"/app\"]\n"));
    ASSERT_EQ(form->argumentsTable()->table()->rowCount(), 2);
    EXPECT_EQ(form->argumentsTable()->key(1), u"GREETING"_s);
    EXPECT_EQ(form->argumentsTable()->value(1), u"hello"_s);
    ASSERT_EQ(form->targetList()->count(), 3);
    EXPECT_EQ(form->targetList()->itemData(2).toString(), u"final"_s);

    form->tagsField()->setText(u"web, registry.example.com/web:1"_s);
    EXPECT_TRUE(form->tagNote()->text().contains(u"web:latest, registry.example.com/web:1"_s));
    EXPECT_TRUE(form->tagNote()->text().contains(u"cannot be pushed"_s));
    form->tagsField()->setText(u"registry.example.com/web:1, web"_s);
    form->argumentsTable()->table()->item(1, 1)->setText(u"built by the sheet"_s);
    form->targetList()->setCurrentIndex(2);

    button(sheet, u"build"_s)->click();
    ASSERT_TRUE(built());
    ASSERT_EQ(builds.outcome(), BuildOutcome::Succeeded) << builds.rawLog().toStdString();
    const QStringList commands = buildCommands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_TRUE(commands.first().contains(u"--build-arg 'GREETING=built by the sheet' --target final"_s))
        << commands.first().toStdString();
    EXPECT_FALSE(commands.first().contains(u"BASE="_s)) << "a default left alone is not sent";
    EXPECT_FALSE(commands.first().contains(u"--file"_s)) << "the tool finds the Dockerfile itself";

    ASSERT_TRUE(sheet->showsSteps());
    QTreeWidget *steps = sheet->stepsView()->steps();
    QTreeWidgetItem *run = nullptr;
    for (int i = 0; i < steps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = steps->topLevelItem(i);
        EXPECT_TRUE(item->text(2) == u"done"_s || item->text(2) == u"cached"_s)
            << item->text(1).toStdString();
        if (item->text(1).contains(u"RUN echo"_s))
            run = item;
    }
    ASSERT_TRUE(run);
    ASSERT_EQ(run->childCount(), 1);
    EXPECT_EQ(run->child(0)->text(1), u"built by the sheet"_s);
    EXPECT_TRUE(sheet->stepsView()->rawLog()->toPlainText().contains(u"exporting to oci image format"_s));
    EXPECT_TRUE(sheet->stepsView()->errorLine()->isHidden());

    QPushButton *runButton = button(sheet, u"run"_s);
    ASSERT_TRUE(runButton->isVisibleTo(sheet));
    runButton->click();
    ASSERT_TRUE(view.runSheet());
    EXPECT_EQ(view.runSheet()->imageReference(), u"registry.example.com/web:1"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.buildSheet(); }, 5000));
}

TEST_F(BuildSheetTest, AFailedStepIsOpenedAndASyntaxErrorPointsAtItsLine)
{
    BuildSheet *sheet = openSheet();
    sheet->form()->setContextFolder(
        context(u"fails"_s, "FROM alpine:3.20\nRUN echo before\nRUN echo last words && exit 3\n"));
    button(sheet, u"build"_s)->click();
    ASSERT_TRUE(built());
    ASSERT_EQ(builds.outcome(), BuildOutcome::Failed);
    QTreeWidgetItem *failed = sheet->stepsView()->steps()->currentItem();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->text(1).contains(u"exit 3"_s)) << failed->text(1).toStdString();
    EXPECT_EQ(failed->text(2), u"error"_s);
    EXPECT_TRUE(failed->isExpanded());
    EXPECT_FALSE(button(sheet, u"run"_s)->isVisibleTo(sheet));
    QLabel *error = sheet->stepsView()->errorLine();
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), builds.progress().errorLine());

    button(sheet, u"newBuild"_s)->click();
    EXPECT_FALSE(sheet->showsSteps());
    sheet->form()->setContextFolder(context(u"syntax"_s, "FROM alpine:3.20\nRUN echo ok\nFORM x\n"));
    button(sheet, u"build"_s)->click();
    ASSERT_TRUE(built());
    ASSERT_EQ(builds.outcome(), BuildOutcome::Failed) << builds.rawLog().toStdString();
    EXPECT_TRUE(error->text().contains(u"Dockerfile line 3: FORM x"_s)) << error->text().toStdString();
}

TEST_F(BuildSheetTest, BadInputIsRefusedBeforeAnythingRuns)
{
    const QString good = context(u"good"_s, "FROM alpine:3.20\n");
    const QString other = context(u"other"_s, "FROM alpine:3.20\n", u"Containerfile"_s);
    const QList<std::pair<std::function<void(BuildForm *)>, QString>> cases{
        {[](BuildForm *) {}, u"Choose the context folder."_s},
        {[&](BuildForm *f) { f->setContextFolder(home.path() + u"/nowhere"_s); }, u"does not exist"_s},
        {[&](BuildForm *f) { f->setContextFolder(context(u"empty"_s, {}, u"notes.txt"_s)); },
         u"no Dockerfile or Containerfile"_s},
        {[&](BuildForm *f) { f->setContextFolder(context(u"big"_s, QByteArray(16384, '#'))); }, u"16 KiB"_s},
        {[&](BuildForm *f) {
             f->setContextFolder(good);
             f->tagsField()->setText(u"Web App"_s);
         },
         u"\u201cWeb\u201d is not a valid tag"_s},
        {[&](BuildForm *f) {
             f->setContextFolder(good);
             f->secretsTable()->addRow(u"token=x"_s, false, u"HOME"_s);
         },
         u"cannot contain"_s},
    };
    for (const auto &[fill, refusal] : cases) {
        BuildSheet *sheet = openSheet();
        fill(sheet->form());
        button(sheet, u"build"_s)->click();
        EXPECT_FALSE(sheet->problemLine()->isHidden());
        EXPECT_TRUE(sheet->problemLine()->text().contains(refusal))
            << sheet->problemLine()->text().toStdString();
        EXPECT_FALSE(sheet->showsSteps());
        sheet->done(QDialog::Rejected); // past the question about the changed options
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.buildSheet(); }, 5000));
    }
    EXPECT_EQ(buildCommands(), QStringList()) << "nothing ran";

    BuildSheet *sheet = openSheet();
    sheet->form()->setContextFolder(other);
    EXPECT_TRUE(sheet->form()->dockerfilePath().endsWith(u"/other/Containerfile"_s));
    button(sheet, u"build"_s)->click();
    ASSERT_TRUE(built());
    EXPECT_EQ(builds.outcome(), BuildOutcome::Succeeded) << builds.rawLog().toStdString();
}

TEST_F(BuildSheetTest, ABuildOutlivesItsSheetAndIsCancelledFromTheReopenedOne)
{
    sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"400"_s);
    BuildSheet *sheet = openSheet();
    sheet->form()->setContextFolder(
        context(u"slow"_s, "FROM alpine:3.20\nRUN echo a\nRUN echo b\nRUN echo c\nRUN echo d\n"));
    button(sheet, u"build"_s)->click();
    ASSERT_TRUE(builds.isBuilding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return builds.progress().steps().size() >= 3; }, 30000));
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.buildSheet(); }, 5000));
    EXPECT_TRUE(builds.isBuilding()) << "closing the sheet does not stop the build";

    sheet = openSheet();
    ASSERT_TRUE(sheet->showsSteps());
    EXPECT_GE(sheet->stepsView()->steps()->topLevelItemCount(), 3);
    EXPECT_EQ(sheet->stepsView()->rawLog()->toPlainText(), builds.rawLog());
    QPushButton *cancel = button(sheet, u"cancelBuild"_s);
    ASSERT_TRUE(cancel->isVisibleTo(sheet));
    cancel->click();
    ASSERT_TRUE(built());
    EXPECT_EQ(builds.outcome(), BuildOutcome::Cancelled) << builds.rawLog().toStdString();
    EXPECT_EQ(sheet->stepsView()->errorLine()->text(), u"The build was cancelled."_s);
    EXPECT_FALSE(cancel->isVisibleTo(sheet));
    EXPECT_TRUE(button(sheet, u"newBuild"_s)->isVisibleTo(sheet));
}

// Escape, Close and the window's close ask before changed options go; unchanged, the sheet closes
// at once (closing while a build runs only hides it: see the test above).
TEST_F(BuildSheetTest, ChangedOptionsAreThrownAwayOnlyAfterTheQuestion)
{
    const std::pair<const char *, std::function<void(BuildSheet *)>> closings[] = {
        {"Escape", [](BuildSheet *sheet) { QTest::keyClick(sheet->form()->tagsField(), Qt::Key_Escape); }},
        {"Close", [this](BuildSheet *sheet) { button(sheet, u"close"_s)->click(); }},
        {"window close", [](BuildSheet *sheet) { sheet->close(); }},
    };
    for (const auto &[how, close] : closings) {
        SCOPED_TRACE(how);
        QPointer<BuildSheet> sheet = openSheet();
        close(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000)) << "unchanged, it closes at once";

        sheet = openSheet();
        QTest::keyClicks(sheet->form()->tagsField(), u"web"_s);
        close(sheet);
        QPointer<ConfirmationSheet> question = sheet->discardConfirmation();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        QTest::keyClick(question, Qt::Key_Escape); // Cancel keeps what was typed
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 5000));
        EXPECT_EQ(sheet->form()->tagsField()->text(), u"web"_s);
        close(sheet);
        ASSERT_NE(sheet->discardConfirmation(), nullptr);
        sheet->discardConfirmation()->confirmButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
    }
    EXPECT_TRUE(buildCommands().isEmpty());
}

// A folder dropped on the main window opens the Build… sheet with it as the context, when it
// holds a Dockerfile or Containerfile; an open sheet takes the folder and keeps its other options.
TEST_F(BuildSheetTest, AFolderDroppedOnTheWindowOpensTheSheet)
{
    MainWindow window(ViewModelServices{runner, clock, Endpoints{}, platform});
    window.show();
    auto *images = window.content()->page<ImagesView>();
    ASSERT_NE(images, nullptr);
    const auto drop = [&](const QString &folder) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        return dropped.isAccepted();
    };
    const QString empty = home.path() + u"/empty"_s;
    QDir().mkpath(empty);
    EXPECT_FALSE(drop(empty));
    EXPECT_FALSE(drop(context(u"plain"_s, "not a build", u"notes.txt"_s)));
    EXPECT_FALSE(images->buildSheet());

    const QString web = context(u"web"_s, "FROM alpine:3.20\n");
    ASSERT_TRUE(drop(web));
    ASSERT_TRUE(images->buildSheet());
    BuildSheet *sheet = images->buildSheet();
    EXPECT_EQ(window.content()->tabs()->currentIndex(), window.content()->pageIndex<ImagesView>());
    EXPECT_EQ(sheet->form()->request().contextFolder, web);
    EXPECT_EQ(sheet->form()->dockerfilePath(), web + u"/Dockerfile"_s);

    sheet->form()->tagsField()->setText(u"api"_s);
    const QString api = context(u"api"_s, "FROM alpine:3.20\n", u"Containerfile"_s);
    ASSERT_TRUE(drop(api));
    EXPECT_EQ(images->buildSheet(), sheet);
    EXPECT_EQ(sheet->form()->request().contextFolder, api);
    EXPECT_EQ(sheet->form()->dockerfilePath(), api + u"/Containerfile"_s);
    EXPECT_EQ(sheet->form()->request().tags, QStringList{u"api"_s});
    sheet->done(QDialog::Rejected);
    // The window's first load ends before the window goes.
    EXPECT_TRUE(test::waitUntilQuiet([&] {
        return window.model()->toolActivity().activeRuns() == 0 && !window.model()->isLoading();
    }));
}

} // namespace

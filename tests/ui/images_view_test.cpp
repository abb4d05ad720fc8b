// The Images tab and its run sheet, against the stand-in tool holding the demo state.
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/images/ImagesView.h"
#include "ui/images/PullProgress.h"
#include "ui/run/RunImageSheet.h"
#include "ui/widgets/ResourceTable.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class ImagesViewTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        await(model.imageArea().refreshImages(ReloadRecording::Silent));
        ASSERT_FALSE(model.imageArea().images().isEmpty());
    }

    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    // Selects the image with this reference.
    ImageListItem select(const QString &reference)
    {
        for (const ImageListItem &image : model.imageArea().images())
            if (image.reference == reference) {
                view.table()->selectId(image.id);
                return image;
            }
        ADD_FAILURE() << "no image " << reference.toStdString();
        return {};
    }
    // The commands recorded in the log since `from` entries.
    QStringList loggedSince(qsizetype from)
    {
        QStringList commands;
        const QList<LogEntry> log = model.console().logEntries();
        for (qsizetype i = from; i < log.size(); ++i)
            commands.append(log[i].command);
        return commands;
    }

    ImagesView view{&model};
};

TEST_F(ImagesViewTest, TheDigestColumnShowsTheId)
{
    const ImageListItem alpine = select(u"docker.io/library/alpine:3.20"_s);
    const int row = view.rows()->rowOf(alpine.id);
    EXPECT_EQ(view.rows()->index(row, ImagesTableModel::DigestColumn).data().toString(), alpine.id);
}

TEST_F(ImagesViewTest, DeletingAnImageInUseIsRefusedWithoutRunningAnything)
{
    const ImageListItem nginx =
        select(u"docker.io/library/nginx:latest"_s); // the demo's web container uses it
    button(u"delete"_s)->click();
    QTest::qWait(50);
    EXPECT_FALSE(model.console().lastError().isEmpty());
    // The image is still there, and still selected.
    test::await(model.imageArea().refreshImages(ReloadRecording::Silent));
    EXPECT_NE(view.rows()->rowOf(nginx.id), -1);
    ASSERT_TRUE(view.selected().has_value());
    EXPECT_EQ(view.selected()->reference, nginx.reference);
}

TEST_F(ImagesViewTest, SuggestedNames)
{
    const struct {
        const char16_t *reference;
        const char16_t *name;
    } cases[] = {
        {u"registry/team/web:1.2", u"web-1.2"},
        {u"docker.io/library/alpine:3.20", u"alpine-3.20"},
        {u"nginx", u"nginx"},
        {u"localhost:5000/app", u"app"},
        {u"//", u"//"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunImageSheet::suggestedName(QString::fromUtf16(c.reference)), QString::fromUtf16(c.name));
}

TEST_F(ImagesViewTest, RunSheetRunsWhatItHoldsAndClosesOnceTheRunStarted)
{
    select(u"docker.io/library/alpine:3.20"_s);
    button(u"run"_s)->click();
    RunImageSheet *sheet = view.runSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLineEdit *>(u"name"_s)->text(), u"alpine-3.20"_s);
    sheet->findChild<QLineEdit *>(u"name"_s)->setText(u"  tiny \n"_s);
    sheet->findChild<QLineEdit *>(u"command"_s)->setText(u"sleep 60"_s);
    // Two environment rows, the first removed again.
    const QList<QPushButton *> buttons = sheet->findChildren<QPushButton *>();
    QPushButton *addEnv = nullptr;
    for (QPushButton *b : buttons)
        if (b->text() == u"Add Env Var"_s)
            addEnv = b;
    ASSERT_NE(addEnv, nullptr);
    addEnv->click();
    addEnv->click();
    ASSERT_EQ(sheet->config().environment.size(), 2);
    const QUuid kept = sheet->config().environment[1].id;
    QPushButton *firstRemove = nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->text() == u"Remove"_s && !firstRemove)
            firstRemove = b;
    firstRemove->click();
    ASSERT_EQ(sheet->config().environment.size(), 1);
    EXPECT_EQ(sheet->config().environment[0].id, kept);

    const qsizetype logBefore = model.console().logEntries().size();
    QPointer<RunImageSheet> running = sheet;
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    // Open, saying so, until the tool has answered.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel *>(u"runStatus"_s)->text(), u"Starting the container…"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString &command : loggedSince(logBefore))
                if (command.startsWith(u"container run"_s))
                    return true;
            return false;
        },
        10000));
    EXPECT_TRUE(model.console().lastCommand().contains(u"--name tiny"_s))
        << model.console().lastCommand().toStdString();
    // The run's last steps finish before the test ends.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !model.runImageArea().isRunningImage() && model.toolActivity().activeRuns() == 0; },
        10000));
    // The tool printed only the name it was given: a plain word says what happened.
    EXPECT_EQ(model.console().lastOutput(), u"Started tiny"_s);
}

TEST_F(ImagesViewTest, ANewRowComesIntoViewWithTheFocusInItsFirstField)
{
    view.resize(1180, 900); // tall enough for the whole form: sheets are no taller than their window
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    select(u"docker.io/library/alpine:3.20"_s);
    button(u"run"_s)->click();
    RunImageSheet *sheet = view.runSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *scroll = sheet->findChild<QScrollArea *>();
    const auto addButton = [&](const QString &text) -> QPushButton * {
        for (QPushButton *b : sheet->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    // The whole form shows at first; enough rows that the later ones start below what shows.
    EXPECT_LE(scroll->widget()->sizeHint().height(), scroll->viewport()->height());
    QStringList adds;
    for (const QString &add : {u"Add Port"_s, u"Add Volume"_s, u"Add Env Var"_s})
        adds += QStringList(6, add);
    for (const QString &add : std::as_const(adds)) {
        SCOPED_TRACE(add.toStdString());
        ASSERT_NE(addButton(add), nullptr);
        addButton(add)->click();
        auto *field = qobject_cast<QLineEdit *>(sheet->focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->text().isEmpty());
        // Once the form is laid out with the new row.
        const auto inView = [&] {
            const QRect at(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
            return scroll->viewport()->rect().contains(at);
        };
        EXPECT_TRUE(QTest::qWaitFor(inView, 5000)) << field->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    }
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    sheet->reject();
}

TEST_F(ImagesViewTest, OverrideWithoutAProbedScriptLeavesThePathEmpty)
{
    select(u"docker.io/library/alpine:3.20"_s);
    button(u"run"_s)->click();
    RunImageSheet *sheet = view.runSheet();
    ASSERT_NE(sheet, nullptr);
    QSignalSpy prepared(sheet, &RunImageSheet::entrypointScriptPrepared);
    sheet->findChild<QCheckBox *>(u"overrideEntrypoint"_s)->setChecked(true);
    ASSERT_TRUE(prepared.wait(10000));
    EXPECT_TRUE(sheet->config().overrideEntrypoint);
    EXPECT_TRUE(sheet->config().customEntrypointPath.isEmpty());
}

TEST_F(ImagesViewTest, RunSheetTakesWholeCpusAndStaysOpenForMemoryWithoutAUnit)
{
    select(u"docker.io/library/alpine:3.20"_s);
    button(u"run"_s)->click();
    RunImageSheet *sheet = view.runSheet();
    ASSERT_NE(sheet, nullptr);
    auto *cpus = sheet->findChild<QSpinBox *>(u"cpus"_s);
    ASSERT_NE(cpus, nullptr);
    EXPECT_EQ(cpus->text(), u"Default"_s); // the tool's own default
    EXPECT_EQ(sheet->config().cpus, QString());
    cpus->setValue(2);
    EXPECT_EQ(sheet->config().cpus, u"2"_s);

    auto *memory = sheet->findChild<QLineEdit *>(u"memory"_s);
    auto *problem = sheet->findChild<QLabel *>(u"memoryProblem"_s);
    ASSERT_TRUE(memory && problem);
    EXPECT_TRUE(problem->isHidden());
    memory->setText(u"512"_s);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(u"has no unit"_s)) << problem->text().toStdString();

    const qsizetype logBefore = model.console().logEntries().size();
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    EXPECT_TRUE(sheet->isVisible()); // what was typed stays
    EXPECT_FALSE(model.runImageArea().isRunningImage());
    EXPECT_EQ(model.console().logEntries().size(), logBefore);

    memory->setText(u"512m"_s);
    EXPECT_TRUE(problem->isHidden());
    QPointer<RunImageSheet> running = sheet;
    sheet->findChild<QPushButton *>(u"run"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.runImageArea().isRunningImage(); }, 10000));
    const QStringList commands = loggedSince(logBefore);
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_TRUE(commands.first().startsWith(u"container run -d --name alpine-3.20 --cpus 2 --memory 512m "_s))
        << commands.first().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.toolActivity().activeRuns() == 0; }, 10000));
}

TEST_F(ImagesViewTest, ScriptPreparedTwiceThenCancelledIsSweptOnceNothingMountsIt)
{
    select(u"docker.io/library/php:8.3-apache"_s);
    button(u"run"_s)->click();
    QPointer<RunImageSheet> sheet = view.runSheet();
    ASSERT_NE(sheet, nullptr);
    QSignalSpy prepared(sheet, &RunImageSheet::entrypointScriptPrepared);
    auto *override = sheet->findChild<QCheckBox *>(u"overrideEntrypoint"_s);
    override->setChecked(true);
    ASSERT_TRUE(prepared.wait(10000));
    const QString script = sheet->config().customEntrypointPath;
    ASSERT_TRUE(script.endsWith(u"/entrypoint_docker.io_library_php_8.3-apache.sh"_s))
        << script.toStdString();
    override->setChecked(false);
    override->setChecked(true);
    ASSERT_TRUE(prepared.count() == 2 || prepared.wait(10000));
    const EntrypointScriptGuard &guard = model.entrypointScripts().entrypointScriptGuard();
    EXPECT_TRUE(guard.isProtected(script)); // kept for the sheet while it is open

    sheet->findChild<QPushButton *>(u"cancel"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    EXPECT_FALSE(guard.isProtected(script));
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_FALSE(QFile::exists(script));
}

} // namespace

// "Pull…" takes a reference, starts its pull and closes; the tab's bar shows the tool's
// percentage when its progress line gives one; the sheet refuses a second pull of that image
// while the first runs.
TEST_F(ImagesViewTest, PullSheetStartsThePullAndTheBarShowsThePercentage)
{
    auto *progress = view.findChild<PullProgress *>(u"pullProgress"_s);
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisibleTo(&view));
    struct Seen {
        QString status;
        int maximum;
        int value;
    };
    QList<Seen> seen;
    QObject::connect(&model.imageArea(), &ImagesArea::pullStatusTextChanged, &view, [&] {
        seen.append({progress->statusLine()->text(), progress->bar()->maximum(), progress->bar()->value()});
    });

    button(u"pull"_s)->click();
    QPointer<PullImageSheet> sheet = view.pullSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->pullButton()->isEnabled()); // nothing typed
    sheet->referenceField()->setText(u" postgres:16 "_s);
    ASSERT_TRUE(sheet->pullButton()->isEnabled());
    sheet->pullButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)); // closed at once
    EXPECT_TRUE(progress->isVisibleTo(&view));

    button(u"pull"_s)->click();
    sheet = view.pullSheet();
    ASSERT_TRUE(sheet);
    sheet->referenceField()->setText(u"docker.io/library/postgres:16"_s);
    EXPECT_FALSE(sheet->pullButton()->isEnabled());
    EXPECT_EQ(sheet->noteLine()->text(), u"docker.io/library/postgres:16 is being pulled."_s);
    sheet->referenceField()->setText(u"redis:7"_s);
    EXPECT_TRUE(sheet->pullButton()->isEnabled());
    sheet->referenceField()->setText(u"postgres:16"_s);
    EXPECT_FALSE(sheet->pullButton()->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.imageArea().isPullingImage(); }, 10000));
    EXPECT_TRUE(sheet->pullButton()->isEnabled());
    EXPECT_FALSE(progress->isVisibleTo(&view));
    sheet->reject();
    EXPECT_EQ(model.console().lastCommand(), u"container image pull postgres:16"_s);
    EXPECT_EQ(model.console().lastError(), QString());

    // Every line showed the bar as its percentage says: a value, or busy without one.
    bool determinate = false;
    for (const Seen &s : seen) {
        if (s.status.isEmpty())
            continue;
        const std::optional<int> percent = progressPercent(s.status);
        EXPECT_EQ(s.maximum, percent ? 100 : 0) << s.status.toStdString();
        if (percent) {
            EXPECT_EQ(s.value, *percent) << s.status.toStdString();
            determinate = true;
        }
    }
    EXPECT_TRUE(determinate);
}

// The Command tab against the stand-in tool holding the demo state.
#include "cli/ContainerCLI.h"
#include "cli/ToolActivity.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "ui/run/CommandView.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;
using test::simToolPath;

namespace {

const QString missingRunCommand = u"No run command detected. Example: run -d --name myapp image:tag"_s;

class CommandViewTest : public test::ModelOverDemoState {
  protected:
    // Turns the override on and waits for the script it prepares.
    void turnOverrideOn(CommandView &view)
    {
        QSignalSpy prepared(&view, &CommandView::entrypointPrepared);
        view.overrideBox()->setChecked(true);
        ASSERT_TRUE(prepared.count() > 0 || prepared.wait(10000));
    }
    // Where the container mounts its entrypoint script from.
    QString mountedScript(const QString &container)
    {
        const CLIResult result = await(runner->run({u"inspect"_s, container}));
        static const QRegularExpression script(u"[^\"]*/entrypoint_[^\"]*\\.sh"_s);
        return script.match(result.stdout).captured();
    }
};

TEST_F(CommandViewTest, OverrideWithoutARunCommandOnlyShowsTheMessage)
{
    const struct {
        const char *what;
        QString text;
        bool override;
        QString error;
    } cases[] = {
        {"empty, no override", u""_s, false, u""_s},
        {"empty, override", u""_s, true, missingRunCommand},
        {"a start command, override", u"container start web"_s, true, missingRunCommand},
    };
    for (const auto &c : cases) {
        CommandView view(&model);
        model.console().show({.shownError = QString()});
        view.argumentsField()->setPlainText(c.text);
        {
            const QSignalBlocker noPreparation(view.overrideBox());
            view.overrideBox()->setChecked(c.override);
        }
        QSignalSpy finished(&view, &CommandView::runFinished);
        view.runButton()->click();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000)) << c.what;
        EXPECT_EQ(model.console().lastError(), c.error) << c.what;
        EXPECT_TRUE(model.console().logEntries().isEmpty()) << c.what; // nothing ran
        EXPECT_TRUE(view.runButton()->isEnabled());
    }

    // Turning the check box on with no run command says the same.
    CommandView view(&model);
    view.argumentsField()->setPlainText(u"container start web"_s);
    model.console().show({.shownError = QString()});
    turnOverrideOn(view);
    EXPECT_EQ(model.console().lastError(), missingRunCommand);
    EXPECT_TRUE(view.customEntrypointPath().isEmpty());
}

TEST_F(CommandViewTest, TheScriptIsPreparedForTheImageTheCommandRuns)
{
    CommandView view(&model);
    view.argumentsField()->setPlainText(u"docker run -d --name first php:8.3-apache"_s);
    turnOverrideOn(view);
    const QString phpScript = view.customEntrypointPath();
    EXPECT_TRUE(phpScript.endsWith(u"entrypoint_php_8.3-apache.sh"_s)) << phpScript.toStdString();
    EXPECT_TRUE(QFileInfo::exists(phpScript));
    EXPECT_EQ(view.lastEntrypointImageRef(), u"php:8.3-apache"_s);

    // Another image: its own script, prepared at the press of Run.
    view.argumentsField()->setPlainText(u"docker run -d --name second nginx:latest"_s);
    await(view.run());
    EXPECT_EQ(view.lastEntrypointImageRef(), u"nginx:latest"_s);
    EXPECT_TRUE(mountedScript(u"second"_s).endsWith(u"entrypoint_nginx_latest.sh"_s))
        << mountedScript(u"second"_s).toStdString();

    // An image without a script of its own gets the pass-through script, not another image's.
    view.argumentsField()->setPlainText(u"docker run -d --name third httpd:2.4"_s);
    await(view.run());
    EXPECT_TRUE(mountedScript(u"third"_s).endsWith(u"entrypoint_httpd_2.4.sh"_s))
        << mountedScript(u"third"_s).toStdString();

    // Off forgets the script; on again prepares it anew.
    view.argumentsField()->setPlainText(u"docker run -d --name fourth php:8.3-apache"_s);
    view.overrideBox()->setChecked(false);
    EXPECT_TRUE(view.customEntrypointPath().isEmpty());
    EXPECT_TRUE(view.lastEntrypointImageRef().isEmpty());
    turnOverrideOn(view);
    EXPECT_EQ(view.customEntrypointPath(), phpScript);
}

TEST_F(CommandViewTest, EachRunProtectsTheScriptItReusesAndGivesItBack)
{
    CommandView view(&model);
    view.argumentsField()->setPlainText(u"docker run -d --name first php:8.3-apache"_s);
    turnOverrideOn(view);
    const QString script = view.customEntrypointPath();
    ASSERT_FALSE(script.isEmpty());
    const EntrypointScriptGuard &guard = model.entrypointScripts().entrypointScriptGuard();
    QList<bool> protectedWhileRunning;
    QObject::connect(&model.toolActivity(), &ToolActivity::oldestCommandChanged, &view, [&] {
        const QString command = model.toolActivity().oldestCommand();
        if (command.startsWith(u"container run -d --name"_s) && command.contains(script))
            protectedWhileRunning.append(guard.isProtected(script));
    });
    await(view.run());
    view.argumentsField()->setPlainText(u"docker run -d --name second php:8.3-apache"_s);
    await(view.run()); // the same script, prepared once
    EXPECT_EQ(protectedWhileRunning, (QList<bool>{true, true}));
    EXPECT_EQ(mountedScript(u"second"_s).replace(u"\\/"_s, u"/"_s), script); // JSON writes "/" as "\/"
    EXPECT_FALSE(guard.isProtected(script));
}

TEST_F(CommandViewTest, ProgressRowShowsWhileTheCommandRunsWithItsLatestLine)
{
    CommandView view(&model);
    EXPECT_TRUE(view.progressRow()->isHidden());
    QList<std::pair<bool, QString>> seen;
    CommandImportArea *import = &model.commandImportArea();
    const auto note = [&] { seen.append({!view.progressRow()->isHidden(), view.progressLabel()->text()}); };
    QObject::connect(import, &CommandImportArea::commandStatusTextChanged, &view, note);

    view.argumentsField()->setPlainText(u"run -d --name progress alpine:3.20 sleep 100"_s);
    await(view.run());
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), std::make_pair(true, u"Running command..."_s));
    // The container's name is the last line the run printed.
    EXPECT_TRUE(seen.contains(std::make_pair(true, u"progress"_s)));
    EXPECT_TRUE(view.progressRow()->isHidden());
    EXPECT_EQ(model.console().lastCommand(), u"container run -d --name progress alpine:3.20 sleep 100"_s);
}

TEST_F(CommandViewTest, LinesTheToolCannotRunAreRefusedBeforeAnythingRuns)
{
    const struct {
        const char *what;
        QString text;
        QString command; // as the console names it
        QString error;
    } cases[] = {
        {"a docker command other than run", u"docker ps -a"_s, u"docker ps -a"_s,
         u"Only docker run commands can be imported, not \"docker ps\". Type the container command instead "
         u"(container --help lists them)."_s},
        {"docker container ls", u"docker container ls"_s, u"docker container ls"_s,
         u"Only docker run commands can be imported, not \"docker container ls\". Type the container command "
         u"instead (container --help lists them)."_s},
        {"options the tool does not have, all at once",
         u"docker run -d --privileged --hostname=web -itP --name 'my web' nginx:latest"_s,
         u"container run -d --privileged --hostname=web -itP --name 'my web' nginx:latest"_s,
         u"container run has no options --privileged, --hostname and -P. Remove them and press Run again."_s},
        {"one option", u"container exec --privileged web sh"_s, u"container exec --privileged web sh"_s,
         u"container exec has no option --privileged. Remove it and press Run again."_s},
    };
    CommandView view(&model);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype logged = model.console().logEntries().size();
        view.argumentsField()->setPlainText(c.text);
        await(view.run());
        EXPECT_EQ(model.console().lastCommand(), c.command);
        EXPECT_EQ(model.console().lastError(), c.error);
        EXPECT_EQ(model.console().logEntries().size(), logged); // nothing ran
        EXPECT_TRUE(view.openInTerminalButton()->isHidden());
    }
    EXPECT_NE(await(runner->run({u"inspect"_s, u"my web"_s})).exitCode, 0);
}

TEST_F(CommandViewTest, AnInteractiveLineOffersATerminalRunningIt)
{
    CommandView view(&model);
    EXPECT_TRUE(view.openInTerminalButton()->isHidden());
    const qsizetype logged = model.console().logEntries().size();
    view.argumentsField()->setPlainText(u"docker run --rm -it -v ~/work:/work alpine:3.20 sh"_s);
    await(view.run());
    EXPECT_EQ(model.console().lastCommand(), u"container run --rm -it -v '~/work:/work' alpine:3.20 sh"_s);
    EXPECT_TRUE(model.console().lastError().startsWith(u"This command needs a terminal"_s));
    EXPECT_EQ(model.console().logEntries().size(), logged); // the app did not run it
    ASSERT_FALSE(view.openInTerminalButton()->isHidden());

    // The terminal runs the tool itself with the arguments, "~" expanded: no shell reads them.
    view.openInTerminalButton()->click();
    const QString work = home.path() + u"/work:/work"_s;
    ASSERT_EQ(platform->terminalCommands.size(), 1);
    EXPECT_EQ(platform->terminalCommands.last(), (QStringList{simToolPath(), u"run"_s, u"--rm"_s, u"-it"_s,
                                                              u"-v"_s, work, u"alpine:3.20"_s, u"sh"_s}));
    EXPECT_EQ(model.console().lastOutput(), u"Opened a terminal running the command."_s);
    EXPECT_EQ(model.console().lastError(), QString());
    EXPECT_TRUE(view.openInTerminalButton()->isHidden());

    // Without a terminal the console gives the line to run in one.
    platform->terminalAvailable = false;
    view.argumentsField()->setPlainText(u"container exec -ti web sh"_s);
    await(view.run());
    ASSERT_FALSE(view.openInTerminalButton()->isHidden());
    view.openInTerminalButton()->click();
    EXPECT_EQ(model.console().lastError(),
              u"No terminal emulator could be started. Run this in a terminal:\n"_s + simToolPath() +
                  u" exec -ti web sh"_s);

    // Another command given withdraws the offer, and so does a changed line; a detached run
    // needs none.
    view.argumentsField()->setPlainText(u"run -it alpine:3.20 sh"_s);
    await(view.run());
    ASSERT_FALSE(view.openInTerminalButton()->isHidden());
    await(model.commandImportArea().runImportedCommand(u"docker ps"_s, false, QString()));
    EXPECT_TRUE(view.openInTerminalButton()->isHidden());
    await(view.run());
    ASSERT_FALSE(view.openInTerminalButton()->isHidden());
    view.argumentsField()->setPlainText(u"run -dit --name bg alpine:3.20 sh"_s);
    EXPECT_TRUE(view.openInTerminalButton()->isHidden());
    await(view.run());
    EXPECT_TRUE(view.openInTerminalButton()->isHidden());
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    EXPECT_EQ(model.console().lastCommand(), u"container run -dit --name bg alpine:3.20 sh"_s);
}

} // namespace

/*
 * Puts the live window through two tabs in turn and hands the whole window to `save` after each
 * state. On the Command tab each text goes into the arguments field and is run to its end before
 * its picture, so the outcome is on screen. For the Logs tab the code first makes its own entries,
 * a pull and an inspect, then finds their rows by command text and selects them.
 */
#include "CommandShots.h"

#include "state/window/ContainerViewModel.h"
#include "ui/run/CommandView.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/window/ContentView.h"
#include "ui/window/LogsView.h"
#include "ui/window/MainWindow.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The row of the newest log entry whose command starts so.
int newestRow(ContainerViewModel *model, const QString &start)
{
    const QList<LogEntry> log = model->console().logEntries();
    // Searched backwards, so that of two runs with the same text the later one wins. The log index
    // doubles as the table row, which holds while the table lists the log unfiltered and in log
    // order.
    for (qsizetype row = log.size() - 1; row >= 0; --row)
        if (log[row].command.startsWith(start))
            return int(row);
    // selectRow() ignores -1, so without a match the earlier selection stays.
    return -1;
}

} // namespace

void saveCommandAndLogShots(MainWindow &window, const std::function<void(QWidget *, const QString &)> &save)
{
    ContentView *content = window.content();
    ContainerViewModel *model = window.model();
    content->tabs()->setCurrentIndex(content->pageIndex<CommandView>());
    CommandView *command = content->page<CommandView>();
    const std::pair<QString, QString> lines[] = {
        {u"docker ps -a"_s, u"command-refused-docker"_s},
        {u"docker run -d --privileged --hostname web -P -p 8080:80 nginx:latest"_s,
         u"command-refused-options"_s},
        {u"docker run --rm -it -e 'GREETING=hello world' alpine:3.20 sh"_s, u"command-needs-terminal"_s},
    };
    for (const auto &[text, name] : lines) {
        command->argumentsField()->setPlainText(text);
        QCoro::waitFor(command->run());
        save(&window, name);
    }

    // Both runs are awaited before the rows are looked up, since the search reads the log as it
    // stands then.
    QCoro::waitFor(model->imageArea().pullImage(u"alpine:3.20"_s));
    QCoro::waitFor(model->console().runCommand({u"inspect"_s, u"ghost"_s}));
    content->tabs()->setCurrentIndex(content->pageIndex<LogsView>());
    LogsView *logs = content->page<LogsView>();
    logs->table()->view()->selectRow(newestRow(model, u"container image pull"_s));
    save(&window, u"logs-succeeded-run"_s);
    logs->table()->view()->selectRow(newestRow(model, u"container inspect ghost"_s));
    save(&window, u"logs-failed-run"_s);
}

} // namespace moorline

#include "cli/ToolCommand.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace moorline {

QString commandText(const QString &program, const QStringList &arguments)
{
    const QString name = QFileInfo(program).fileName();
    return arguments.isEmpty() ? name : name + u' ' + arguments.join(u' ');
}

QString toolCommandText(const QStringList &arguments)
{
    return commandText(u"container"_s, arguments);
}

QCoro::Task<CLIResult> runWithOptionIfKnown(std::shared_ptr<ToolRunner> runner, QStringList arguments,
                                            QStringList option)
{
    const QStringList withOption = arguments + option;
    CLIResult result = co_await runner->run(withOption);
    if (result.exitCode != usageErrorExitCode)
        co_return result;
    co_return co_await runner->run(arguments);
}

} // namespace moorline

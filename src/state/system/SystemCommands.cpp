#include "state/system/SystemCommands.h"

#include "cli/ToolCommand.h"
#include "state/containers/ContainersArea.h"
#include "state/window/Settings.h"
#include "json/JSONValue.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

QCoro::Task<CLIResult> runSystemStart(std::shared_ptr<ToolRunner> runner)
{
    const QStringList startArguments{u"system"_s, u"start"_s};
    const QStringList kernelInstallOption{u"--enable-kernel-install"_s};
    co_return co_await runWithOptionIfKnown(runner, startArguments, kernelInstallOption);
}

QCoro::Task<SystemStatusReading> runSystemStatus(std::shared_ptr<ToolRunner> runner)
{
    const QStringList statusArguments{u"system"_s, u"status"_s};
    const QStringList formatOption{u"--format"_s, u"json"_s};
    SystemStatusReading reading;
    reading.result = co_await runWithOptionIfKnown(runner, statusArguments, formatOption);
    reading.status = readSystemStatus(reading.result.stdout, reading.result.stderr);
    co_return reading;
}

QCoro::Task<QList<ContainerListItem>> readRunningContainers(std::shared_ptr<ToolRunner> runner)
{
    const QStringList listArguments{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s};
    const CLIResult result = co_await runner->run(listArguments);
    QList<ContainerListItem> running;
    if (result.exitCode != 0)
        co_return running;
    for (const JSONObject &object :
         parseJSONObjectArray(result.stdout.toUtf8()).value_or(QList<JSONObject>())) {
        const ContainerListItem container = containerListItem(object);
        if (isRunningContainer(container))
            running.append(container);
    }
    std::sort(running.begin(), running.end(), [](const ContainerListItem &a, const ContainerListItem &b) {
        return containerKey(a).compare(containerKey(b), Qt::CaseInsensitive) < 0;
    });
    co_return running;
}

QStringList takeContainersToStartAgain(Settings &settings)
{
    const QSet<QString> stored = settings.containersToStartAgain();
    QStringList keys(stored.begin(), stored.end());
    if (keys.isEmpty())
        return keys;
    settings.setContainersToStartAgain({});
    keys.sort();
    return keys;
}

} // namespace moorline

#include "state/ContainerViewModel.h"

#include "cli/ContainerCLI.h"
#include "state/EntrypointScriptGuard.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

using namespace Qt::StringLiterals;

namespace moorline {

ContainerViewModel::ContainerViewModel(ViewModelServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_settings(this),
      m_scriptGuard(std::make_unique<EntrypointScriptGuard>())
{
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemClock>();
}

ContainerViewModel::~ContainerViewModel() = default;

QCoro::Task<> ContainerViewModel::runCommand(QStringList args, QString label)
{
    const CLIResult result = co_await ContainerCLI::shared().run(args);
    recordRun(label, prettyPrintedOutput(result.stdout), result.stderr,
              errorMessage(result.exitCode, result.stderr));
}

void ContainerViewModel::recordRun(const QString &command, const QString &output, const QString &rawError,
                                   const QString &friendlyError)
{
    setLastCommand(command);
    setLastOutput(output);
    setLastRawError(rawError);
    setLastError(friendlyError);
    appendLogEntry(command, output, rawError);
}

void ContainerViewModel::record(const QString &command, const QString &output, const QString &error)
{
    recordRun(command, output, error, error);
}

void ContainerViewModel::appendLogEntry(const QString &command, const QString &output, const QString &error)
{
    QList<LogEntry> entries = m_logEntries;
    entries.append(LogEntry{QUuid::createUuid(), m_services.clock->now(), command, output, error});
    if (entries.size() > logCapacity)
        entries.remove(0, entries.size() - logCapacity);
    setLogEntries(entries);
}

void ContainerViewModel::clearLogs()
{
    setLogEntries({});
}

QString ContainerViewModel::errorMessage(qint32 exitCode, const QString &stderrText)
{
    if (exitCode == 0)
        return {};
    const QString trimmed = stderrText.trimmed();
    const QString lower = trimmed.toLower();
    const auto withRaw = [&trimmed](const char *message) { return QString::fromUtf8(message) + trimmed; };
    const char *serviceDown =
        "Container service is not running or not reachable. Start it with: container system start.\n\nRaw: ";

    if (lower.contains(u"operation not permitted"))
        return withRaw("Container CLI is blocked. Check that the app sandbox is disabled and the service is "
                       "running (container system start).\n\nRaw: ");
    if (lower.contains(u"xpc connection error") || lower.contains(u"apiserver"))
        return withRaw(serviceDown);
    if (lower.contains(u"no such file or directory") && lower.contains(u"container"))
        return withRaw(
            "Container CLI was not found. Check the install path (e.g. /usr/local/bin/container).\n\nRaw: ");
    if (lower.contains(u"notfound") && lower.contains(u"content with digest"))
        return withRaw(
            "The local image store is inconsistent. Stop the service and reset the store, then pull "
            "again.\n\nRaw: ");
    if (lower.contains(u"brew") && lower.contains(u"permission"))
        return withRaw("Homebrew needs permissions to install. Run the installation in Terminal.\n\nRaw: ");
    if (!trimmed.isEmpty())
        return trimmed;
    return u"Unknown error (exit code %1)."_s.arg(exitCode);
}

QCoro::Task<std::optional<QList<JSONObject>>> ContainerViewModel::decodeJSONObjectArray(QString text)
{
    QFuture<std::optional<QList<JSONObject>>> decoding =
        QtConcurrent::run([](const QString &json) { return parseJSONObjectArray(json.toUtf8()); }, text);
    co_return co_await decoding;
}

} // namespace moorline

#include "state/registries/RegistriesArea.h"

#include "cli/ToolCommand.h"
#include "state/window/CommandConsole.h"
#include "state/window/ListReload.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList registryListArguments{u"registry"_s, u"list"_s, u"--format"_s, u"json"_s};

} // namespace

RegistriesArea::RegistriesArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> RegistriesArea::refreshRegistries(ReloadRecording recording)
{
    co_await reloadListProperty(this, &RegistriesArea::m_registries, &RegistriesArea::m_reloads,
                                &RegistriesArea::m_listStatus, &RegistriesArea::m_listPreparation, m_context,
                                registryListArguments, recording, &registryLogin);
}

QCoro::Task<QString> RegistriesArea::signIn(QString server, QString user, QString password)
{
    QPointer<RegistriesArea> self(this);
    CommandConsole *console = m_context.console;
    const QString host = signInServer(server);
    const QString name = user.trimmed();
    const QStringList args{u"registry"_s, u"login"_s, u"--username"_s, name, u"--password-stdin"_s, host};
    const QString label = toolCommandText(args);
    if (const QString problem = signInProblem(server, user, password); !problem.isEmpty()) {
        console->show(ConsoleEntry::note(label, QString(), problem));
        co_return problem;
    }
    RunOptions options;
    options.standardInput = password.toUtf8();
    const CLIResult result = co_await console->runCommand(args, label, options);
    if (!self)
        co_return QString();
    if (result.exitCode != 0) {
        QString message = signInFailureMessage(host, result.exitCode, result.stderr);
        console->show({std::nullopt, std::nullopt, std::nullopt, message});
        co_return message;
    }
    console->show({std::nullopt, u"Signed in to %1 as %2"_s.arg(host, name), std::nullopt, std::nullopt});
    co_await refreshRegistries(ReloadRecording::Silent);
    co_return QString();
}

QCoro::Task<> RegistriesArea::signOut(RegistryLogin login)
{
    return runThenReload(
        this, m_context.console, {u"registry"_s, u"logout"_s, login.id},
        [this] { return refreshRegistries(ReloadRecording::Silent); }, u"Signed out of "_s + login.id);
}

QCoro::Task<bool> isSignedInTo(std::shared_ptr<ToolRunner> runner, QString host)
{
    const CLIResult result = co_await runner->run(registryListArguments);
    if (result.exitCode != 0)
        co_return false;
    const std::optional<QList<JSONObject>> rows = parseJSONObjectArray(result.stdout.toUtf8());
    if (!rows)
        co_return false;
    const QString wanted = storedServerName(host.toLower());
    for (const JSONObject &row : *rows) {
        if (storedServerName(registryLogin(row).id.toLower()) == wanted)
            co_return true;
    }
    co_return false;
}

} // namespace moorline

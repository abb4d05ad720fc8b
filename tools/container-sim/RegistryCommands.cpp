// registry login, logout and list. The signed-in servers live in the state's "registries"
// section (the tool keeps them in the macOS keychain); a password is kept only as a salted hash.

#include "ArgParser.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Registries.h"

#include <QFile>
#include <QJsonArray>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// The name the tool stores a server under.
QString resolveServer(const QString &server)
{
    return server == u"docker.io"_s ? u"registry-1.docker.io"_s : server;
}

QString passwordHash(const QString &salt, const QString &password)
{
    return sha256Hex((salt + u':' + password).toUtf8());
}

// One line from stdin after a prompt on stdout; fails like the tool when stdin is closed.
QString promptLine(const QString &prompt)
{
    writeOut(prompt.toUtf8());
    flushOut();
    char buffer[1024];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        fail(u"failed to read user input"_s);
    return QString::fromLocal8Bit(buffer).trimmed();
}

QString readStdinToEnd()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        fail(u"failed to read password from stdin"_s);
    return QString::fromUtf8(input.readAll()).trimmed();
}

// The registry answers a sign-in like a registry whose private images the catalog names: when
// one of them gives a user or password, the credentials must match.
void checkCredentials(const QString &host, const QString &scheme, const QString &user,
                      const QString &password)
{
    const auto [expectedUser, expectedPassword] = Catalog::instance().credentialsFor(host);
    if ((expectedUser.isEmpty() || expectedUser == user) &&
        (expectedPassword.isEmpty() || expectedPassword == password))
        return;
    fail(
        u"unauthorized: \"HTTP request to %1://%2/v2/ failed with response: 401 Unauthorized. Reason: Unknown\""_s
            .arg(scheme, host));
}

} // namespace

bool isSignedIn(const StateStore &store, const QString &host)
{
    return store.hasRecord(u"registries"_s, resolveServer(host));
}

void cmdRegistryLogin(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container registry login"_s,
        u"container registry login [--scheme <scheme>] [--password-stdin] [--username <username>] [--debug] <server>"_s,
        {option(u"scheme"_s, {u"--scheme"_s}), flag(u"password-stdin"_s, {u"--password-stdin"_s}),
         option(u"username"_s, {u"-u"_s, u"--username"_s})},
        {{u"server"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    QString user = parsed.value(u"username"_s);
    QString password;
    if (parsed.has(u"password-stdin"_s)) {
        if (user.isEmpty())
            fail(u"must provide --username with --password-stdin"_s);
        password = readStdinToEnd();
    }
    if (user.isEmpty())
        user = promptLine(u"Username: "_s);
    if (password.isEmpty())
        password = promptLine(u"Password: "_s);
    checkScheme(parsed);
    const QString host = resolveServer(parsed.positionals().first());
    const QString scheme = parsed.value(u"scheme"_s, u"auto"_s) == u"http"_s ? u"http"_s : u"https"_s;
    checkCredentials(host, scheme, user, password);

    store.beginUpdate();
    const QJsonObject previous = store.record(u"registries"_s, host);
    const QString now = isoDate(nowUtc());
    const QString salt = randomUuid();
    store.putRecord(u"registries"_s, host,
                    QJsonObject{{u"creationDate"_s, previous.value(u"creationDate"_s).toString(now)},
                                {u"modificationDate"_s, now},
                                {u"passwordHash"_s, passwordHash(salt, password)},
                                {u"salt"_s, salt},
                                {u"username"_s, user}});
    store.save();
    printErrLine(u"Login succeeded"_s);
}

void cmdRegistryLogout(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container registry logout"_s,
                                  u"container registry logout [--debug] <registry>"_s,
                                  {},
                                  {{u"registry"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    store.beginUpdate();
    store.removeRecord(u"registries"_s, resolveServer(parsed.positionals().first()));
    store.save();
}

void cmdRegistryList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container registry list"_s,
                                  u"container registry list [--format <format>] [--quiet] [--debug]"_s,
                                  {formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    store.load();
    const QJsonObject registries = store.section(u"registries"_s); // keys come sorted
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (auto it = registries.begin(); it != registries.end(); ++it) {
            const QJsonObject record = it.value().toObject();
            elements.append(
                writeCompactJson(QJsonObject{{u"creationDate"_s, record.value(u"creationDate"_s)},
                                             {u"id"_s, it.key()},
                                             {u"labels"_s, QJsonObject{}},
                                             {u"modificationDate"_s, record.value(u"modificationDate"_s)},
                                             {u"name"_s, it.key()},
                                             {u"username"_s, record.value(u"username"_s)}}));
        }
        writeJsonList(elements);
        return;
    }
    if (parsed.has(u"quiet"_s)) {
        writeLines(registries.keys());
        return;
    }
    QList<QStringList> table{{u"HOSTNAME"_s, u"USERNAME"_s, u"MODIFIED"_s, u"CREATED"_s}};
    for (auto it = registries.begin(); it != registries.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        table.append({it.key(), record.value(u"username"_s).toString(),
                      record.value(u"modificationDate"_s).toString(),
                      record.value(u"creationDate"_s).toString()});
    }
    writeOut(renderTable(table));
}

} // namespace sim

// `container sim seed-demo`: fills the application root with a believable demo state by
// driving the stand-in's own commands.

#include "ArgParser.h"
#include "Cli.h"
#include "Commands.h"
#include "JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

void writeText(const QString &path, const QByteArray &text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace

namespace {

// Start from an empty root; only what this tool keeps there is removed.
void clearRoot(StateStore &store)
{
    store.beginUpdate();
    for (const auto &dir : {u"containers"_s, u"content"_s, u"snapshots"_s, u"volumes"_s, u"networks"_s,
                            u"kernels"_s, u"demo-host"_s})
        QDir(store.path(dir)).removeRecursively();
    QFile::remove(store.path(u"state.json"_s));
    store.clear();
    store.save();
}

// The host folders the demo containers mount.
void writeHostFiles(const QString &host)
{
    writeText(host + u"/site/public/index.html"_s,
              "<!doctype html><title>Moorline demo</title><h1>It works</h1>\n");
    writeText(host + u"/site/entrypoint.sh"_s, "#!/usr/bin/env bash\nset -e\nexec \"$@\"", true);
    writeText(host + u"/legacy/html/index.php"_s, "<?php phpinfo();\n");
}

QStringList split(const QString &words)
{
    return words.split(u' ');
}

// The demo's commands, run quietly; one that fails (a container whose start fails, say) is
// part of the demo.
void runDemoCommands(StateStore &store, const QString &host)
{
    const auto step = [&](Command command, const QStringList &arguments) {
        try {
            command(store, arguments);
        } catch (const CliExit &) {
        }
    };
    // Before macOS 26 there are no networks besides the default one.
    const QStringList backend = hasNetworkCommands() ? split(u"--network backend"_s) : QStringList();
    step(cmdSystemStart, {u"--enable-kernel-install"_s});
    if (hasNetworkCommands())
        step(cmdNetworkCreate,
             split(u"--subnet 192.168.100.0/24 --label com.example.project=site backend"_s));
    step(cmdVolumeCreate, split(u"-s 20G --label com.example.project=site pgdata"_s));
    step(cmdVolumeCreate, {u"webdata"_s});
    step(cmdVolumeCreate, {u"site-html"_s});
    step(cmdImagePull, {u"alpine:3.20"_s});
    step(cmdImagePull, {u"httpd:2.4"_s});
    step(cmdRun,
         split(u"-d --name web -c 2 -m 2G -p 8080:80 -p 127.0.0.1:8443:443"_s) +
             QStringList{u"-v"_s, host + u"/site/public:/usr/share/nginx/html:ro"_s, u"-v"_s,
                         u"webdata:/var/cache/nginx"_s, u"-v"_s,
                         host + u"/site/entrypoint.sh:/usr/local/bin/entrypoint.sh"_s} +
             split(u"--entrypoint /usr/local/bin/entrypoint.sh -e APP_ENV=production -e TZ=Europe/Berlin "
                   u"-l com.example.project=site -l tier=frontend --dns 1.1.1.1 nginx nginx -g"_s) +
             QStringList{u"daemon off;"_s});
    step(cmdRun, split(u"-d --name db -p 127.0.0.1:5432:5432 --tmpfs /tmp -v pgdata:/var/lib/postgresql/data "
                       u"-e POSTGRES_DB=app -e POSTGRES_PASSWORD=example"_s) +
                     backend + QStringList{u"postgres:16"_s});
    step(cmdRun, split(u"-d --name cache -m 512M -p 6379:6379"_s) + backend + QStringList{u"redis:7"_s});
    step(cmdRun, split(u"-d --name php-site -p 8081:80 -v site-html:/var/www/html php:8.3-apache"_s));
    // Its image entrypoint changes the owner of a bind-mounted web root: it stops at once.
    step(cmdRun, split(u"-d --name legacy-php -p 8082:80 -v"_s) +
                     QStringList{host + u"/legacy/html:/var/www/html"_s, u"php:8.3-apache"_s});
    step(cmdRun, split(u"-d --name static -p 8083:8080 nginxinc/nginx-unprivileged:latest"_s));
    step(cmdStop, {u"db"_s});
    step(cmdCreate, split(u"alpine:3.20 sleep infinity"_s));
}

} // namespace

void cmdSeedDemo(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container sim seed-demo"_s, u"container sim seed-demo [--debug]"_s, {}};
    parseArgs(spec, args);
    clearRoot(store);
    const QString host = store.path(u"demo-host"_s);
    writeHostFiles(host);
    qputenv("CONTAINER_SIM_PULL_DELAY_MS", "0");
    setQuietOutput(true);
    runDemoCommands(store, host);
    setQuietOutput(false);

    store.load();
    printLine(
        u"Seeded a demo state in %1: %2 containers, %3 images, %4 volumes, %5 networks"_s.arg(store.root())
            .arg(store.section(u"containers"_s).size())
            .arg(store.section(u"images"_s).size())
            .arg(store.section(u"volumes"_s).size())
            .arg(store.section(u"networks"_s).size()));
}

void cmdSimJson(StateStore &, const QStringList &args)
{
    static const CommandSpec spec{u"container sim json"_s,
                                  u"container sim json [--compact] [--pretty]"_s,
                                  {flag(u"compact"_s, {u"--compact"_s}), flag(u"pretty"_s, {u"--pretty"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        fail(u"cannot read standard input"_s);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(input.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        fail(u"invalid JSON on standard input: %1"_s.arg(error.errorString()));
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    writeOut((parsed.has(u"pretty"_s) ? writePrettyJson(value) : writeCompactJson(value)) + '\n');
}

} // namespace sim

// `container sim seed-demo`: fills the application root with a believable demo state by
// driving the stand-in's own commands.

#include "ArgParser.h"
#include "Cli.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Resources.h"

#include <QDir>
#include <QFile>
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

void cmdSeedDemo(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container sim seed-demo"_s, u"container sim seed-demo [--debug]"_s, {}};
    parseArgs(spec, args);

    // Start from an empty root; only what this tool keeps there is removed.
    store.beginUpdate();
    for (const auto &dir :
         {u"containers"_s, u"snapshots"_s, u"volumes"_s, u"networks"_s, u"kernels"_s, u"demo-host"_s})
        QDir(store.path(dir)).removeRecursively();
    store.clear();
    store.save();

    const QString host = store.path(u"demo-host"_s);
    writeText(host + u"/site/public/index.html"_s,
              "<!doctype html><title>Moorline demo</title><h1>It works</h1>\n");
    writeText(host + u"/site/entrypoint.sh"_s, "#!/usr/bin/env bash\nset -e\nexec \"$@\"", true);
    writeText(host + u"/legacy/html/index.php"_s, "<?php phpinfo();\n");

    qputenv("CONTAINER_SIM_PULL_DELAY_MS", "0");
    setQuietOutput(true);
    const auto step = [&](Command command, const QStringList &arguments) {
        try {
            command(store, arguments);
        } catch (const CliExit &) {
            // A step that fails (a container whose start fails, say) is part of the demo.
        }
    };
    step(cmdSystemStart, {u"--enable-kernel-install"_s});
    step(cmdNetworkCreate,
         {u"--subnet"_s, u"192.168.100.0/24"_s, u"--label"_s, u"com.example.project=site"_s, u"backend"_s});
    step(cmdVolumeCreate, {u"-s"_s, u"20G"_s, u"--label"_s, u"com.example.project=site"_s, u"pgdata"_s});
    step(cmdVolumeCreate, {u"webdata"_s});
    step(cmdVolumeCreate, {u"site-html"_s});
    step(cmdImagePull, {u"alpine:3.20"_s});
    step(cmdImagePull, {u"httpd:2.4"_s});
    step(cmdRun, {u"-d"_s,
                  u"--name"_s,
                  u"web"_s,
                  u"-c"_s,
                  u"2"_s,
                  u"-m"_s,
                  u"2G"_s,
                  u"-p"_s,
                  u"8080:80"_s,
                  u"-p"_s,
                  u"127.0.0.1:8443:443"_s,
                  u"-v"_s,
                  host + u"/site/public:/usr/share/nginx/html:ro"_s,
                  u"-v"_s,
                  u"webdata:/var/cache/nginx"_s,
                  u"-v"_s,
                  host + u"/site/entrypoint.sh:/usr/local/bin/entrypoint.sh"_s,
                  u"--entrypoint"_s,
                  u"/usr/local/bin/entrypoint.sh"_s,
                  u"-e"_s,
                  u"APP_ENV=production"_s,
                  u"-e"_s,
                  u"TZ=Europe/Berlin"_s,
                  u"-l"_s,
                  u"com.example.project=site"_s,
                  u"-l"_s,
                  u"tier=frontend"_s,
                  u"--dns"_s,
                  u"1.1.1.1"_s,
                  u"nginx"_s,
                  u"nginx"_s,
                  u"-g"_s,
                  u"daemon off;"_s});
    step(cmdRun, {u"-d"_s, u"--name"_s, u"db"_s, u"-p"_s, u"127.0.0.1:5432:5432"_s, u"--tmpfs"_s, u"/tmp"_s,
                  u"-v"_s, u"pgdata:/var/lib/postgresql/data"_s, u"-e"_s, u"POSTGRES_DB=app"_s, u"-e"_s,
                  u"POSTGRES_PASSWORD=example"_s, u"--network"_s, u"backend"_s, u"postgres:16"_s});
    step(cmdRun, {u"-d"_s, u"--name"_s, u"cache"_s, u"-m"_s, u"512M"_s, u"-p"_s, u"6379:6379"_s,
                  u"--network"_s, u"backend"_s, u"redis:7"_s});
    step(cmdRun, {u"-d"_s, u"--name"_s, u"php-site"_s, u"-p"_s, u"8081:80"_s, u"-v"_s,
                  u"site-html:/var/www/html"_s, u"php:8.3-apache"_s});
    // Its image entrypoint changes the owner of a bind-mounted web root: it stops at once.
    step(cmdRun, {u"-d"_s, u"--name"_s, u"legacy-php"_s, u"-p"_s, u"8082:80"_s, u"-v"_s,
                  host + u"/legacy/html:/var/www/html"_s, u"php:8.3-apache"_s});
    step(cmdRun, {u"-d"_s, u"--name"_s, u"static"_s, u"-p"_s, u"8083:8080"_s,
                  u"nginxinc/nginx-unprivileged:latest"_s});
    step(cmdStop, {u"db"_s});
    step(cmdCreate, {u"alpine:3.20"_s, u"sleep"_s, u"infinity"_s});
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

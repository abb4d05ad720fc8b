// export: the container's own disk as a tar archive.
#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "RootDisk.h"
#include "StateView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace sim {

void cmdExport(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container export"_s,
                                  u"container export [--output <output>] [--debug] <container-id>"_s,
                                  {option(u"output"_s, {u"-o"_s, u"--output"_s})},
                                  {{u"container-id"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString id = parsed.positionals().first();
    requireService(store, false);
    const ContainerRecord record = findContainer(store, id);
    if (record.isNull())
        fail(u"failed to export container (cause: \"notFound: \"container %1 not found\"\")"_s.arg(id));
    // Releases before 1.2.1 export stopped containers only.
    if (record.isRunning() && envString("CONTAINER_SIM_EXPORT_STOPPED_ONLY") == u"1"_s)
        fail(u"failed to export container (cause: \"invalidState: \"container %1 must be stopped to be "
             u"exported\"\")"_s.arg(id));
    const QByteArray archive = rootDiskArchive(store, record.id());
    if (!parsed.has(u"output"_s)) {
        writeOut(archive);
        return;
    }
    const QString path = QFileInfo(parsed.value(u"output"_s)).absoluteFilePath();
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        fail(u"failed to export container (cause: \"internalError: \"cannot write %1: %2\"\")"_s.arg(
            path, file.errorString()));
}

} // namespace sim

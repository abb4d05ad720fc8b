#include "state/system/KernelArea.h"

#include "cli/ToolCommand.h"
#include "platform/Executables.h"
#include "platform/Folders.h"
#include "state/system/SystemCommands.h"
#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

KernelArea::KernelArea(AreaContext context, Endpoints endpoints, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_endpoints(std::move(endpoints))
{
}

std::optional<QString> KernelArea::zstdExecutablePath() const
{
    return firstExecutableFile(m_locations.zstdExecutables);
}

QString KernelArea::kernelsDirectory() const
{
    QString folder;
    if (m_locations.kernelsFolder) {
        folder = *m_locations.kernelsFolder;
    } else {
        const QString data = moorlineDataDirectory();
        if (!data.isEmpty())
            folder = data + u"/kernels"_s;
    }
    if (!folder.isEmpty())
        QDir().mkpath(folder); // a failure shows later, when something is written there
    return folder;
}

std::optional<QString> KernelArea::configuredKernelPath() const
{
    const QString stored = m_context.settings->kernelBinaryPath();
    if (stored.isEmpty() || !QFileInfo::exists(stored) || containsExcludedKernelWord(stored))
        return std::nullopt;
    return stored;
}

std::optional<QString> KernelArea::findInstalledKernel() const
{
    const QString kernels = kernelsDirectory();
    QStringList candidates;
    if (!kernels.isEmpty()) {
        const QStringList names = QDir(kernels).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString &name : names) {
            if (name.toLower().startsWith(u"vmlinux"_s) && !containsExcludedKernelWord(name))
                candidates.append(QDir(kernels).filePath(name));
        }
    }
    candidates += m_locations.kernelFiles;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate) && !containsExcludedKernelWord(QFileInfo(candidate).fileName()))
            return candidate;
    }
    QStringList folders;
    if (!kernels.isEmpty())
        folders.append(kernels);
    folders += m_locations.kernelFolders;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        if (auto found = findFirstKernel(folder))
            return found;
    }
    return std::nullopt;
}

std::optional<GitHubAsset> KernelArea::chooseKernelAsset(const QList<GitHubAsset> &assets) const
{
    return moorline::chooseKernelAsset(assets, zstdExecutablePath().has_value());
}

QCoro::Task<std::optional<QString>> KernelArea::findToolDefaultKernel()
{
    const auto runner = m_context.runner;
    // The running service names its data folder; otherwise it is where the tool keeps it by default.
    const SystemStatusReading reading = co_await runSystemStatus(runner);
    const QString appRoot =
        reading.status.appRoot.isEmpty() ? containerDataDirectory() : reading.status.appRoot;
    co_return toolDefaultKernel(appRoot);
}

QCoro::Task<> KernelArea::configureKernel()
{
    QPointer<KernelArea> self(this);
    // `system start --enable-kernel-install` may have installed the tool's own kernel already.
    const std::optional<QString> toolKernel = co_await findToolDefaultKernel();
    if (!self)
        co_return;
    if (toolKernel) {
        m_context.console->record(
            {checkLabel, u"Default kernel installed: "_s + *toolKernel, QString(), QString()});
        co_return;
    }
    std::optional<QString> found = configuredKernelPath();
    if (!found)
        found = findInstalledKernel();
    if (found) {
        const std::optional<QString> path = settableKernelPath(*found);
        if (path) {
            co_await setKernel(*path);
            co_return;
        }
    }
    const bool installedByTool = co_await setRecommendedKernel();
    if (!self || installedByTool)
        co_return;
    // Shown while the download runs.
    m_context.console->show({downloadLabel, u"Downloading default kernel..."_s, QString(), QString()});
    const std::optional<QString> downloaded = co_await downloadDefaultKernel();
    if (!self)
        co_return;
    if (downloaded) {
        const std::optional<QString> path = settableKernelPath(*downloaded);
        if (path) {
            co_await setKernel(*path);
            co_return;
        }
    }
    m_context.console->record({u"container system kernel set"_s, QString(), u"Kernel binary not found"_s,
                               u"Kernel binary not found. "_s + manualHint});
}

QCoro::Task<> KernelArea::setKernel(QString path)
{
    QPointer<KernelArea> self(this);
    const auto runner = m_context.runner;
    m_context.settings->setKernelBinaryPath(path);
    const QStringList setArguments{u"system"_s, u"kernel"_s, u"set"_s, u"--binary"_s, path};
    const CLIResult result = co_await runner->run(setArguments);
    if (self)
        co_await recordKernelSet(setArguments, result, manualHint);
}

QCoro::Task<bool> KernelArea::setRecommendedKernel()
{
    QPointer<KernelArea> self(this);
    const auto runner = m_context.runner;
    const QStringList setArguments{u"system"_s, u"kernel"_s, u"set"_s, u"--recommended"_s};
    m_context.console->show(
        {toolCommandText(setArguments), u"Installing the recommended kernel..."_s, QString(), QString()});
    const CLIResult result = co_await runner->run(setArguments);
    if (!self)
        co_return true;
    // A tool without the option leaves the kernel to the app's own download.
    if (result.exitCode == usageErrorExitCode)
        co_return false;
    const QString hint = u"Please run in Terminal: container system kernel set --recommended"_s;
    co_await recordKernelSet(setArguments, result, hint);
    co_return true;
}

QCoro::Task<> KernelArea::recordKernelSet(QStringList setArguments, CLIResult result, QString hint)
{
    QPointer<KernelArea> self(this);
    const auto runner = m_context.runner;
    const QString lowered = result.stderr.toLower();
    // A kernel of that name installed before counts as set.
    const bool accepted =
        result.exitCode == 0 || lowered.contains(u"file exists"_s) || lowered.contains(u"code=516"_s);
    const QString friendly = accepted ? QString()
                                      : u"Kernel could not be configured automatically. "_s + hint +
                                            u"\n\nRaw: "_s + result.stderr;
    m_context.console->record({toolCommandText(setArguments), result.stdout, result.stderr, friendly});
    const SystemStatusReading status = co_await runSystemStatus(runner);
    if (self)
        m_context.console->log(
            {u"container system status"_s, status.result.stdout, status.result.stderr, std::nullopt});
}

} // namespace moorline

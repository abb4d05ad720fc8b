#include "state/system/HomebrewOutput.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString joinedLowercase(const QString &output, const QString &error)
{
    return (output + u'\n' + error).toLower();
}

bool showsSummary(const QString &text)
{
    return text.contains(u"summary") && text.contains(u"cellar");
}

} // namespace

bool homebrewOutputShowsCompletion(const QString &output, const QString &error)
{
    const QString text = joinedLowercase(output, error);
    return text.contains(u"post-install step did not complete successfully") ||
           text.contains(u"already installed") || showsSummary(text) ||
           (text.contains(u"warning:") && text.contains(u"post-install"));
}

bool homebrewInstallSucceeded(const CLIResult &result)
{
    if (result.exitCode == 0)
        return true;
    const QString text = joinedLowercase(result.stdout, result.stderr);
    return text.contains(u"already installed") || showsSummary(text) ||
           text.contains(u"post-install step did not complete successfully");
}

QProcessEnvironment homebrewEnvironment(QProcessEnvironment base)
{
    for (const QString &name :
         {u"HOMEBREW_NO_INSTALL_CLEANUP"_s, u"HOMEBREW_NO_ENV_HINTS"_s, u"HOMEBREW_NO_AUTO_UPDATE"_s})
        base.insert(name, u"1"_s);
    return base;
}

CLIResult supervisedHomebrewResult(CLIResult result, HomebrewStop stop, std::chrono::seconds limit)
{
    // A run that ended by itself before the cancellation reached it is recorded as it ended.
    if (stop == HomebrewStop::NotStopped || result.ending != RunEnding::Cancelled)
        return result;
    const QString cancelledNote = u"Cancelled."_s;
    if (result.stderr.endsWith(cancelledNote))
        result.stderr.chop(cancelledNote.size());
    if (stop == HomebrewStop::Done) {
        result.exitCode = 0;
        result.ending = RunEnding::Exited;
        return result;
    }
    result.ending = RunEnding::TimedOut;
    if (!result.stderr.isEmpty() && !result.stderr.endsWith(u'\n'))
        result.stderr += u'\n';
    result.stderr += u"Timed out after %1 s."_s.arg(limit.count());
    return result;
}

} // namespace moorline

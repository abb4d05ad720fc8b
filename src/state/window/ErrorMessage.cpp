#include "state/window/ErrorMessage.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Tried in order; the first whose words both occur in the lower-cased text wins.
struct Hint {
    QStringView word;
    QStringView otherWord; // empty when one word decides
    QStringView message;

    bool matches(const QString &lower) const
    {
        return lower.contains(word) && (otherWord.isEmpty() || lower.contains(otherWord));
    }
};

constexpr QStringView serviceDown =
    u"The container system is not running or not reachable. Start it with the Start Container System "
    u"button (or in a terminal: container system start).\n\nRaw: ";

const Hint hints[] = {
    {u"operation not permitted",
     {},
     u"Container CLI is blocked. Check that the app sandbox is disabled and the service is running "
     u"(container "
     u"system start).\n\nRaw: "},
    {u"xpc connection error", {}, serviceDown},
    {u"apiserver", {}, serviceDown},
    {u"no such file or directory", u"container",
     u"Container CLI was not found. Check the install path (e.g. /usr/local/bin/container).\n\nRaw: "},
    {u"notfound", u"content with digest",
     u"The local image store is inconsistent. Stop the service and reset the store, then pull "
     u"again.\n\nRaw: "},
    {u"brew", u"permission",
     u"Homebrew needs permissions to install. Run the installation in Terminal.\n\nRaw: "},
    // A tool on macOS before 26 has no network group.
    {u"plugin 'container-network' not found", {}, u"Networks need macOS 26 or later.\n\nRaw: "},
};

// The hint for a failed run's text; none when no hint fits.
const Hint *hintFor(const QString &trimmed)
{
    const QString lower = trimmed.toLower();
    for (const Hint &hint : hints) {
        if (hint.matches(lower))
            return &hint;
    }
    return nullptr;
}

} // namespace

QString errorMessage(qint32 exitCode, const QString &stderrText)
{
    if (exitCode == 0)
        return {};
    const QString trimmed = stderrText.trimmed();
    if (const Hint *hint = hintFor(trimmed))
        return hint->message.toString() + trimmed;
    if (!trimmed.isEmpty())
        return trimmed;
    return u"Unknown error (exit code %1)."_s.arg(exitCode);
}

bool isServiceDownError(qint32 exitCode, const QString &stderrText)
{
    if (exitCode == 0)
        return false;
    const Hint *hint = hintFor(stderrText.trimmed());
    return hint && hint->message == serviceDown;
}

} // namespace moorline

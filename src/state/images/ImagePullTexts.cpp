// What the pulls and deletes of images say: the percentage of a progress line, the refusal for
// want of a sign-in, and the refusal to delete an image in use.
#include "state/images/ImagesArea.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

std::optional<int> progressPercent(const QString &line)
{
    static const QRegularExpression percent(u"(?:^|\\s)(\\d{1,3})(?:\\.\\d+)?%(?:\\s|$)"_s);
    std::optional<int> found;
    for (auto it = percent.globalMatch(line); it.hasNext();) {
        const int value = it.next().captured(1).toInt();
        found = value <= 100 ? std::optional(value) : std::nullopt;
    }
    return found;
}

bool pullWantsSignIn(const QString &stderrText)
{
    return stderrText.contains(u"401 Unauthorized"_s, Qt::CaseInsensitive) ||
           stderrText.contains(u"unauthorized: authentication required"_s, Qt::CaseInsensitive);
}

QString imageInUseMessage(const QStringList &containers)
{
    if (containers.isEmpty())
        return u"Image is used by one or more containers and cannot be deleted."_s;
    const QString who = containers.size() == 1 ? u"container "_s + containers.first()
                                               : u"containers "_s + containers.join(u", "_s);
    return u"Image is used by "_s + who + u" and cannot be deleted."_s;
}

} // namespace moorline

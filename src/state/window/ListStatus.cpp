#include "state/window/ListStatus.h"

#include "state/window/ErrorMessage.h"

namespace moorline {

ListStatus::ListStatus(QObject *parent) : QObject(parent) {}

void ListStatus::takeReloadOutcome(quint64 ticket, qint32 exitCode, const QString &stderrText)
{
    if (ticket < m_lastTicket)
        return;
    m_lastTicket = ticket;
    if (exitCode == 0)
        m_isOutOfDate = false;
    else if (isServiceDownError(exitCode, stderrText))
        m_isOutOfDate = true;
}

} // namespace moorline

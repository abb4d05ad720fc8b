#pragma once

#include <QObject>
#include <QProperty>

namespace moorline {

// Whether a list shows what the tool holds now. A reload that fails because the container
// system is not running leaves the rows as they were and marks them out of date; the next
// reload that succeeds marks them current again. Other failures say nothing about it. The
// area that owns the list owns its status beside it and hands both to each reload.
class ListStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOutOfDate READ isOutOfDate NOTIFY isOutOfDateChanged)

  public:
    explicit ListStatus(QObject *parent = nullptr);

    bool isOutOfDate() const { return m_isOutOfDate; }

    // Takes what the list command of the reload numbered `ticket` said. An outcome arriving
    // after that of a reload started later is older news and is dropped.
    void takeReloadOutcome(quint64 ticket, qint32 exitCode, const QString &stderrText);

  Q_SIGNALS:
    void isOutOfDateChanged();

  private:
    quint64 m_lastTicket = 0;
    Q_OBJECT_BINDABLE_PROPERTY(ListStatus, bool, m_isOutOfDate, &ListStatus::isOutOfDateChanged)
};

} // namespace moorline

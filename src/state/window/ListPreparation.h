#pragma once

#include "state/window/ReleaseThread.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace moorline {

// What the worker that builds a reloaded list also works out for the list's views (a table's
// rows with their cells), so the main thread only merges them in. Each list area owns one beside
// its list. A view bound to the area installs how it prepares a list of `Record`; the area's
// reloads run that on their worker and leave the result here beside the list they put in the
// property, where a view given that very list (shared, not an equal copy) finds it. Nothing is
// prepared while no view has installed a preparation. Main thread only, except `Preparer::run`.
template <typename Record> class ListPreparation : public QObject {
  public:
    using Prepared = std::shared_ptr<const void>;

    // How a view prepares a list; `by` tells one view type's preparation from another's.
    struct Preparer {
        quintptr by = 0;
        std::function<Prepared(const QList<Record> &)> prepare;

        // On a worker: the preparation of `rows`, or none when nothing is installed.
        struct Result {
            quintptr by = 0;
            Prepared prepared;
        };
        Result run(const QList<Record> &rows) const { return prepare ? Result{by, prepare(rows)} : Result{}; }
    };
    using Result = typename Preparer::Result;

    explicit ListPreparation(QObject *parent = nullptr) : QObject(parent) {}
    ~ListPreparation() override { release(std::exchange(m_entry, Entry{})); }

    // A view installs its preparation when it binds to the list; installing the same `by` again
    // keeps what was prepared.
    void install(quintptr by, std::function<Prepared(const QList<Record> &)> prepare)
    {
        if (by == m_preparer.by)
            return;
        m_preparer = Preparer{by, std::move(prepare)};
    }

    // What a reload takes to its worker (a copy: the worker never reads this object).
    Preparer preparer() const { return m_preparer; }

    // `rows` now stand in the list, prepared as `result`. What was prepared before is let go on
    // a worker.
    void attach(const QList<Record> &rows, Result result)
    {
        release(std::exchange(m_entry, Entry{rows, std::move(result)}));
    }

    // What `by` prepared for this very list, if anything.
    Prepared preparedFor(const QList<Record> &rows, quintptr by) const
    {
        const bool found =
            by && m_entry.result.by == by && !rows.isEmpty() && m_entry.rows.isSharedWith(rows);
        return found ? m_entry.result.prepared : nullptr;
    }

  private:
    struct Entry {
        QList<Record> rows;
        Result result;
    };

    // Thousands of rows take milliseconds to free: a worker does it.
    static void release(Entry entry)
    {
        if (entry.rows.size() < releaseInBackgroundFrom)
            return;
        releaseOnIdleThread([held = std::move(entry)]() mutable { held = {}; });
    }

    Preparer m_preparer;
    Entry m_entry;
};

} // namespace moorline

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace moorline {

// What the worker that builds a reloaded list also works out for the list's views (a table's
// rows with their cells), so the main thread only merges them in. A view type installs how it
// prepares a list of `Record`; a reload runs that on its worker and leaves the result beside the
// list it put in its area's property, where a view given that very list (shared, not an equal
// copy) finds it. Nothing is prepared while no view type has installed a preparation.
template <typename Record> class ListPreparation {
  public:
    using Prepared = std::shared_ptr<const void>;
    using Prepare = Prepared (*)(const QList<Record> &);

    // Main thread; a view type installs its own function, the same every time.
    static void install(Prepare prepare) { s_prepare.store(prepare); }

    // On a worker: the installed preparation of `rows`, or none.
    struct Result {
        Prepare by = nullptr;
        Prepared prepared;
    };
    static Result prepare(const QList<Record> &rows)
    {
        const Prepare by = s_prepare.load();
        return by ? Result{by, by(rows)} : Result{};
    }

    // Main thread: `rows` now stand in `owner`'s list (`list` tells lists of one owner apart),
    // prepared as `result`. What was prepared for the list before is let go on a worker.
    static void attach(QObject *owner, const void *list, const QList<Record> &rows, Result result)
    {
        if (!s_entries.contains(list)) {
            QObject::connect(owner, &QObject::destroyed, owner, [list] { release(s_entries.take(list)); });
        }
        Entry &entry = s_entries[list];
        release(std::exchange(entry, Entry{rows, std::move(result)}));
    }

    // Main thread: what `by` prepared for this very list, if anything.
    static Prepared preparedFor(const QList<Record> &rows, Prepare by)
    {
        for (const Entry &entry : std::as_const(s_entries))
            if (entry.result.by == by && entry.rows.isSharedWith(rows) && !rows.isEmpty())
                return entry.result.prepared;
        return nullptr;
    }

  private:
    struct Entry {
        QList<Record> rows;
        Result result;
    };

    // Thousands of rows take milliseconds to free: a worker does it.
    static void release(Entry entry)
    {
        if (entry.rows.size() < 64)
            return;
        QThreadPool::globalInstance()->start([held = std::move(entry)]() mutable { held = {}; });
    }

    static inline std::atomic<Prepare> s_prepare{nullptr};
    static inline QHash<const void *, Entry> s_entries; // main thread only
};

} // namespace moorline

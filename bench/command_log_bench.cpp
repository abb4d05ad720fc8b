// The command log taking one more entry, with the table the Logs tab shows following it (behind
// a sort proxy, as on screen): from an empty log up to 500 entries, and at the 1,000-entry cap,
// where every entry also drops the oldest. An append that touches only the rows it concerns
// costs the same at both sizes.
#include "support/BenchRatios.h"

#include "models/ResourceTableModels.h"
#include "state/window/Clock.h"
#include "state/window/CommandConsole.h"

#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace moorline;
using namespace Qt::StringLiterals;

void BM_CommandLogAppend(benchmark::State &state)
{
    CommandConsole console(nullptr, std::make_shared<ScaledClock>(0.0));
    LogEntriesTableModel table;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&table);
    QObject::connect(&console, &CommandConsole::logEntriesChanged, &table,
                     [&] { table.setEntries(console.logEntries()); });
    for (int i = 0; i < state.range(0); ++i)
        console.log({u"container list --all --format json"_s, u"[]"_s, {}});
    for (auto _ : state)
        console.log({u"container image pull alpine:3.20"_s, u"Pulled alpine:3.20"_s, {}});
    if (table.rowCount() != console.logEntries().size())
        state.SkipWithError("the table does not show the log");
}

BENCHMARK(BM_CommandLogAppend)->Arg(0)->Arg(CommandConsole::logCapacity)->Iterations(500);

const bool ratios =
    bench::registerRatio({"command log append at the cap / below it", "BM_CommandLogAppend/1000",
                          "BM_CommandLogAppend/0", 2.0, bench::Ratio::Time::Cpu});

} // namespace

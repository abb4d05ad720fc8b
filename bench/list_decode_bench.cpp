// Decoding the tool's container list: the app's whole path from UTF-8 text to list
// rows (parseJSONObjectArray, then containerListItem per element) against Qt's
// QJsonDocument::fromJson of the same text alone.
#include "support/BenchRatios.h"
#include "support/ContainerListGenerator.h"

#include "records/ListRecords.h"
#include "json/JSONValue.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace moorline;

const QByteArray &listText(int count)
{
    static std::map<int, QByteArray> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, bench::generatedContainerList(count)).first;
    return it->second;
}

void BM_QtParseOnly(benchmark::State &state)
{
    const QByteArray &text = listText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document);
        if (!document.isArray() || document.array().size() != state.range(0)) {
            state.SkipWithError("the generated list did not parse");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    state.counters["list_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_DecodeAndBuildRecords(benchmark::State &state)
{
    const QByteArray &text = listText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto objects = parseJSONObjectArray(text);
        if (!objects || objects->size() != state.range(0)) {
            state.SkipWithError("the generated list did not decode");
            break;
        }
        QList<ContainerListItem> records;
        records.reserve(objects->size());
        for (const JSONObject &object : *objects)
            records.append(containerListItem(object));
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    state.counters["list_MB"] = static_cast<double>(text.size()) / 1e6;
}

// The two halves of the whole path, to show where its time goes.
void BM_ParseJSONObjectArrayOnly(benchmark::State &state)
{
    const QByteArray &text = listText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto objects = parseJSONObjectArray(text);
        benchmark::DoNotOptimize(objects);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_BuildRecordsOnly(benchmark::State &state)
{
    const QByteArray &text = listText(static_cast<int>(state.range(0)));
    const QList<JSONObject> objects = parseJSONObjectArray(text).value_or(QList<JSONObject>());
    for (auto _ : state) {
        QList<ContainerListItem> records;
        records.reserve(objects.size());
        for (const JSONObject &object : objects)
            records.append(containerListItem(object));
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

BENCHMARK(BM_QtParseOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndBuildRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJSONObjectArrayOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRecordsOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

const bool ratios =
    bench::registerRatio({"decode+records / Qt parse, 1,000 containers", "BM_DecodeAndBuildRecords/1000",
                          "BM_QtParseOnly/1000", 2.0, bench::Ratio::Time::Cpu}) &&
    bench::registerRatio({"decode+records / Qt parse, 10,000 containers", "BM_DecodeAndBuildRecords/10000",
                          "BM_QtParseOnly/10000", 2.0, bench::Ratio::Time::Cpu});

} // namespace

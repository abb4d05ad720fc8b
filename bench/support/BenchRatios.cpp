#include "support/BenchRatios.h"

#include <cstdio>

namespace moorline::bench {

namespace {

std::vector<Ratio> &ratios()
{
    static std::vector<Ratio> registered;
    return registered;
}

std::vector<Bound> &bounds()
{
    static std::vector<Bound> registered;
    return registered;
}

} // namespace

bool registerRatio(Ratio ratio)
{
    ratios().push_back(std::move(ratio));
    return true;
}

bool registerBound(Bound bound)
{
    bounds().push_back(std::move(bound));
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run> &reports)
{
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        if (run.error_occurred) {
            m_anyError = true;
            continue;
        }
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty())
            key += '/' + run.run_name.args;
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        Times times{run.GetAdjustedRealTime() / unit,
                    run.GetAdjustedCPUTime() / unit,
                    run.run_type == Run::RT_Aggregate,
                    {}};
        for (const auto &[name, counter] : run.counters)
            times.counters[name] = counter.value;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        Times &stored = m_secondsPerIteration[key];
        if (times.median || !stored.median)
            stored = times;
    }
}

void RatioReporter::Finalize()
{
    printRatios();
    printBounds();
    std::fflush(stdout);
    ConsoleReporter::Finalize();
}

void RatioReporter::printRatios() const
{
    bool printedHeader = false;
    for (const Ratio &ratio : ratios()) {
        const auto measured = m_secondsPerIteration.find(ratio.measured);
        const auto baseline = m_secondsPerIteration.find(ratio.baseline);
        if (measured == m_secondsPerIteration.end() || baseline == m_secondsPerIteration.end())
            continue;
        const bool cpu = ratio.time == Ratio::Time::Cpu;
        const double measuredSeconds = cpu ? measured->second.cpu : measured->second.real;
        const double baselineSeconds = cpu ? baseline->second.cpu : baseline->second.real;
        if (baselineSeconds <= 0)
            continue;
        if (!printedHeader) {
            std::printf("\nRatios (time per iteration; the median when repeated):\n");
            printedHeader = true;
        }
        const double value = measuredSeconds / baselineSeconds;
        std::printf("  %-48s %7.2fx  (%s %s / %s", ratio.label.c_str(), value, cpu ? "CPU" : "real",
                    ratio.measured.c_str(), ratio.baseline.c_str());
        if (ratio.target > 0)
            std::printf("; target <= %.2fx: %s)\n", ratio.target, value <= ratio.target ? "met" : "MISSED");
        else
            std::printf(")\n");
    }
}

void RatioReporter::printBounds() const
{
    bool printedHeader = false;
    for (const Bound &bound : bounds()) {
        const auto measured = m_secondsPerIteration.find(bound.measured);
        if (measured == m_secondsPerIteration.end())
            continue;
        const bool cpu = bound.time == Ratio::Time::Cpu;
        double value = (cpu ? measured->second.cpu : measured->second.real) * 1e3;
        if (!bound.counter.empty()) {
            const auto counter = measured->second.counters.find(bound.counter);
            if (counter == measured->second.counters.end())
                continue;
            value = counter->second;
        }
        if (!printedHeader) {
            std::printf("\nBounds (the median when repeated):\n");
            printedHeader = true;
        }
        std::printf("  %-48s %9.2f %-4s (%s %s; bound <= %.2f %s: %s)\n", bound.label.c_str(), value,
                    bound.unit.c_str(), bound.measured.c_str(),
                    bound.counter.empty() ? (cpu ? "CPU time" : "time") : bound.counter.c_str(), bound.bound,
                    bound.unit.c_str(), value <= bound.bound ? "met" : "MISSED");
    }
}

} // namespace moorline::bench

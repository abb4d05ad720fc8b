#include "support/BenchRatios.h"

#include <cstdio>

namespace moorline::bench {

namespace {

std::vector<Ratio> &ratios()
{
    static std::vector<Ratio> registered;
    return registered;
}

std::vector<Limit> &limits()
{
    static std::vector<Limit> registered;
    return registered;
}

} // namespace

bool registerLimit(Limit limit)
{
    limits().push_back(std::move(limit));
    return true;
}

bool registerRatio(Ratio ratio)
{
    ratios().push_back(std::move(ratio));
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
        const Times times{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit,
                          run.run_type == Run::RT_Aggregate};
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        Times &stored = m_secondsPerIteration[key];
        if (times.median || !stored.median)
            stored = times;
    }
}

void RatioReporter::Finalize()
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
    printedHeader = false;
    for (const Limit &limit : limits()) {
        const auto measured = m_secondsPerIteration.find(limit.measured);
        if (measured == m_secondsPerIteration.end())
            continue;
        if (!printedHeader) {
            std::printf("\nLimits (time per iteration; the median when repeated):\n");
            printedHeader = true;
        }
        const bool cpu = limit.time == Ratio::Time::Cpu;
        const double seconds = cpu ? measured->second.cpu : measured->second.real;
        std::printf("  %-48s %8.3f ms  (%s %s; target <= %.3f ms: %s)\n", limit.label.c_str(), seconds * 1e3,
                    cpu ? "CPU" : "real", limit.measured.c_str(), limit.seconds * 1e3,
                    seconds <= limit.seconds ? "met" : "MISSED");
    }
    std::fflush(stdout);
    ConsoleReporter::Finalize();
}

} // namespace moorline::bench

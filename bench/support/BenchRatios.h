#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace moorline::bench {

// A comparison printed after every benchmark of the binary has run: the time per
// iteration of `measured` over that of `baseline` (names as "Function/args"), the
// median when the benchmarks were repeated.
struct Ratio {
    enum class Time { Real, Cpu }; // CPU time for single-threaded computation: steadier on a busy machine
    std::string label;
    std::string measured;
    std::string baseline;
    double target = 0; // the ratio must stay at or below this; 0 for a figure without a target
    Time time = Time::Real;
};

// A figure of one benchmark held against a fixed bound, printed after the ratios: a counter
// of `measured` (its median when repeated), or its time per iteration in ms (real or CPU)
// when `counter` is empty.
struct Bound {
    std::string label;
    std::string measured;
    std::string counter;
    double bound = 0; // the figure must stay at or below this
    std::string unit;
    Ratio::Time time = Ratio::Time::Real;
};

// Call from a static initialiser in the benchmark's file.
bool registerRatio(Ratio ratio);
bool registerBound(Bound bound);

// The console output, then one line per registered ratio whose two benchmarks ran.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &reports) override;
    void Finalize() override;

    bool anyError() const { return m_anyError; }

  private:
    struct Times {
        double real = 0;
        double cpu = 0;
        bool median = false;
        std::map<std::string, double> counters;
    };
    void printRatios() const;
    void printBounds() const;
    std::map<std::string, Times> m_secondsPerIteration;
    bool m_anyError = false;
};

} // namespace moorline::bench

// The main() of every benchmark binary: benchmarks run inside a QCoreApplication,
// so coroutines can be driven with QCoro::waitFor on the main thread's event loop.
#include "support/BenchRatios.h"
#include "support/MainThreadBusyMeter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    moorline::bench::MainThreadBusyMeter::install();

    // Colours only on a terminal (the default console reporter decides the same way).
    const bool colour = isatty(STDOUT_FILENO) && !qEnvironmentVariableIsSet("NO_COLOR");
    moorline::bench::RatioReporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.anyError() ? 1 : 0;
}

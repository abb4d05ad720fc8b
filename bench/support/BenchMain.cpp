// The main() of every benchmark binary: benchmarks run inside a QCoreApplication,
// so coroutines can be driven with QCoro::waitFor on the main thread's event loop. Benchmarks of
// widgets link it compiled with MOORLINE_WIDGET_BENCH: a QApplication, offscreen unless a
// platform is named.
#include "support/BenchRatios.h"
#include "support/MainThreadBusyMeter.h"

#ifdef MOORLINE_WIDGET_BENCH
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

#include <unistd.h>

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
#ifdef MOORLINE_WIDGET_BENCH
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    Application app(argc, argv);
    moorline::bench::MainThreadBusyMeter::install();

    // Colours only on a terminal (the default console reporter decides the same way).
    const bool colour = isatty(STDOUT_FILENO) && !qEnvironmentVariableIsSet("NO_COLOR");
    moorline::bench::RatioReporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.anyError() ? 1 : 0;
}

// A build's plain progress text: pieces cut anywhere, any bytes. Steps keep their numbers
// unique, their output bounded, and the failed step is one of them.
#include "FuzzSupport.h"
#include "state/build/BuildProgress.h"

#include <QSet>

using namespace moorline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BuildProgress progress;
    for (const QByteArray &piece : fuzz::parts(data, size))
        progress.feed(QString::fromUtf8(piece));
    progress.finish();
    progress.settleRunning(BuildStepState::Cancelled);
    QSet<int> numbers;
    for (const BuildStep &step : progress.steps()) {
        FUZZ_CHECK(!numbers.contains(step.number));
        numbers.insert(step.number);
        FUZZ_CHECK(step.state != BuildStepState::Running);
        FUZZ_CHECK(step.output.size() <= BuildProgress::maxOutputLines);
        for (const QString &line : step.output)
            FUZZ_CHECK(line.size() <= BuildProgress::maxLineLength);
    }
    FUZZ_CHECK(progress.failedStep() < progress.steps().size());
    (void)progress.dockerfileErrorLine();
    return 0;
}

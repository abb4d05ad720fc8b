// A container's log as it streams in: pieces cut anywhere, any bytes, any line length.
// The window stays within its line limit and every kept line within the line length.
#include "FuzzSupport.h"
#include "state/containers/LogLines.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LogLines lines(8);
    for (const QByteArray &piece : fuzz::parts(data, size))
        lines.append(QString::fromUtf8(piece));
    lines.flushPartial();
    lines.addLine(u"notice"_s);
    FUZZ_CHECK(lines.size() <= lines.capacity());
    for (qsizetype i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(lines.at(i).size() <= LogLines::maxLineLength);
    const QString needle = lines.size() > 0 ? lines.at(0).left(3) : QString();
    for (const LogMatch &match : lines.findAll(needle))
        FUZZ_CHECK(match.line >= 0 && match.line < lines.size());
    (void)lines.text();
    return 0;
}

// A typed or pasted command line: the tokenizer, the cleaner, the readers of imported `run`
// commands and the expansion of "~" in their host paths. Words written out as a command line
// read back as the same words.
#include "FuzzSupport.h"
#include "cli/CommandText.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/RunArguments.h"

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Words the typed command line can carry through the tokenizer unchanged: not empty, no
// line break (line breaks are blanks) and no single quote (quoted as '\'' for a shell,
// which the tokenizer reads without the backslash rule).
bool carriesThrough(const QString &word)
{
    return !word.isEmpty() && !word.contains(u'\'') && !word.contains(u'\n') && !word.contains(u'\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QStringList tokens = tokenizeArguments(input);
    for (const QString &token : tokens)
        FUZZ_CHECK(!token.isEmpty());
    const QStringList cleaned = cleanArgumentTokens(tokens);
    FUZZ_CHECK(cleaned.size() <= tokens.size());

    (void)imageReferenceInCommand(input);
    (void)restartPolicy(cleaned);
    (void)containerNameOption(cleaned);
    const qsizetype afterRun = positionAfterRun(cleaned);
    FUZZ_CHECK(afterRun >= 0 && afterRun <= cleaned.size());
    if (const auto index = imageTokenIndex(cleaned, afterRun))
        FUZZ_CHECK(*index >= afterRun && *index < cleaned.size());
    if (acceptsEntrypointOverride(cleaned))
        FUZZ_CHECK(withEntrypointOverride(cleaned, u"/tmp/entrypoint.sh"_s).size() > cleaned.size());
    (void)volumeSpecHostPaths(cleaned);
    (void)volumeSpecHosts(cleaned);
    (void)namedVolumesInArguments(cleaned);
    (void)isContainerChangingCommand(cleaned);
    // Expanding "~" keeps every word in place and touches only words that hold one, and never
    // the image or the container's command after it.
    const QStringList expanded = withHomeExpanded(cleaned);
    FUZZ_CHECK(expanded.size() == cleaned.size());
    for (qsizetype i = 0; i < cleaned.size(); ++i)
        FUZZ_CHECK(expanded.at(i) == cleaned.at(i) || cleaned.at(i).contains(u'~'));
    if (const auto image = imageTokenIndex(cleaned, 1))
        FUZZ_CHECK(expanded.mid(*image) == cleaned.mid(*image));
    (void)sanitizeImageReference(input);

    // Each NUL-separated part is one word.
    QStringList words;
    for (const QByteArray &part : fuzz::parts(data, size)) {
        const QString word = QString::fromUtf8(part);
        if (carriesThrough(word))
            words.append(word);
    }
    QStringList back = tokenizeArguments(toolCommandText(words));
    FUZZ_CHECK(!back.isEmpty() && back.first() == u"container");
    back.removeFirst();
    FUZZ_CHECK(back == words);
    return 0;
}

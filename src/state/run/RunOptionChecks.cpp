#include "state/run/RunOptionChecks.h"

#include "state/run/CommandImportArguments.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr double minimumMemoryMiB = 200;

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

std::optional<QString> cpusProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    bool fits = false;
    const qint64 count = trimmed.toLongLong(&fits);
    if (!digits.match(trimmed).hasMatch() || !fits)
        return u"CPUs must be a whole number, such as 2: the container tool does not take "_s +
               quoted(trimmed) + u'.';
    if (count < 1)
        return u"CPUs must be at least 1."_s;
    return std::nullopt;
}

std::optional<QString> memoryProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A number (decimals allowed) and an optional unit b, k, m, g, t or p, which may be followed
    // by "b" or "ib"; any letter case; powers of 1024.
    static const QRegularExpression size(u"^([0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)\\s*(?:([bkmgtp])(?:b|ib)?)?$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(trimmed);
    if (!match.hasMatch())
        return u"Memory "_s + quoted(trimmed) +
               u" is not a size the container tool reads. Use a number with a unit, such as 512m or 2g."_s;
    const QString unit = match.captured(2).toLower();
    const double power = unit.isEmpty() ? 0 : double(u"bkmgtp"_s.indexOf(unit));
    const double mib = std::floor(match.captured(1).toDouble() * std::pow(1024.0, power) / mebibyte);
    if (mib >= minimumMemoryMiB)
        return std::nullopt;
    if (unit.isEmpty())
        return u"Memory "_s + quoted(trimmed) +
               u" has no unit, so the container tool reads it as bytes, below the 200 MiB a container "
               u"needs. Add a unit, such as 512m or 2g."_s;
    return u"Memory "_s + quoted(trimmed) + u" is below the 200 MiB a container needs."_s;
}

std::optional<QString> containerNameProblem(const QString &name)
{
    static const QRegularExpression valid(u"^[a-zA-Z0-9][a-zA-Z0-9_.-]+$"_s);
    if (valid.match(name).hasMatch() && name.size() <= 63)
        return std::nullopt;
    return u"The name "_s + quoted(name) +
           u" is not one the container tool takes: use 2 to 63 letters, digits, \"_\", \".\" or \"-\", "
           u"starting with a letter or digit."_s;
}

std::optional<QString> runOptionsProblem(const QStringList &arguments)
{
    if (arguments.isEmpty() || (arguments.first() != u"run" && arguments.first() != u"create"))
        return std::nullopt;
    const qsizetype image = imageTokenIndex(arguments, 1).value_or(arguments.size());
    const auto check = [](const QString &option, const QString &value) {
        return option == u"--cpus" || option == u"-c" ? cpusProblem(value) : memoryProblem(value);
    };
    for (qsizetype i = 1; i < image; ++i) {
        const QString &argument = arguments.at(i);
        for (const QString &option : {u"--cpus"_s, u"-c"_s, u"--memory"_s, u"-m"_s}) {
            std::optional<QString> problem;
            if (argument == option && i + 1 < image)
                problem = check(option, arguments.at(i + 1));
            else if (option.startsWith(u"--") && argument.startsWith(option + u'='))
                problem = check(option, argument.mid(option.size() + 1));
            if (problem)
                return problem;
        }
    }
    return std::nullopt;
}

} // namespace moorline

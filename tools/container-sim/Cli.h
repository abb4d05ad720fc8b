#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sim {

// Thrown to end an invocation: the text goes to stderr as is, then the process exits with code.
struct CliExit {
    int code = 1;
    QByteArray stderrText;
};

// "Error: <message>" on stderr, exit 1.
[[noreturn]] void fail(const QString &message);
// An argument error: "Error: <message>", the usage line and the help hint; exit 64.
[[noreturn]] void failUsage(const QString &message, const QString &usage, const QString &commandPath);
// A validation error raised while a command runs: shows the root usage; exit 64.
[[noreturn]] void failValidation(const QString &message);
// The tool's answer when its service is not reachable.
[[noreturn]] void failServiceDown(const QString &wrapperMessage = QString());

void writeOut(const QByteArray &bytes);
void writeErr(const QByteArray &bytes);
inline void printLine(const QString &line)
{
    writeOut(line.toUtf8() + '\n');
}
inline void printErrLine(const QString &line)
{
    writeErr(line.toUtf8() + '\n');
}
void flushOut();
// Drops everything written through writeOut/writeErr (used when one command drives others).
void setQuietOutput(bool quiet);

// Rows (header first) rendered like the tool's tables: every column but the last is
// padded to its longest cell plus two spaces.
QByteArray renderTable(const QList<QStringList> &rows);

// Dates as the tool writes them: ISO 8601 in UTC without fractional seconds.
QString isoDate(const QDateTime &time);
QDateTime nowUtc();
// Seconds since 2001-01-01 (the older releases' date encoding).
double referenceDateSeconds(const QDateTime &time);

// ByteCountFormatter-like text ("Zero KB", "512 bytes", "12 KB", "3.8 MB", "1.21 GB").
QString byteCountText(qint64 bytes);

QString randomUuid();
QString sha256Hex(const QByteArray &data);

// The size texts of --memory, --shm-size, tmpfs size= and volume -s: a number (decimals allowed),
// then an optional unit b, k, m, g, t or p (powers of 1024), optionally followed by "b" or "ib";
// no unit means bytes. Fails like the tool ("invalid size", "invalid symbol: x").
double parseSizeText(const QString &text);

// The macOS release the stand-in behaves like (CONTAINER_SIM_MACOS, default 26). Before 26 the
// tool has no `network` commands and attaches containers to the default network only.
int macosMajorVersion();
inline bool hasNetworkCommands()
{
    return macosMajorVersion() >= 26;
}

// Two levels above the folder of this executable, with a trailing "/" (the tool's install root).
QString installRoot();

// Environment helpers.
QString envString(const char *name);
int envInt(const char *name, int fallback);
void sleepMs(int ms);

} // namespace sim

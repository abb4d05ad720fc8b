#include "Cli.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace sim {

void fail(const QString &message)
{
    throw CliExit{1, "Error: " + message.toUtf8() + '\n'};
}

void failUsage(const QString &message, const QString &usage, const QString &commandPath)
{
    const QString text = u"Error: "_s + message + u"\nUsage: "_s + usage + u"\n  See '"_s + commandPath +
                         u" --help' for more information.\n"_s;
    throw CliExit{64, text.toUtf8()};
}

void failValidation(const QString &message)
{
    failUsage(message, u"container [--debug] <subcommand>"_s, u"container"_s);
}

void failServiceDown(const QString &wrapperMessage)
{
    const QString xpc = u"interrupted: \"XPC connection error: Connection invalid\""_s;
    const QString message = wrapperMessage.isEmpty() ? xpc
                                                     : u"internalError: \""_s + wrapperMessage +
                                                           u"\" (cause: \""_s + xpc + u"\")"_s;
    throw CliExit{1,
                  (u"Error: "_s + message +
                   u"\nEnsure container system service has been started with `container system start`.\n"_s)
                      .toUtf8()};
}

namespace {
bool quietOutput = false;
}

void setQuietOutput(bool quiet)
{
    quietOutput = quiet;
}

void writeOut(const QByteArray &bytes)
{
    if (quietOutput)
        return;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void writeErr(const QByteArray &bytes)
{
    if (quietOutput)
        return;
    std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void flushOut()
{
    std::fflush(stdout);
}

QByteArray renderTable(const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    QByteArray out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i + 1 < row.size())
                line += row[i].leftJustified(widths[i] + 2, u' ');
            else
                line += row[i];
        }
        out += line.toUtf8() + '\n';
    }
    return out;
}

QString isoDate(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

QDateTime nowUtc()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(-now.time().msec());
}

double referenceDateSeconds(const QDateTime &time)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return static_cast<double>(reference.msecsTo(time)) / 1000.0;
}

QString byteCountText(qint64 bytes)
{
    if (bytes <= 0)
        return u"Zero KB"_s;
    if (bytes < 1000)
        return QString::number(bytes) + (bytes == 1 ? u" byte"_s : u" bytes"_s);
    const double kb = bytes / 1000.0;
    if (kb < 1000)
        return QString::number(qRound(kb)) + u" KB"_s;
    const double mb = kb / 1000.0;
    if (mb < 1000)
        return QString::number(mb, 'f', 1) + u" MB"_s;
    return QString::number(mb / 1000.0, 'f', 2) + u" GB"_s;
}

double parseSizeText(const QString &text)
{
    const QString trimmed = text.trimmed().toLower();
    if (trimmed.isEmpty())
        fail(u"invalid size"_s);
    qsizetype unitStart = 0;
    while (unitStart < trimmed.size() && (trimmed[unitStart].isDigit() || trimmed[unitStart] == u'.'))
        ++unitStart;
    bool ok = false;
    const double value = trimmed.left(unitStart).trimmed().toDouble(&ok);
    if (!ok)
        fail(u"invalid size"_s);
    const QString unit = trimmed.mid(unitStart).trimmed();
    const QString rest = unit.mid(1);
    if (!rest.isEmpty() && rest != u"b"_s && rest != u"ib"_s)
        fail(u"invalid symbol: %1"_s.arg(unit));
    static const QString units = u"bkmgtp"_s;
    const qsizetype power = unit.isEmpty() ? 0 : units.indexOf(unit[0]);
    if (power < 0)
        fail(u"invalid symbol: %1"_s.arg(unit));
    return value * std::pow(1024.0, static_cast<double>(power));
}

int macosMajorVersion()
{
    return envInt("CONTAINER_SIM_MACOS", 26);
}

QString installRoot()
{
    const QString target = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    if (target.isEmpty())
        return u"/usr/local/"_s;
    QDir dir = QFileInfo(target).absoluteDir();
    dir.cdUp();
    return dir.absolutePath() + u'/';
}

QString randomUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString envString(const char *name)
{
    return qEnvironmentVariable(name);
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace sim

#include "state/registries/RegistrySignIn.h"

#include "json/JSONReaders.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Tried in order; the first whose word occurs in the lower-cased text gives its hint.
struct SignInHint {
    QStringView word;
    QStringView hint;
};

const SignInHint signInHints[] = {
    // errSecInteractionNotAllowed: the login keychain is locked, or out of reach (an SSH session).
    {u"-25308", u"The keychain is locked. Unlock the login keychain (Keychain Access, or security "
                u"unlock-keychain in a terminal) and sign in again."},
    {u"errsecinteractionnotallowed",
     u"The keychain is locked. Unlock the login keychain (Keychain "
     u"Access, or security unlock-keychain in a terminal) and sign in again."},
    {u"keychain", u"The keychain refused the credentials."},
    {u"401", u"The registry refused the user name or password."},
    {u"unauthorized", u"The registry refused the user name or password."},
    {u"connection refused", u"The registry could not be reached."},
    {u"could not connect", u"The registry could not be reached."},
    {u"timed out", u"The registry could not be reached."},
};

// Whether the word occurs in the text; a number only as a whole one (the status 401, not the
// digits of a port such as 5401).
bool mentions(const QString &text, QStringView word)
{
    const bool number = !word.isEmpty() && word.back().isDigit();
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if (!number || ((at == 0 || !text[at - 1].isDigit()) && (end == text.size() || !text[end].isDigit())))
            return true;
    }
    return false;
}

// The tool's message on one line: "Error: " dropped, lines joined, runs of blanks made one.
QString oneLine(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"Error: "_s))
            line = line.mid(7).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(u' ').simplified();
}

} // namespace

RegistryLogin registryLogin(const JSONObject &source)
{
    RegistryLogin login;
    login.id = firstText(source, {u"id", u"name", u"hostname"}).value_or(QString());
    login.server = firstText(source, {u"name", u"hostname", u"id"}).value_or(QString());
    login.username = firstText(source, {u"username", u"user"}).value_or(QString());
    login.modified = firstText(source, {u"modificationDate", u"modified"}).value_or(QString());
    login.created = firstText(source, {u"creationDate", u"created"}).value_or(QString());
    login.raw = source;
    return login;
}

QString signInServer(const QString &typed)
{
    QString server = typed.trimmed();
    if (const qsizetype scheme = server.indexOf(u"://"_s); scheme >= 0)
        server = server.mid(scheme + 3);
    server = server.section(u'/', 0, 0);
    static const QRegularExpression host(u"^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$"_s);
    return host.match(server).hasMatch() ? server.toLower() : QString();
}

QString storedServerName(const QString &server)
{
    return server == u"docker.io"_s ? u"registry-1.docker.io"_s : server;
}

QString signInProblem(const QString &server, const QString &user, const QString &password)
{
    if (signInServer(server).isEmpty())
        return server.trimmed().isEmpty() ? u"Enter the registry's server."_s
                                          : u"The server is not a host name (example: ghcr.io)."_s;
    if (user.trimmed().isEmpty())
        return u"Enter the user name."_s;
    // The tool would read it as an option.
    if (user.trimmed().startsWith(u'-'))
        return u"A user name cannot start with \"-\"."_s;
    if (password.trimmed().isEmpty())
        return u"Enter the password or token."_s;
    return {};
}

QString signInFailureMessage(const QString &server, qint32 exitCode, const QString &stderrText)
{
    const QString said = oneLine(stderrText);
    const QString lower = said.toLower();
    QString hint;
    for (const SignInHint &candidate : signInHints) {
        if (mentions(lower, candidate.word)) {
            hint = candidate.hint.toString();
            break;
        }
    }
    QString message = u"Could not sign in to %1: "_s.arg(server);
    if (said.isEmpty())
        return message + u"the tool ended with exit code %1."_s.arg(exitCode);
    return hint.isEmpty() ? message + said : message + hint + u" ("_s + said + u')';
}

} // namespace moorline

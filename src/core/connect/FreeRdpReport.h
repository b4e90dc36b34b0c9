#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What FreeRDP tells as it connects, in the program's own words, and the certificates it trusts. FreeRDP writes
// its log and its certificate questions to its standard channels; the launcher keeps them while it watches.
namespace FreeRdpReport {

// The longest password FreeRDP reads as a line of its standard input (its buffer is 512 bytes with the end).
inline constexpr qsizetype PasswordBytes = 511;

// Makes FreeRDP say how far it got: its connection states (CONNECTION_STATE_NLA is the check of the credentials,
// CONNECTION_STATE_ACTIVE the session) and the drawing it sets up once the session is there.
QString logSwitch();

// A line that says the session is up.
bool saysConnected(const QByteArray &line);

struct Outcome
{
    enum class Kind { CertificateChanged, LoginRefused, Unreachable, Other };
    Kind kind = Kind::Other;
    QString oldFingerprint; // certificate changed: the one trusted so far
    QString newFingerprint; // and the one the server showed
    QString knownHostsFile; // where FreeRDP says it keeps the trusted ones, when it says
    QStringList lastLines;  // its last warnings and errors, without time stamps
};
// Reads FreeRDP's output after it ended with `exitCode`.
Outcome outcomeOf(int exitCode, const QByteArray &output);

// FreeRDP 2's store of trusted certificates: $XDG_CONFIG_HOME/freerdp/known_hosts2 (~/.config without it).
QString knownHostsFile();
// The fingerprint stored for host and port. FreeRDP keeps the host in lower case, an IPv6 one without brackets.
std::optional<QString> storedFingerprint(const QString &file, const QString &host, const QString &port);
// Puts `fingerprint` in place of `old` on host and port's line, every other line as it was. False when there is
// no such line or the file cannot be written.
bool replaceFingerprint(const QString &file, const QString &host, const QString &port, const QString &old,
                        const QString &fingerprint);

// The texts the user sees. `server` is host:port ([v6]:port).
QString changedQuestion(const QString &server, const QString &oldFingerprint, const QString &newFingerprint);
QString changedText(const QString &server, const QString &oldFingerprint, const QString &newFingerprint);
QString trustNotWrittenText(const QString &file);
QString loginRefusedText(const QString &server, const QString &user);
QString unreachableText(const QString &server);
QString otherText(const QString &program, int exitCode, const QStringList &lastLines);
QString firstCertificateText(const QString &server, const QString &fingerprint);
QString unreadablePasswordText();

} // namespace FreeRdpReport

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a double-click starts for each connection type, and how each tool's arguments are made. Each value is one
// argument: a password with a space or a quote reaches the tool whole.
namespace Connection {

enum class Type { WinBox, WinBox3, Ssh, Rdp };

struct Tool
{
    QString typeText; // the stored 类型, compared case-sensitively
    QString fileName; // looked for in AppDir
    // Untranslated texts: shown through QCoreApplication::translate("Connection", …).
    const char *missingMessage; // shown when it is not there
    const char *choiceCaption;  // caption of the address choice window
    QString defaultPort;        // used when the address has no ":" (empty: the address goes whole)
};

std::optional<Type> typeOf(const QString &typeText);
// The type whose address choice window has this caption, as shown.
std::optional<Type> typeOfCaption(const QString &caption);
const Tool &tool(Type type);

// The tool's path in appDir, or empty when it is missing. Any of the tool's names on this system counts
// (ToolNames::candidates).
QString findTool(const QString &appDir, const QString &fileName);

struct Address
{
    QString host;
    QString port;
};
// Splits at the first ":"; without one, the port is the default. An IPv6 literal is the host whole: bare (the
// default port), or in brackets with an optional ":port" after them (the host without its brackets).
Address parseAddress(const QString &address, const QString &defaultPort);
// An IPv6 literal without brackets ("fe80::1", "fe80::1%eth0", "::ffff:10.0.0.1"). A zone is an interface's name
// (letters, digits, "_", "-", ".", at most 15) or its number.
bool isIpv6(const QString &host);

// What the tools are given as a host is never read as an option: an address list whose every piece is a host
// name, an IPv4 or IPv6 literal, with a port of 1-65535 after a colon where it has one. Empty pieces count as
// nothing (the list may end in a separator). The first piece that is none of these, or nothing.
std::optional<QString> badAddress(const QString &addresses);
// A user name a tool would read as an option.
bool badUser(const QString &user);
// Why a connection to this address as this user is not started (a vault written before these checks may hold
// such values); nothing when it may be.
std::optional<QString> refusedConnection(const QString &address, const QString &user);

// Several addresses are separated by ","; empty pieces count (a trailing comma gives a second, empty one).
QStringList splitAddresses(const QString &addresses);
// The caption of an address button: shortened to 8 + "..." + 8 characters from 19 characters on.
QString buttonCaption(const QString &address);

// The knock goes to the host part of the address, never to an IPv6 one (bare or bracketed).
std::optional<QString> knockHost(const QString &address);
inline constexpr quint16 DefaultKnockPort = 1618;

QStringList winboxArguments(const QString &address, const QString &user, const QString &password);
QStringList puttyArguments(const Address &address, const QString &user, const QString &password);
QStringList rdpArguments(const Address &address, const QString &user, const QString &password);

// The RDP options: the size switches after the password, each switch one argument.
struct RdpSize
{
    QString objectName;
    QString caption; // untranslated: also what the command line takes; shown through translate("Connection", …)
    QStringList switches;
};
const QList<RdpSize> &rdpSizes();
QStringList rdp2Arguments(const Address &address, const QString &user, const QString &password,
                          const QStringList &switches);

// The tools a Linux desktop has on PATH. None of these takes the password as an argument.

// PuTTY reads the password from a file (a FIFO of ours) since 0.77; an older one only takes -pw.
QStringList puttyFileArguments(const Address &address, const QString &user, const QString &passwordFile);
// The release in `putty --version` ("Release 0.78"); nothing when it does not say.
std::optional<int> puttyMinorRelease(const QString &versionText);
bool puttyTakesPasswordFile(const QString &versionText);

// A jump host as ssh passes it: the first address of its entry, its user and password, and its name for what is
// said. A chain lists them from the first one reached (outermost) to the one next to the target.
struct Hop
{
    QString name;
    Address address;
    QString user;
    QString password;
};
using Chain = QList<Hop>;

// Why a connection through this jump host is not started; nothing when it may be. ssh writes a jump host's user,
// host and port into a command line its shell runs: only what no shell reads as more than a word goes there.
std::optional<QString> refusedJump(const Hop &hop);
// ssh's -J value: "user@host:port,…", outermost first, an IPv6 host in brackets.
QString jumpList(const Chain &jumps);

// OpenSSH in a terminal: the terminal's arguments, the password comes through the askpass helper.
QStringList terminalSshArguments(const QString &ssh, const Address &address, const QString &user,
                                 const Chain &jumps = {});
// The arguments of ssh itself: the user's own options before the host, a command after it; through the jump hosts
// when there are any.
QStringList sshArguments(const Address &address, const QString &user, const QStringList &extra = {},
                         const Chain &jumps = {});
// A forward from `listen` (127.0.0.1:PORT, or the path of a Unix socket) to `target` as the last jump host reaches
// it, through the ones before it; no command, no terminal, and an end when it cannot listen.
QStringList forwardArguments(const Chain &jumps, const QString &listen, const Address &target);

// FreeRDP: trust on first use of the server's certificate, spelled as the version found understands it.
QString freerdpCertificateSwitch(const QString &versionText);
// The password goes to FreeRDP's standard input (/from-stdin:force), a line of its own. A host that is a path is a
// Unix socket (a forward of ours); the port is then only what the certificate is kept under.
QStringList freerdpArguments(const Address &address, const QString &user, const QString &certificateSwitch,
                             const QStringList &switches);
// FreeRDP at a forwarded port: trust on first use, the certificate checked and kept under the target's own name.
QStringList freerdpCertificateSwitches(const QString &versionText, const QString &targetHost);
// What the background-desktop answer asks of FreeRDP: the console (admin) session at FreeRDP's own size.
QStringList freerdpBackgroundSwitches();

} // namespace Connection

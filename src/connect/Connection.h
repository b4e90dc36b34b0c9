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
    QString typeText;       // the stored 类型, compared case-sensitively
    QString fileName;       // looked for in AppDir
    QString missingMessage; // shown when it is not there
    QString choiceCaption;  // caption of the address choice window
    QString defaultPort;    // used when the address has no ":" (empty: the address goes whole)
};

std::optional<Type> typeOf(const QString &typeText);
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
// Splits at the first ":"; without one, the port is the default.
Address parseAddress(const QString &address, const QString &defaultPort);

// Several addresses are separated by ","; empty pieces count (a trailing comma gives a second, empty one).
QStringList splitAddresses(const QString &addresses);
// The caption of an address button: shortened to 8 + "..." + 8 characters from 19 characters on.
QString buttonCaption(const QString &address);

// The knock goes to the host part of the address, never to a bracketed (IPv6) one.
std::optional<QString> knockHost(const QString &address);
inline constexpr quint16 DefaultKnockPort = 1618;

QStringList winboxArguments(const QString &address, const QString &user, const QString &password);
QStringList puttyArguments(const Address &address, const QString &user, const QString &password);
QStringList rdpArguments(const Address &address, const QString &user, const QString &password);

// The RDP options: the size switches after the password, each switch one argument.
struct RdpSize
{
    QString objectName;
    QString caption;
    QStringList switches;
};
const QList<RdpSize> &rdpSizes();
QStringList rdp2Arguments(const Address &address, const QString &user, const QString &password,
                          const QStringList &switches);

} // namespace Connection

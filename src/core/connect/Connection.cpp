#include "core/connect/Connection.h"

#include "platform/ToolNames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace Connection {

namespace {

const Tool Tools[] = {
    {QStringLiteral("winbox"), QStringLiteral("winbox.exe"),
     QT_TRANSLATE_NOOP("Connection", "当前目录没有找到winbox,请将winbox放在本程序同目录。"),
     QT_TRANSLATE_NOOP("Connection", "WINBOX连接"), QString()},
    {QStringLiteral("winbox3"), QStringLiteral("winbox3.exe"),
     QT_TRANSLATE_NOOP("Connection", "当前目录没有找到winbox3,请将winbox3放在本程序同目录。"),
     QT_TRANSLATE_NOOP("Connection", "WINBOX3连接"), QString()},
    {QStringLiteral("ssh"), QStringLiteral("putty.exe"),
     QT_TRANSLATE_NOOP("Connection", "当前目录没有找到putty,请将putty放在本程序同目录。"),
     QT_TRANSLATE_NOOP("Connection", "SSH连接"), QStringLiteral("22")},
    {QStringLiteral("mstsc"), QStringLiteral("rdp.exe"),
     QT_TRANSLATE_NOOP("Connection", "当前目录没有找到rdp,请将rdp放在本程序同目录。"),
     QT_TRANSLATE_NOOP("Connection", "RDP连接"), QStringLiteral("3389")},
};

// An IPv6 literal, bare or in brackets with a port after them: its colons are not the port's.
std::optional<Address> ipv6Address(const QString &address, const QString &defaultPort)
{
    if (!address.startsWith(u'['))
        return isIpv6(address) ? std::optional<Address>(Address{address, defaultPort}) : std::nullopt;
    const qsizetype close = address.indexOf(u']');
    if (close < 0 || !isIpv6(address.mid(1, close - 1)))
        return std::nullopt;
    const QString host = address.mid(1, close - 1);
    const QString rest = address.mid(close + 1);
    if (rest.isEmpty())
        return Address{host, defaultPort};
    if (rest.startsWith(u':'))
        return Address{host, rest.mid(1)};
    return std::nullopt;
}

// Host and port as /v: reads them: an IPv6 host in brackets.
QString hostAndPort(const Address &address)
{
    const QString host = address.host.contains(u':') ? u'[' + address.host + u']' : address.host;
    return host + u':' + address.port;
}

} // namespace

std::optional<Type> typeOf(const QString &typeText)
{
    for (int i = 0; i < 4; ++i)
        if (Tools[i].typeText == typeText)
            return Type(i);
    return std::nullopt;
}

std::optional<Type> typeOfCaption(const QString &caption)
{
    for (int i = 0; i < 4; ++i)
        if (QCoreApplication::translate("Connection", Tools[i].choiceCaption) == caption)
            return Type(i);
    return std::nullopt;
}

const Tool &tool(Type type)
{
    return Tools[static_cast<int>(type)];
}

QString findTool(const QString &appDir, const QString &fileName)
{
    for (const QString &name : ToolNames::candidates(fileName)) {
        const QFileInfo info(appDir + name);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

bool isIpv6(const QString &host)
{
    // Only the literal itself: the parser would also take it with brackets or spaces around it.
    const qsizetype percent = host.indexOf(u'%');
    const QStringView literal = QStringView(host).left(percent < 0 ? host.size() : percent);
    const bool plain = std::all_of(literal.begin(), literal.end(), [](QChar ch) {
        return ch == u':' || ch == u'.' || (ch.unicode() < 128 && std::isxdigit(ch.unicode()));
    });
    // The parser takes any text as a zone; a tool would get it whole, brackets and colons included.
    if (percent >= 0) {
        const QStringView zone = QStringView(host).mid(percent + 1);
        const bool interfaceName =
            !zone.isEmpty() && zone.size() <= 15 && std::all_of(zone.begin(), zone.end(), [](QChar ch) {
                return ch.unicode() < 128 && (std::isalnum(ch.unicode()) || ch == u'_' || ch == u'-' || ch == u'.');
            });
        if (!interfaceName)
            return false;
    }
    QHostAddress parsed;
    return plain && host.contains(u':') && parsed.setAddress(host) &&
           parsed.protocol() == QAbstractSocket::IPv6Protocol;
}

namespace {

// A host name (letters and digits of any script, and the few marks names and IPv4 literals use), or an IPv6
// literal: never an option's "-" first, nor what a tool reads as a user ("@"), a path ("/") or a second value.
bool goodHost(const QString &host)
{
    if (isIpv6(host))
        return true;
    if (host.isEmpty() || host.front() == u'-' || host.front() == u'.')
        return false;
    return std::all_of(host.begin(), host.end(), [](QChar ch) {
        return ch.isLetterOrNumber() || ch.isMark() || ch == u'-' || ch == u'.' || ch == u'_';
    });
}

bool goodPort(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    return ok && digits && number >= 1 && number <= 65535;
}

} // namespace

std::optional<QString> badAddress(const QString &addresses)
{
    for (const QString &piece : splitAddresses(addresses)) {
        if (piece.isEmpty())
            continue;
        if (const std::optional<Address> v6 = ipv6Address(piece, QString())) {
            if (piece.startsWith(u'[') && piece.contains(QStringLiteral("]:")) && !goodPort(v6->port))
                return piece;
            continue;
        }
        const Address a = parseAddress(piece, QString());
        if (!goodHost(a.host) || (piece.contains(u':') && !goodPort(a.port)))
            return piece;
    }
    return std::nullopt;
}

bool badUser(const QString &user)
{
    return user.startsWith(u'-');
}

std::optional<QString> refusedConnection(const QString &address, const QString &user)
{
    // Only what a tool could read as an option: a port that is no number fails in the tool, as it always did.
    if (!address.isEmpty() && !goodHost(parseAddress(address, QString()).host))
        return QCoreApplication::translate("Connection", "地址“%1”不是主机名或 IP 地址，未启动连接。").arg(address);
    if (badUser(user))
        return QCoreApplication::translate("Connection", "用户名“%1”以“-”开头，未启动连接。").arg(user);
    return std::nullopt;
}

Address parseAddress(const QString &address, const QString &defaultPort)
{
    if (std::optional<Address> v6 = ipv6Address(address, defaultPort))
        return *v6;
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0)
        return {address, defaultPort};
    return {address.left(colon), address.mid(colon + 1)};
}

QStringList splitAddresses(const QString &addresses)
{
    return addresses.split(u',');
}

QString buttonCaption(const QString &address)
{
    if (address.size() < 19)
        return address;
    return address.left(8) + QStringLiteral("...") + address.right(8);
}

std::optional<QString> knockHost(const QString &address)
{
    // The knock is an IPv4 datagram; an IPv6 host (bare or bracketed) gets none.
    const QString host = parseAddress(address, QString()).host;
    if (host.contains(u'[') || host.contains(u':'))
        return std::nullopt;
    return host;
}

QStringList winboxArguments(const QString &address, const QString &user, const QString &password)
{
    return {address, user, password};
}

QStringList puttyArguments(const Address &address, const QString &user, const QString &password)
{
    return {QStringLiteral("-ssh"), address.host, QStringLiteral("-P"),  address.port,
            QStringLiteral("-l"),   user,         QStringLiteral("-pw"), password};
}

QStringList rdpArguments(const Address &address, const QString &user, const QString &password)
{
    return {address.host,        address.port,       user, QStringLiteral("127.0.0.1"), password, QStringLiteral("0"),
            QStringLiteral("0"), QStringLiteral("0")};
}

const QList<RdpSize> &rdpSizes()
{
    static const QList<RdpSize> sizes = {
        {QStringLiteral("分辨率1"), QStringLiteral("1024*768"), {"/w:1024", "/h:768", "/console"}},
        {QStringLiteral("分辨率2"), QStringLiteral("1280*800"), {"/w:1280", "/h:800", "/console"}},
        {QStringLiteral("分辨率3"), QStringLiteral("1366*768"), {"/w:1366", "/h:768", "/console"}},
        {QStringLiteral("分辨率4"), QStringLiteral("1400*900"), {"/w:1400", "/h:900", "/console"}},
        {QStringLiteral("全屏"), QString::fromUtf8(QT_TRANSLATE_NOOP("Connection", "全屏")), {"/f", "/console"}},
    };
    return sizes;
}

QStringList rdp2Arguments(const Address &address, const QString &user, const QString &password,
                          const QStringList &switches)
{
    return QStringList{QStringLiteral("/v:") + hostAndPort(address), QStringLiteral("/u:") + user,
                       QStringLiteral("/p:") + password} +
           switches;
}

QStringList puttyFileArguments(const Address &address, const QString &user, const QString &passwordFile)
{
    return {QStringLiteral("-ssh"), address.host, QStringLiteral("-P"),      address.port,
            QStringLiteral("-l"),   user,         QStringLiteral("-pwfile"), passwordFile};
}

std::optional<int> puttyMinorRelease(const QString &versionText)
{
    static const QRegularExpression release(QStringLiteral("\\bRelease 0\\.(\\d+)"));
    const QRegularExpressionMatch m = release.match(versionText);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

bool puttyTakesPasswordFile(const QString &versionText)
{
    // A PuTTY that does not tell its release is a new one: a -pwfile it does not know fails loudly, a -pw leaks.
    const std::optional<int> minor = puttyMinorRelease(versionText);
    return !minor || *minor >= 77;
}

std::optional<QString> refusedJump(const Hop &hop)
{
    // Letters of any script are bytes no shell splits at; "%" is ssh's own escape in that command line.
    const auto word = [](const QString &text) {
        return !text.isEmpty() && text.front() != u'-' && std::all_of(text.begin(), text.end(), [](QChar ch) {
            return ch.isLetterOrNumber() || ch.isMark() || ch == u'.' || ch == u'_' || ch == u'-';
        });
    };
    const bool host = isIpv6(hop.address.host) ? !hop.address.host.contains(u'%') : goodHost(hop.address.host);
    if (!host || !goodPort(hop.address.port))
        return QCoreApplication::translate("Connection", "跳板“%1”的地址“%2”不能交给 ssh 做跳板，未启动连接。")
            .arg(hop.name, hop.address.host + u':' + hop.address.port);
    if (!word(hop.user))
        return QCoreApplication::translate("Connection",
                                           "跳板“%1”的用户名“%2”含有 ssh 经跳板连接时不能安全传递的字符，未启动连接。")
            .arg(hop.name, hop.user);
    return std::nullopt;
}

QString jumpList(const Chain &jumps)
{
    QStringList hops;
    for (const Hop &hop : jumps) {
        const QString host = hop.address.host.contains(u':') ? u'[' + hop.address.host + u']' : hop.address.host;
        hops << hop.user + u'@' + host + u':' + hop.address.port;
    }
    return hops.join(u',');
}

namespace {

QStringList jumpArguments(const Chain &jumps)
{
    return jumps.isEmpty() ? QStringList() : QStringList{QStringLiteral("-J"), jumpList(jumps)};
}

} // namespace

QStringList forwardArguments(const Chain &jumps, const QString &listen, const Address &target)
{
    const Hop &last = jumps.last();
    const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
    return QStringList{QStringLiteral("-N"),
                       QStringLiteral("-o"),
                       QStringLiteral("ExitOnForwardFailure=yes"),
                       QStringLiteral("-o"),
                       QStringLiteral("StreamLocalBindUnlink=yes"),
                       QStringLiteral("-L"),
                       listen + u':' + host + u':' + target.port,
                       QStringLiteral("-p"),
                       last.address.port,
                       QStringLiteral("-l"),
                       last.user} +
           jumpArguments(jumps.mid(0, jumps.size() - 1)) + QStringList{QStringLiteral("--"), last.address.host};
}

QStringList sshArguments(const Address &address, const QString &user, const QStringList &extra, const Chain &jumps)
{
    // ssh reads its options up to the host: the user's own options go before it, a command after it.
    static const QString withValue = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
    qsizetype i = 0;
    qsizetype optionsEnd = -1; // where the user's own "--" stands: ours takes its place
    while (i < extra.size()) {
        const QString &a = extra[i];
        if (a == QStringLiteral("--")) {
            optionsEnd = i++;
            break;
        }
        if (a.size() < 2 || !a.startsWith(u'-'))
            break;
        ++i;
        // A letter that takes a value takes the rest of the word, or the next word.
        for (qsizetype c = 1; c < a.size(); ++c) {
            if (withValue.contains(a[c])) {
                if (c == a.size() - 1)
                    ++i;
                break;
            }
        }
    }
    i = std::min(i, extra.size());
    // The options end before the host, so a stored host can never be read as one.
    return QStringList{QStringLiteral("-p"), address.port, QStringLiteral("-l"), user} + jumpArguments(jumps) +
           extra.mid(0, optionsEnd >= 0 ? optionsEnd : i) + QStringList{QStringLiteral("--"), address.host} +
           extra.mid(i);
}

QStringList terminalSshArguments(const QString &ssh, const Address &address, const QString &user, const Chain &jumps)
{
    return QStringList{QStringLiteral("-e"), ssh} + sshArguments(address, user, {}, jumps);
}

QString freerdpCertificateSwitch(const QString &versionText)
{
    // "/cert:tofu" since 2.11 (and in 3); older 2.x know only "/cert-tofu".
    static const QRegularExpression version(QStringLiteral("FreeRDP version (\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = version.match(versionText);
    if (m.hasMatch() && m.captured(1).toInt() == 2 && m.captured(2).toInt() < 11)
        return QStringLiteral("/cert-tofu");
    return QStringLiteral("/cert:tofu");
}

QStringList freerdpCertificateSwitches(const QString &versionText, const QString &targetHost)
{
    // One /cert: switch holds every choice (a second would replace the first); older 2.x spell each on its own.
    const QString tofu = freerdpCertificateSwitch(versionText);
    if (tofu == QStringLiteral("/cert-tofu"))
        return {tofu, QStringLiteral("/cert-name:") + targetHost};
    return {QStringLiteral("/cert:tofu,name:") + targetHost};
}

QStringList freerdpArguments(const Address &address, const QString &user, const QString &certificateSwitch,
                             const QStringList &switches)
{
    // FreeRDP 2.11 reads "[v6]:port" as port 0; the port as a switch of its own it reads right, in 2 and 3.
    const bool socket = address.host.startsWith(u'/'), bracketed = !socket && address.host.contains(u':');
    const QStringList target =
        socket || bracketed ? QStringList{QStringLiteral("/v:") + (socket ? address.host : u'[' + address.host + u']'),
                                          QStringLiteral("/port:") + address.port}
                            : QStringList{QStringLiteral("/v:") + hostAndPort(address)};
    // The password comes as a line on standard input, read before FreeRDP connects: never in its command line.
    return target + QStringList{QStringLiteral("/u:") + user, QStringLiteral("/from-stdin:force"), certificateSwitch} +
           switches;
}

QStringList freerdpBackgroundSwitches()
{
    return {QStringLiteral("/admin")};
}

} // namespace Connection

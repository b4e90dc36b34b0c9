#include "core/interchange/SshConfigReader.h"

#include "core/connect/Connection.h"
#include "core/interchange/ImportReading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netdb.h>
#endif

namespace SshConfigReader {

using namespace ImportSources;

namespace {

bool sshBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t';
}

// A line's words as ssh splits them: blanks separate, single or double quotes group, a backslash escapes a quote,
// a backslash or (outside quotes) a blank, and a word that begins with # ends the line.
QStringList sshWords(const QString &text, const QString &file, int line)
{
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (sshBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == u'#')
            break;
        QString word;
        QChar quote;
        for (; i < text.size(); ++i) {
            const QChar ch = text[i];
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            if (ch == u'\\' && (next == u'\'' || next == u'"' || next == u'\\' || (quote.isNull() && next == u' '))) {
                word += next;
                ++i;
            } else if (quote.isNull() && sshBlank(ch)) {
                break;
            } else if (quote.isNull() && (ch == u'"' || ch == u'\'')) {
                quote = ch;
            } else if (!quote.isNull() && ch == quote) {
                quote = QChar();
            } else {
                word += ch;
            }
        }
        if (!quote.isNull())
            malformed(file, line, QCoreApplication::translate("SshConfigReader", "引号没有闭合。"));
        words << word;
    }
    return words;
}

bool sshWildcard(const QString &pattern)
{
    return pattern.startsWith(u'!') || pattern.contains(u'*') || pattern.contains(u'?');
}

// A port as ssh reads one: a decimal number (leading zeros and + allowed) or a service name.
std::optional<int> sshPort(const QString &value)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok)
        return number >= 1 && number <= 65535 ? std::optional(number) : std::nullopt;
#ifdef Q_OS_UNIX
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    const QByteArray name = value.toUtf8();
    if (getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(quint16(found->s_port));
#endif
    return std::nullopt;
}

// The keys the import takes from a config; the rest are ssh's business.
enum class SshKey { HostName, Port, User, ProxyJump, ProxyCommand };

struct SshSetting
{
    SshKey key;
    QString value;
};

// The lines from one Host or Match line to the next; the first section holds what comes before the first Host.
struct SshSection
{
    enum class Kind { Everyone, Host, Match } kind = Kind::Everyone;
    QStringList patterns;
    QList<SshSetting> settings;
};

// What ssh makes of a host: of each key the first value met in a section that applies.
struct SshHost
{
    std::optional<QString> hostName, port, user, proxyJump, proxyCommand;
};

// The sections of a whole file, ready to resolve many names. A section of plain names applies only to those
// names and is looked up; the others are matched pattern by pattern. All of it is counted, so a file made to
// take hours (a hundred thousand hosts under as many wildcard patterns) is refused instead.
class SshResolver
{
public:
    SshResolver(const QList<SshSection> &sections, const QString &file) : m_sections(sections), m_file(file)
    {
        for (qsizetype i = 0; i < m_sections.size(); ++i) {
            const SshSection &s = m_sections[i];
            if (s.kind == SshSection::Kind::Match)
                continue; // its conditions (exec, canonical, ...) are not ours to judge: its settings are left out
            if (s.kind == SshSection::Kind::Host && std::none_of(s.patterns.begin(), s.patterns.end(), sshWildcard)) {
                for (const QString &name : s.patterns)
                    if (m_plain[name].isEmpty() || m_plain[name].last() != i)
                        m_plain[name] << i;
                continue;
            }
            QList<QByteArray> patterns;
            for (const QString &p : s.patterns)
                patterns << p.toUtf8();
            m_general << General{i, patterns};
        }
    }

    SshHost resolve(const QString &host)
    {
        const QByteArray name = host.toUtf8();
        const QList<qsizetype> plain = m_plain.value(host);
        SshHost h;
        // Both lists are in file order: merged, every section that applies is met in file order.
        qsizetype p = 0, g = 0;
        while (p < plain.size() || g < m_general.size()) {
            qsizetype at;
            if (g == m_general.size() || (p < plain.size() && plain[p] < m_general[g].section)) {
                at = plain[p++];
            } else {
                const General &general = m_general[g++];
                if (m_sections[general.section].kind == SshSection::Kind::Host && !matches(name, general.patterns))
                    continue;
                at = general.section;
            }
            for (const SshSetting &s : m_sections[at].settings) {
                spend(1);
                apply(h, s);
            }
        }
        return h;
    }

private:
    struct General
    {
        qsizetype section;
        QList<QByteArray> patterns; // the Host patterns in UTF-8; none for the lines before the first Host
    };

    static void apply(SshHost &h, const SshSetting &s)
    {
        switch (s.key) {
        case SshKey::HostName:
            h.hostName = h.hostName.value_or(s.value);
            break;
        case SshKey::Port:
            h.port = h.port.value_or(s.value);
            break;
        case SshKey::User:
            h.user = h.user.value_or(s.value);
            break;
        case SshKey::ProxyJump:
            // ssh takes a jump only while no jump and no proxy command is set; a later ProxyCommand then loses.
            if (!h.proxyJump && !h.proxyCommand)
                h.proxyJump = s.value;
            break;
        case SshKey::ProxyCommand:
            h.proxyCommand = h.proxyCommand.value_or(s.value);
            break;
        }
    }

    // A Host line applies when one of its patterns matches and none of its negated (!) ones does.
    bool matches(const QByteArray &host, const QList<QByteArray> &patterns)
    {
        bool matched = false;
        for (const QByteArray &pattern : patterns) {
            const bool negated = pattern.startsWith('!');
            if (!patternMatches(host, negated ? QByteArrayView(pattern).sliced(1) : QByteArrayView(pattern)))
                continue;
            if (negated)
                return false;
            matched = true;
        }
        return matched;
    }

    // A Host pattern as ssh matches it, on the bytes and with case: * any run, ? one byte, the rest itself.
    bool patternMatches(QByteArrayView host, QByteArrayView pattern)
    {
        qsizetype h = 0, p = 0, starAt = -1, starHost = 0;
        while (h < host.size()) {
            spend(1);
            if (p < pattern.size() && pattern[p] == '*') {
                starAt = p++;
                starHost = h;
            } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == host[h])) {
                ++h;
                ++p;
            } else if (starAt >= 0) {
                p = starAt + 1;
                h = ++starHost;
            } else {
                return false;
            }
        }
        spend(1);
        while (p < pattern.size() && pattern[p] == '*')
            ++p;
        return p == pattern.size();
    }

    void spend(qint64 steps)
    {
        // Ten thousand hosts under fifty wildcard blocks take about a tenth of this.
        constexpr qint64 MaxSteps = 100'000'000;
        m_steps += steps;
        if (m_steps > MaxSteps)
            malformed(
                m_file, 0,
                QCoreApplication::translate("SshConfigReader", "主机和 Host 模式多得不像是真实的配置，没有读取。"));
    }

    const QList<SshSection> &m_sections;
    QString m_file;
    QHash<QString, QList<qsizetype>> m_plain; // name -> the sections of plain names that name it
    QList<General> m_general;                 // every other section, the lines before the first Host first
    qint64 m_steps = 0;
};

// A line's keyword as written and what follows it: "Keyword value" or "Keyword=value", blanks around either.
std::pair<QString, QString> sshLine(QString text)
{
    while (!text.isEmpty() && (sshBlank(text.back()) || text.back() == u'\f'))
        text.chop(1);
    qsizetype start = 0;
    while (start < text.size() && sshBlank(text[start]))
        ++start;
    qsizetype end = start;
    while (end < text.size() && !sshBlank(text[end]) && text[end] != u'=')
        ++end;
    qsizetype from = end;
    while (from < text.size() && sshBlank(text[from]))
        ++from;
    if (from < text.size() && text[from] == u'=')
        ++from;
    while (from < text.size() && sshBlank(text[from]))
        ++from;
    return {text.mid(start, end - start), text.mid(from)};
}

// The setting of a line whose key the import takes, its value judged as ssh judges it; none for any other key.
std::optional<SshSetting> sshSetting(const QString &keywordText, const QStringList &words, const QString &rest,
                                     const QString &file, int lineNo)
{
    const QString keyword = keywordText.toLower();
    const std::optional<SshKey> key = keyword == QLatin1String("hostname")       ? SshKey::HostName
                                      : keyword == QLatin1String("port")         ? SshKey::Port
                                      : keyword == QLatin1String("user")         ? SshKey::User
                                      : keyword == QLatin1String("proxyjump")    ? SshKey::ProxyJump
                                      : keyword == QLatin1String("proxycommand") ? std::optional(SshKey::ProxyCommand)
                                                                                 : std::nullopt;
    if (!key)
        return std::nullopt;
    QString value = words[0];
    // ssh takes a jump or a proxy command as the rest of the line; the others are one word, as it checks.
    if (*key == SshKey::ProxyJump || *key == SshKey::ProxyCommand) {
        value = rest;
    } else if (words.size() > 1) {
        malformed(file, lineNo,
                  QCoreApplication::translate("SshConfigReader", "%1 后面只能有一个值。").arg(keywordText));
    }
    if (*key == SshKey::Port) {
        const std::optional<int> port = sshPort(value);
        if (!port)
            malformed(file, lineNo,
                      QCoreApplication::translate("SshConfigReader", "Port 的值 %1 不是端口号。").arg(value));
        value = QString::number(*port);
    }
    return SshSetting{*key, value};
}

// HostName with ssh's %h (the name given) and %%; any other % stops ssh, so the host is not stored.
std::optional<QString> sshExpandHostName(const QString &value, const QString &host, QString *why)
{
    // Far past what the address field holds (the editor refuses it), and short of a %h%h%h... that fills memory.
    constexpr qsizetype Enough = 1024;
    QString out;
    for (qsizetype i = 0; i < value.size() && out.size() <= Enough; ++i) {
        if (value[i] != u'%') {
            out += value[i];
            continue;
        }
        const QString token = value.mid(i, 2);
        if (token == QLatin1String("%%") || token == QLatin1String("%h")) {
            out += token == QLatin1String("%h") ? host : QStringLiteral("%");
            ++i;
            continue;
        }
        *why = QCoreApplication::translate("SshConfigReader", "HostName %1 含有 ssh 不能展开的 %2").arg(value, token);
        return std::nullopt;
    }
    return out;
}

// ssh lower-cases a host name it is going to look up, not an address.
QString sshLowerCase(QString host)
{
    if (Connection::isIpv6(host))
        return host;
    for (QChar &ch : host)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return host;
}

Candidate sshCandidate(const SshHost &h, const QString &name, const QString &origin)
{
    Candidate c;
    c.name = name;
    c.type = SshType;
    c.origin = origin;
    c.user = h.user.value_or(QString());
    QString why;
    const std::optional<QString> hostName = h.hostName ? sshExpandHostName(*h.hostName, name, &why) : name;
    if (hostName)
        setAddress(c, sshLowerCase(*hostName), h.port.value_or(QString()));
    else
        c.invalid = why;
    return c;
}

// A port as ssh takes one in a jump: a decimal number of 1-65535.
bool sshJumpPort(const QString &port)
{
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    return ok && number >= 1 && number <= 65535 &&
           std::all_of(port.begin(), port.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
}

// A character no host or user name has, or one a shell would take for something else.
bool sshOddCharacter(QChar ch)
{
    return ch.isSpace() || ch.category() == QChar::Other_Control ||
           QStringView(u"'\"\\$`;&|<>()*?~{}!#%,").contains(ch);
}

// One hop of a ProxyJump as ssh reads it: "[user@]host[:port]" (host "[v6]" with a port) or
// "ssh://[user@]host[:port]"; none for what ssh refuses or no host name is.
std::optional<JumpHop> sshJumpHop(QString text)
{
    if (text.startsWith(QLatin1String("ssh://"))) {
        text = text.mid(6);
        if (text.endsWith(u'/'))
            text.chop(1);
    }
    JumpHop hop;
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) {
        hop.user = text.left(at);
        text = text.mid(at + 1);
        if (hop.user.isEmpty())
            return std::nullopt;
    }
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && rest[0] != u':' && rest[0] != u'/')
            return std::nullopt;
        port = rest.mid(1);
        text = text.mid(1, close - 1);
    } else if (const auto separator =
                   std::find_if(text.begin(), text.end(), [](QChar ch) { return ch == u':' || ch == u'/'; });
               separator != text.end()) {
        const qsizetype at = separator - text.begin();
        port = text.mid(at + 1);
        text = text.left(at);
    }
    if (text.isEmpty() || (!port.isEmpty() && !sshJumpPort(port)) ||
        std::any_of(text.begin(), text.end(), sshOddCharacter) ||
        std::any_of(hop.user.begin(), hop.user.end(), sshOddCharacter))
        return std::nullopt;
    hop.name = text;
    hop.port = port.isEmpty() ? port : QString::number(port.toInt());
    return hop;
}

// "ssh -W %h:%p HOST" (-W [%h]:%p, with -q or -p PORT, the options before or after HOST, after exec or not): ssh
// forwarding through HOST, the same as ProxyJump HOST. None for any other command.
std::optional<JumpHop> sshForwardingHop(const QString &command)
{
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    QStringList words = command.split(blanks, Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("exec"))
        words.removeFirst();
    if (words.isEmpty() || !(words[0] == QLatin1String("ssh") || words[0].endsWith(QLatin1String("/ssh"))))
        return std::nullopt;
    bool forwards = false;
    QString port, destination;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("-q"))
            continue;
        if (word.startsWith(QLatin1String("-W")) || word.startsWith(QLatin1String("-p"))) {
            const QString value = word.size() > 2 ? word.mid(2) : words.value(++i);
            if (word.startsWith(QLatin1String("-W"))) {
                if (forwards || (value != QLatin1String("%h:%p") && value != QLatin1String("[%h]:%p")))
                    return std::nullopt;
                forwards = true;
            } else {
                if (!port.isEmpty() || !sshJumpPort(value))
                    return std::nullopt;
                port = QString::number(value.toInt());
            }
            continue;
        }
        if (word.startsWith(u'-') || !destination.isEmpty())
            return std::nullopt;
        destination = word;
    }
    if (!forwards || destination.isEmpty())
        return std::nullopt;
    // ssh's destination is "[user@]host" (the host as it is, a bare IPv6 address too) or an ssh:// address.
    std::optional<JumpHop> hop;
    if (destination.startsWith(QLatin1String("ssh://"))) {
        hop = sshJumpHop(destination);
    } else {
        const qsizetype at = destination.lastIndexOf(u'@');
        hop = JumpHop{JumpHop::By::Name, destination.mid(at + 1), {}, {}, at >= 0 ? destination.left(at) : QString()};
        if (hop->name.isEmpty() || (at >= 0 && hop->user.isEmpty()) ||
            std::any_of(destination.begin(), destination.end(), sshOddCharacter))
            hop.reset();
    }
    if (!hop || (!port.isEmpty() && !hop->port.isEmpty()))
        return std::nullopt;
    if (!port.isEmpty())
        hop->port = port;
    return hop;
}

// The jump host ssh would take for a host: ProxyJump, or a ProxyCommand that is ssh -W; none for a direct one.
// `entryName` gives the name the import knows a hop's host by.
std::optional<Jump> sshJump(const SshHost &h, const std::function<QString(const QString &)> &entryName)
{
    Jump jump;
    if (h.proxyJump && h.proxyJump->compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        jump.said = QStringLiteral("ProxyJump %1").arg(*h.proxyJump);
        for (const QString &text : h.proxyJump->split(u',')) {
            const std::optional<JumpHop> hop = sshJumpHop(text);
            if (!hop) {
                jump.unusable = QCoreApplication::translate("SshConfigReader", "“%1”不是 [用户@]主机[:端口]").arg(text);
                return jump;
            }
            jump.hops << *hop;
        }
    } else if (h.proxyCommand && *h.proxyCommand != QLatin1String("none")) {
        jump.said = QStringLiteral("ProxyCommand %1").arg(*h.proxyCommand);
        const std::optional<JumpHop> hop = sshForwardingHop(*h.proxyCommand);
        if (!hop) {
            jump.unusable = QCoreApplication::translate("SshConfigReader", "本程序不运行代理命令");
            return jump;
        }
        jump.hops << *hop;
    } else {
        return std::nullopt;
    }
    for (JumpHop &hop : jump.hops)
        hop.name = entryName(hop.name);
    return jump;
}

} // namespace

QString defaultPath()
{
    return QDir::homePath() + QStringLiteral("/.ssh/config");
}

// Every host a Host line names without a wildcard (its first name; the others are aliases of it), each resolved
// over the whole file as ssh resolves it: every section whose Host patterns match, in file order, and of each key
// the first value. A Host line of patterns only is no host; its values reach the hosts it matches.
Source read(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QStringList lines = textLines(readSourceFile(path, file), file);
    Source source;
    QList<SshSection> sections{SshSection{}};
    QStringList names;
    QHash<QString, QString> origins;
    QHash<QString, QString> aliases; // a Host line's other names -> its first
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        const auto [keywordText, rest] = sshLine(lines[i]);
        if (keywordText.isEmpty() || keywordText.startsWith(u'#'))
            continue;
        const QString keyword = keywordText.toLower();
        const QStringList words = sshWords(rest, file, lineNo);
        if (words.isEmpty() || words[0].isEmpty())
            malformed(file, lineNo, QCoreApplication::translate("SshConfigReader", "%1 后面没有值。").arg(keywordText));
        if (keyword == QLatin1String("host")) {
            sections << SshSection{SshSection::Kind::Host, words, {}};
            QStringList plain;
            for (const QString &w : words)
                if (!sshWildcard(w))
                    plain << w;
            if (plain.isEmpty())
                continue;
            if (plain.size() > 1)
                source.notes << QCoreApplication::translate("SshConfigReader", "%1：Host %2 有多个名称，以 %3 导入。")
                                    .arg(origin(file, lineNo), words.join(u' '), plain[0]);
            if (!origins.contains(plain[0])) {
                names << plain[0];
                origins.insert(plain[0], origin(file, lineNo));
            }
            for (const QString &alias : plain.mid(1))
                if (!aliases.contains(alias))
                    aliases.insert(alias, plain[0]);
            continue;
        }
        if (keyword == QLatin1String("match")) {
            source.notes
                << QCoreApplication::translate("SshConfigReader", "%1：Match 块未导入。").arg(origin(file, lineNo));
            sections << SshSection{SshSection::Kind::Match, {}, {}};
            continue;
        }
        if (keyword == QLatin1String("include")) {
            source.notes << QCoreApplication::translate("SshConfigReader", "%1：Include %2 未读取，只导入本文件。")
                                .arg(origin(file, lineNo), rest);
            continue;
        }
        const std::optional<SshSetting> setting = sshSetting(keywordText, words, rest, file, lineNo);
        if (!setting)
            continue;
        // ssh judges every line, whichever hosts it applies to: so does the import.
        sections.last().settings << *setting;
    }
    SshResolver resolver(sections, file);
    QHash<QString, qsizetype> imported;
    QList<SshHost> hosts;
    for (const QString &name : std::as_const(names)) {
        hosts << resolver.resolve(name);
        imported.insert(name, source.candidates.size());
        source.candidates << sshCandidate(hosts.last(), name, origins.value(name));
    }
    // A jump names a host as ssh is given one: a host imported under that name; an alias of one when ssh makes the
    // same host of it; else whatever entry the vault has of that name.
    const auto entryName = [&](const QString &host) {
        if (imported.contains(host) || !aliases.contains(host))
            return host;
        const QString name = aliases.value(host);
        const Candidate &first = source.candidates[imported.value(name)];
        const Candidate alias = sshCandidate(resolver.resolve(host), host, QString());
        return alias.address == first.address && alias.user == first.user && alias.invalid == first.invalid ? name
                                                                                                            : host;
    };
    for (qsizetype i = 0; i < hosts.size(); ++i)
        source.candidates[i].jump = sshJump(hosts[i], entryName);
    return source;
}

} // namespace SshConfigReader

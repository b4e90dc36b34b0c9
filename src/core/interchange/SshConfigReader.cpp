#include "core/interchange/ImportReading.h"
#include "core/interchange/ImportSources.h"
#include "core/interchange/RemminaReader.h"

#include "core/connect/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netdb.h>
#endif

namespace ImportSources {

void malformed(const QString &file, int line, const QString &why)
{
    throw Malformed{line > 0 ? QStringLiteral("%1:%2：%3").arg(file).arg(line).arg(why)
                             : QStringLiteral("%1：%2").arg(file, why)};
}

QStringList textLines(const QByteArray &bytes, const QString &file)
{
    QStringList lines;
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decode(line);
        if (decode.hasError() || line.contains('\0'))
            malformed(file, int(i) + 1, QStringLiteral("不是 UTF-8 文本。"));
        if (i == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        lines << text;
    }
    return lines;
}

QFileInfoList folderFiles(const QString &folder, const QStringList &nameFilters)
{
    QDir dir(folder);
    dir.setNameFilters(nameFilters);
    dir.setFilter(QDir::Files | QDir::Hidden);
    // Counted before anything is listed in full or read.
    QDirIterator it(dir);
    for (qsizetype n = 0; it.hasNext(); it.next())
        if (++n > MaxFolderFiles)
            throw Malformed{QStringLiteral("%1：文件夹里的文件多于 %2 个，不像是真实的会话文件夹，没有读取。")
                                .arg(folder)
                                .arg(MaxFolderFiles)};
    return dir.entryInfoList(QDir::NoFilter, QDir::Name);
}

QByteArray readSourceFile(const QString &path, const QString &file, qint64 *folderBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Malformed{QStringLiteral("无法读取文件 %1：%2").arg(path, f.errorString())};
    const auto tooLarge = [&file] {
        malformed(file, 0,
                  QStringLiteral("文件大于 %1 MiB，不像是真实的配置或导出文件，没有读取。").arg(MaxFileBytes >> 20));
    };
    // The size first, so a huge file is refused before it is read; a device or a pipe has none and is read only
    // up to the limit.
    if (f.size() > MaxFileBytes)
        tooLarge();
    QByteArray bytes;
    while (bytes.size() <= MaxFileBytes) {
        const QByteArray more = f.read(MaxFileBytes + 1 - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > MaxFileBytes)
        tooLarge();
    if (folderBytes) {
        *folderBytes += bytes.size();
        if (*folderBytes > MaxFolderBytes)
            throw Malformed{QStringLiteral("%1：文件夹里的文件合计大于 %2 MiB，不像是真实的会话文件夹，没有读取。")
                                .arg(QFileInfo(path).path())
                                .arg(MaxFolderBytes >> 20)};
    }
    return bytes;
}

namespace {

const QString Ssh = QStringLiteral("ssh");
const QString Mstsc = QStringLiteral("mstsc");

QString origin(const QString &file, int line)
{
    return QStringLiteral("%1:%2").arg(file).arg(line);
}

// The vault's address of a host and port: "host" or "host:port", the tool's usual port left out. The address
// field is a comma-separated list split at the first colon outside an IPv6 literal, so a value that would read as
// something else there is refused rather than stored changed.
void setAddress(Candidate &c, const QString &host, const QString &port)
{
    if (host.isEmpty())
        return;
    // A colon in a host is only ever an IPv6 literal's; the vault keeps it bare, or in brackets before a port.
    const bool ipv6 = host.contains(u':');
    if (ipv6 && !Connection::isIpv6(host)) {
        c.invalid = QStringLiteral("地址 %1 含有冒号，但不是 IPv6 地址").arg(host);
        return;
    }
    for (const QChar ch : host) {
        if (ch == u',' || ch == u'[' || ch == u']' || ch.isSpace() || ch.category() == QChar::Other_Control) {
            c.invalid = QStringLiteral("地址 %1 含有不能用于主机名的字符").arg(host);
            return;
        }
    }
    c.address = host;
    if (port.isEmpty())
        return;
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535 || !port.front().isDigit()) {
        c.invalid = QStringLiteral("端口 %1 无效").arg(port);
        return;
    }
    const bool usual = (c.type == Ssh && number == 22) || (c.type == Mstsc && number == 3389);
    if (!usual)
        c.address = (ipv6 ? u'[' + host + u']' : host) + u':' + QString::number(number);
}

// ---- OpenSSH client configuration, each host resolved as `ssh -G` resolves it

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
            malformed(file, line, QStringLiteral("引号没有闭合。"));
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
            malformed(m_file, 0, QStringLiteral("主机和 Host 模式多得不像是真实的配置，没有读取。"));
    }

    const QList<SshSection> &m_sections;
    QString m_file;
    QHash<QString, QList<qsizetype>> m_plain; // name -> the sections of plain names that name it
    QList<General> m_general;                 // every other section, the lines before the first Host first
    qint64 m_steps = 0;
};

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
        *why = QStringLiteral("HostName %1 含有 ssh 不能展开的 %2").arg(value, token);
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

Candidate sshCandidate(SshResolver &resolver, const QString &name, const QString &origin)
{
    const SshHost h = resolver.resolve(name);
    Candidate c;
    c.name = name;
    c.type = Ssh;
    c.origin = origin;
    c.user = h.user.value_or(QString());
    QString why;
    const std::optional<QString> hostName = h.hostName ? sshExpandHostName(*h.hostName, name, &why) : name;
    if (hostName)
        setAddress(c, sshLowerCase(*hostName), h.port.value_or(QString()));
    else
        c.invalid = why;
    // Until the vault keeps jump hosts, the entry connects directly: the plan says so.
    if (h.proxyJump && h.proxyJump->compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
        c.note = QStringLiteral("（未导入 ProxyJump %1：本程序还不能经跳板机连接，将直接连接）").arg(*h.proxyJump);
    else if (h.proxyCommand && *h.proxyCommand != QLatin1String("none"))
        c.note =
            QStringLiteral("（未导入 ProxyCommand %1：本程序还不能经代理命令连接，将直接连接）").arg(*h.proxyCommand);
    return c;
}

// Every host a Host line names without a wildcard (its first name; the others are aliases of it), each resolved
// over the whole file as ssh resolves it: every section whose Host patterns match, in file order, and of each key
// the first value. A Host line of patterns only is no host; its values reach the hosts it matches.
Source readSshConfig(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QStringList lines = textLines(readSourceFile(path, file), file);
    Source source;
    QList<SshSection> sections{SshSection{}};
    QStringList names;
    QHash<QString, QString> origins;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QString text = lines[i];
        while (!text.isEmpty() && (sshBlank(text.back()) || text.back() == u'\f'))
            text.chop(1);
        qsizetype start = 0;
        while (start < text.size() && sshBlank(text[start]))
            ++start;
        // "Keyword value" or "Keyword=value".
        qsizetype end = start;
        while (end < text.size() && !sshBlank(text[end]) && text[end] != u'=')
            ++end;
        const QString keywordText = text.mid(start, end - start);
        if (keywordText.isEmpty() || keywordText.startsWith(u'#'))
            continue;
        const QString keyword = keywordText.toLower();
        qsizetype from = end;
        while (from < text.size() && sshBlank(text[from]))
            ++from;
        if (from < text.size() && text[from] == u'=')
            ++from;
        while (from < text.size() && sshBlank(text[from]))
            ++from;
        const QString rest = text.mid(from);
        const QStringList words = sshWords(rest, file, lineNo);
        if (words.isEmpty() || words[0].isEmpty())
            malformed(file, lineNo, QStringLiteral("%1 后面没有值。").arg(keywordText));
        if (keyword == QLatin1String("host")) {
            sections << SshSection{SshSection::Kind::Host, words, {}};
            QStringList plain;
            for (const QString &w : words)
                if (!sshWildcard(w))
                    plain << w;
            if (plain.isEmpty())
                continue;
            if (plain.size() > 1)
                source.notes << QStringLiteral("%1：Host %2 有多个名称，以 %3 导入。")
                                    .arg(origin(file, lineNo), words.join(u' '), plain[0]);
            if (!origins.contains(plain[0])) {
                names << plain[0];
                origins.insert(plain[0], origin(file, lineNo));
            }
            continue;
        }
        if (keyword == QLatin1String("match")) {
            source.notes << QStringLiteral("%1：Match 块未导入。").arg(origin(file, lineNo));
            sections << SshSection{SshSection::Kind::Match, {}, {}};
            continue;
        }
        if (keyword == QLatin1String("include")) {
            source.notes << QStringLiteral("%1：Include %2 未读取，只导入本文件。").arg(origin(file, lineNo), rest);
            continue;
        }
        const std::optional<SshKey> key = keyword == QLatin1String("hostname")    ? SshKey::HostName
                                          : keyword == QLatin1String("port")      ? SshKey::Port
                                          : keyword == QLatin1String("user")      ? SshKey::User
                                          : keyword == QLatin1String("proxyjump") ? SshKey::ProxyJump
                                          : keyword == QLatin1String("proxycommand")
                                              ? std::optional(SshKey::ProxyCommand)
                                              : std::nullopt;
        if (!key)
            continue;
        QString value = words[0];
        // ssh takes a jump or a proxy command as the rest of the line; the others are one word, as it checks.
        if (*key == SshKey::ProxyJump || *key == SshKey::ProxyCommand) {
            value = rest;
        } else if (words.size() > 1) {
            malformed(file, lineNo, QStringLiteral("%1 后面只能有一个值。").arg(keywordText));
        }
        if (*key == SshKey::Port) {
            const std::optional<int> port = sshPort(value);
            if (!port)
                malformed(file, lineNo, QStringLiteral("Port 的值 %1 不是端口号。").arg(value));
            value = QString::number(*port);
        }
        // ssh judges every line, whichever hosts it applies to: so does the import.
        sections.last().settings << SshSetting{*key, value};
    }
    SshResolver resolver(sections, file);
    for (const QString &name : std::as_const(names))
        source.candidates << sshCandidate(resolver, name, origins.value(name));
    return source;
}

// ---- PuTTY's saved sessions on Linux

// A session's file name is its name with every byte outside a safe set written as %XX.
std::optional<QString> puttyName(const QString &fileName)
{
    const QByteArray bytes = fileName.toUtf8();
    QByteArray decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        bool ok = false;
        const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        decoded += char(value);
        i += 2;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decode(decoded);
    if (decode.hasError())
        return std::nullopt;
    return name;
}

Source readPuttySessions(const QString &path)
{
    if (!QFileInfo(path).isDir())
        throw Malformed{QStringLiteral("%1 不是文件夹（PuTTY 的会话保存在 ~/.putty/sessions/）。").arg(path)};
    Source source;
    qint64 read = 0;
    for (const QFileInfo &info : folderFiles(path)) {
        const QString file = info.fileName();
        const std::optional<QString> name = puttyName(file);
        if (!name)
            malformed(file, 0, QStringLiteral("文件名不是 PuTTY 会话的名称（% 编码无效）。"));
        const QStringList lines = textLines(readSourceFile(info.filePath(), file, &read), file);
        QString hostName, port, user, protocol = Ssh;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const qsizetype eq = lines[i].indexOf(u'=');
            if (eq <= 0)
                malformed(file, int(i) + 1, QStringLiteral("不是“键=值”的行。"));
            const QString key = lines[i].left(eq);
            const QString value = lines[i].mid(eq + 1);
            if (key == QLatin1String("HostName"))
                hostName = value;
            else if (key == QLatin1String("PortNumber"))
                port = value;
            else if (key == QLatin1String("UserName"))
                user = value;
            else if (key == QLatin1String("Protocol"))
                protocol = value;
            if (key == QLatin1String("PortNumber") && !value.isEmpty()) {
                bool ok = false;
                const int number = value.toInt(&ok);
                if (!ok || number < 0 || number > 65535)
                    malformed(file, int(i) + 1, QStringLiteral("PortNumber 的值 %1 不是端口号。").arg(value));
            }
        }
        if (*name == QLatin1String("Default Settings")) {
            source.notes << QStringLiteral("%1：PuTTY 的默认设置，不是一台主机，未导入。").arg(file);
            continue;
        }
        // PuTTY takes "user@host" in the host name field.
        if (const qsizetype at = hostName.lastIndexOf(u'@'); at >= 0) {
            if (user.isEmpty())
                user = hostName.left(at);
            hostName = hostName.mid(at + 1);
        }
        Candidate c;
        c.name = *name;
        c.user = user;
        c.origin = file;
        if (protocol == Ssh)
            c.type = Ssh;
        else
            c.protocol = protocol;
        setAddress(c, hostName, port == QLatin1String("0") ? QString() : port);
        source.candidates << c;
    }
    return source;
}

// ---- CSV

// A record with the line it starts on.
struct CsvRecord
{
    QStringList fields;
    int line = 0;
};

QList<CsvRecord> csvRecords(const QByteArray &bytes, const QString &file)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError() || bytes.contains('\0'))
        malformed(file, 0, QStringLiteral("不是 UTF-8 文本。"));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    int line = 1;
    record.line = 1;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field's closing quote has been read
    bool fieldStart = true; // nothing of this field read yet
    int quoteLine = 0;
    const auto endRecord = [&] {
        record.fields << field;
        // A blank line is no record.
        if (!(record.fields.size() == 1 && record.fields[0].isEmpty() && !wasQuoted))
            records << record;
        record = CsvRecord{{}, line};
        field.clear();
        wasQuoted = false;
        fieldStart = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (ch == u'\n')
                    ++line;
                field += ch;
            }
            continue;
        }
        if (ch == u',') {
            record.fields << field;
            field.clear();
            wasQuoted = false;
            fieldStart = true;
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRecord();
        } else if (ch == u'"') {
            if (!fieldStart)
                malformed(file, line, QStringLiteral("引号只能出现在字段的开头。"));
            quoted = true;
            quoteLine = line;
            fieldStart = false;
        } else {
            if (wasQuoted)
                malformed(file, line, QStringLiteral("引号闭合之后还有字符。"));
            field += ch;
            fieldStart = false;
        }
    }
    if (quoted)
        malformed(file, quoteLine, QStringLiteral("引号没有闭合。"));
    if (!fieldStart || !record.fields.isEmpty())
        endRecord();
    return records;
}

// The header's columns by name; a column that is required and missing stops the read.
QList<qsizetype> columns(const CsvRecord &header, const QStringList &names, const QString &file, const QString &what)
{
    QList<qsizetype> at;
    for (const QString &n : names) {
        const qsizetype i = header.fields.indexOf(n);
        if (i < 0)
            malformed(file, header.line, QStringLiteral("不是%1的表头：缺少列“%2”。").arg(what, n));
        at << i;
    }
    return at;
}

QList<CsvRecord> csvBody(const QString &path, const QString &file, CsvRecord &header)
{
    QList<CsvRecord> records = csvRecords(readSourceFile(path, file), file);
    if (records.isEmpty())
        malformed(file, 0, QStringLiteral("文件是空的，没有表头。"));
    header = records.takeFirst();
    for (const CsvRecord &r : std::as_const(records))
        if (r.fields.size() != header.fields.size())
            malformed(file, r.line,
                      QStringLiteral("有 %1 个字段，表头有 %2 个。").arg(r.fields.size()).arg(header.fields.size()));
    return records;
}

// The star, its time and the recycle bin as our export writes them; why not, when a value is none of those.
QString stateProblem(const Entries::State &s)
{
    if (!s.star.isEmpty() && (s.star.size() != 1 || s.star[0] < u'0' || s.star[0] > u'5'))
        return QStringLiteral("星标“%1”不是 0 到 5").arg(s.star);
    if (!s.starTime.isEmpty() && !QDateTime::fromString(s.starTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        return QStringLiteral("星标时间“%1”不是 yyyy-MM-dd HH:mm:ss").arg(s.starTime);
    if (!s.recycled.isEmpty() && s.recycled != QLatin1String("0") && s.recycled != QLatin1String("1"))
        return QStringLiteral("回收站“%1”不是 0 或 1").arg(s.recycled);
    return QString();
}

// Our own CSV export: name,address,user,password,qq,phone,remark,type,group, then star,starTime,recycled, which a
// new entry takes over (an empty one stays none, as the editor leaves it); a file without them is read too.
Source readOwnCsv(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    CsvRecord header;
    const QList<CsvRecord> records = csvBody(path, file, header);
    const QStringList names{QStringLiteral("name"),     QStringLiteral("address"), QStringLiteral("user"),
                            QStringLiteral("password"), QStringLiteral("qq"),      QStringLiteral("phone"),
                            QStringLiteral("remark"),   QStringLiteral("type"),    QStringLiteral("group")};
    const QList<qsizetype> at = columns(header, names, file, QStringLiteral("本程序 CSV 导出"));
    const QList<qsizetype> stateAt{header.fields.indexOf(QStringLiteral("star")),
                                   header.fields.indexOf(QStringLiteral("starTime")),
                                   header.fields.indexOf(QStringLiteral("recycled"))};
    const bool hasState = !stateAt.contains(-1);
    Source source;
    for (const CsvRecord &r : records) {
        Candidate c;
        c.name = r.fields[at[0]];
        c.address = r.fields[at[1]];
        c.user = r.fields[at[2]];
        if (!r.fields[at[3]].isEmpty())
            c.password = r.fields[at[3]];
        c.qq = r.fields[at[4]];
        c.phone = r.fields[at[5]];
        c.remark = r.fields[at[6]];
        c.type = r.fields[at[7]];
        c.group = r.fields[at[8]];
        c.origin = origin(file, r.line);
        if (hasState) {
            const auto value = [&r](qsizetype i) { return r.fields[i].isEmpty() ? QString() : r.fields[i]; };
            c.state = Entries::State{value(stateAt[0]), value(stateAt[1]), value(stateAt[2])};
            if (const QString why = stateProblem(*c.state); !why.isEmpty())
                c.invalid = why;
        }
        source.candidates << c;
    }
    return source;
}

// The CSV of a password manager's export: Group,Title,Username,Password,URL,Notes,... The URL says where and
// how: ssh://[user@]host[:port], rdp://host[:port], or host[:port] whose type --type gives.
Source readKeePassXcCsv(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    CsvRecord header;
    const QList<CsvRecord> records = csvBody(path, file, header);
    const QStringList names{QStringLiteral("Group"),    QStringLiteral("Title"), QStringLiteral("Username"),
                            QStringLiteral("Password"), QStringLiteral("URL"),   QStringLiteral("Notes")};
    const QList<qsizetype> at = columns(header, names, file, QStringLiteral(" KeePassXC CSV 导出"));
    Source source;
    for (const CsvRecord &r : records) {
        Candidate c;
        c.name = r.fields[at[1]];
        c.user = r.fields[at[2]];
        if (!r.fields[at[3]].isEmpty())
            c.password = r.fields[at[3]];
        c.remark = r.fields[at[5]];
        c.origin = origin(file, r.line);
        // The first part of the path is the database's root group.
        QStringList groupPath = r.fields[at[0]].split(u'/');
        groupPath.removeFirst();
        c.group = groupPath.join(u'/');

        QString rest = r.fields[at[4]].trimmed();
        const qsizetype scheme = rest.indexOf(QLatin1String("://"));
        if (scheme >= 0) {
            const QString name = rest.left(scheme).toLower();
            rest = rest.mid(scheme + 3);
            if (name == Ssh)
                c.type = Ssh;
            else if (name == QLatin1String("rdp"))
                c.type = Mstsc;
            else
                c.protocol = name;
            rest = rest.section(u'/', 0, 0).section(u'?', 0, 0).section(u'#', 0, 0);
            if (const qsizetype userEnd = rest.lastIndexOf(u'@'); userEnd >= 0) {
                if (c.user.isEmpty())
                    c.user = QUrl::fromPercentEncoding(rest.left(userEnd).section(u':', 0, 0).toUtf8());
                rest = rest.mid(userEnd + 1);
            }
        }
        setServerAddress(c, rest);
        source.candidates << c;
    }
    return source;
}

} // namespace

void setServerAddress(Candidate &c, const QString &server)
{
    QString host = server;
    QString port;
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        host = close < 0 ? server : server.mid(1, close - 1);
        if (close >= 0 && server.mid(close + 1).startsWith(u':'))
            port = server.mid(close + 2);
    } else if (server.count(u':') == 1) {
        host = server.section(u':', 0, 0);
        port = server.section(u':', 1);
    }
    setAddress(c, host, port);
}

const QStringList &formats()
{
    static const QStringList all{QStringLiteral("ssh-config"), QStringLiteral("putty-sessions"), QStringLiteral("csv"),
                                 QStringLiteral("keepassxc-csv"), QStringLiteral("remmina")};
    return all;
}

QString defaultPath(const QString &format)
{
    if (format == QLatin1String("ssh-config"))
        return QDir::homePath() + QStringLiteral("/.ssh/config");
    if (format == QLatin1String("putty-sessions"))
        return QDir::homePath() + QStringLiteral("/.putty/sessions");
    if (format == QLatin1String("remmina"))
        return remminaDefaultFolder();
    return QString();
}

std::optional<Source> read(const QString &format, const QString &path, QString *error)
{
    try {
        if (format == QLatin1String("ssh-config"))
            return readSshConfig(path);
        if (format == QLatin1String("putty-sessions"))
            return readPuttySessions(path);
        if (format == QLatin1String("csv"))
            return readOwnCsv(path);
        if (format == QLatin1String("keepassxc-csv"))
            return readKeePassXcCsv(path);
        if (format == QLatin1String("remmina"))
            return readRemmina(path, error);
        *error = QStringLiteral("--from 可以是 %1。").arg(formats().join(QStringLiteral("、")));
    } catch (const Malformed &m) {
        *error = m.text;
    }
    return std::nullopt;
}

bool readsFolder(const QString &format)
{
    return format == QLatin1String("putty-sessions") || format == QLatin1String("remmina");
}

} // namespace ImportSources

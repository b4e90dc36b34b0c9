/*
 * Turns files of other tools, and a CSV export, into import candidates with notes on what was left
 * out. read picks a reader by format name; the reader loads text through readFile, splits it into
 * lines or CSV records and fills one Candidate per host, session or row. Two kinds of trouble are
 * kept apart: input that cannot be parsed throws Malformed, which read turns into an error text
 * with no result, while a bad value in one entry sets that candidate's invalid and the reading
 * goes on. A reader must set a candidate's type before its address, because the usual port is
 * dropped by type.
 */
#include "editor/ImportSources.h"
#include "editor/ImportReading.h"
#include "editor/ImportRemmina.h"

#include "connect/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace ImportSources {

void malformed(const QString &file, int line, const QString &why)
{
    throw Malformed{line > 0 ? QStringLiteral("%1:%2：%3").arg(file).arg(line).arg(why)
                             : QStringLiteral("%1：%2").arg(file, why)};
}

QStringList textLines(const QByteArray &bytes, const QString &file)
{
    QStringList lines;
    // Splitting the bytes before decoding lets an error name its line, and cannot cut a character
    // in two, since 0A does not occur inside a multi-byte UTF-8 sequence. A file ending in a line
    // end yields one more empty line, which the readers skip.
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Stateless makes a sequence cut off at the end of the line count as an error instead of
        // being held back for a next call.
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

namespace {

// These are the values Candidate::type takes here. Ssh is also compared with PuTTY's Protocol
// value and with a URL's scheme, so changing its text would change what those readers recognise.
const QString Ssh = QStringLiteral("ssh");
const QString Mstsc = QStringLiteral("mstsc");

QString origin(const QString &file, int line)
{
    return QStringLiteral("%1:%2").arg(file).arg(line);
}

// The open failure is thrown as a Malformed directly, with the full path and the system's reason,
// because there is no line to point to.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Malformed{QStringLiteral("无法读取文件 %1：%2").arg(path, f.errorString())};
    return f.readAll();
}

// The vault's address of a host and port: "host" or "host:port", the tool's usual port left out. The address
// field is a comma-separated list split at the first colon outside an IPv6 literal, so a value that would read as
// something else there is refused rather than stored changed.
void setAddress(Candidate &c, const QString &host, const QString &port)
{
    // Without a host the address stays unset and the port is ignored; the candidate is not marked
    // invalid for it.
    if (host.isEmpty())
        return;
    // A colon in a host is only ever an IPv6 literal's; the vault keeps it bare, or in brackets before a port.
    const bool ipv6 = host.contains(u':');
    if (ipv6 && !Connection::isIpv6(host)) {
        c.invalid = QStringLiteral("地址 %1 含有冒号，但不是 IPv6 地址").arg(host);
        return;
    }
    // Comma and brackets have a meaning of their own in the address field, so a host holding one
    // would be read back as something else.
    for (const QChar ch : host) {
        if (ch == u',' || ch == u'[' || ch == u']' || ch.isSpace() || ch.category() == QChar::Other_Control) {
            c.invalid = QStringLiteral("地址 %1 含有不能用于主机名的字符").arg(host);
            return;
        }
    }
    // Set before the port is looked at: with a bad port the candidate carries the bare host
    // together with the reason in invalid.
    c.address = host;
    if (port.isEmpty())
        return;
    bool ok = false;
    const int number = port.toInt(&ok);
    // The test of the first character refuses what toInt lets through, such as "+22".
    if (!ok || number < 1 || number > 65535 || !port.front().isDigit()) {
        c.invalid = QStringLiteral("端口 %1 无效").arg(port);
        return;
    }
    // With type ssh, host "fe80::1" and port "22" give "fe80::1", while port "2222" gives
    // "[fe80::1]:2222". With an empty type no port counts as usual, so 22 is written out.
    const bool usual = (c.type == Ssh && number == 22) || (c.type == Mstsc && number == 3389);
    if (!usual)
        c.address = (ipv6 ? u'[' + host + u']' : host) + u':' + QString::number(number);
}

// ---- OpenSSH client configuration

// A line's words: whitespace separates, double quotes group, as ssh reads them.
QStringList sshWords(const QString &text, const QString &file, int line)
{
    // A quote does not end a word, it only switches whether whitespace separates: a"b c"d is the
    // single word ab cd.
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == u'"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing follows inside the quotes, so "" gives an
            // empty word instead of none.
            inWord = true;
        } else if (!quoted && ch.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (quoted)
        malformed(file, line, QStringLiteral("引号没有闭合。"));
    if (inWord)
        words << word;
    return words;
}

// The settings gathered under one Host line, or ahead of the first one. An empty string means the
// setting was not given, which is what lets the first value win and the fallback in pick work.
struct SshBlock
{
    QStringList patterns;
    int line = 0;
    QString hostName, port, user; // the first value given wins, as in ssh
};

// Works in two passes: the lines are first sorted into blocks, then each block becomes a
// candidate. The second pass has to wait for the end of the file, since Host * may stand after the
// hosts that fall back on it.
Source readSshConfig(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QStringList lines = textLines(readFile(path), file);
    Source source;
    SshBlock global;
    std::optional<SshBlock> everyHost; // Host *: the values every host falls back on
    QList<SshBlock> blocks;
    // Points to the block that settings go to: global until the first Host line, null inside a
    // skipped wildcard block.
    SshBlock *current = &global;
    bool inMatch = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        const QString text = lines[i].trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        // "Keyword value" or "Keyword=value".
        qsizetype end = 0;
        // The keyword ends at whitespace or at an equals sign. "Port = 2222" gives keyword "port"
        // and rest "= 2222", from which the sign and the space are then taken off, leaving "2222".
        while (end < text.size() && !text[end].isSpace() && text[end] != u'=')
            ++end;
        const QString keyword = text.left(end).toLower();
        QString rest = text.mid(end).trimmed();
        if (rest.startsWith(u'='))
            rest = rest.mid(1).trimmed();
        // Done before the keyword is looked at, so an open quote or a missing value stops the read
        // even on a line whose setting is not imported.
        const QStringList words = sshWords(rest, file, lineNo);
        if (words.isEmpty())
            malformed(file, lineNo, QStringLiteral("%1 后面没有值。").arg(text.left(end)));
        if (keyword == QLatin1String("host")) {
            inMatch = false;
            const bool wildcard = std::any_of(words.begin(), words.end(), [](const QString &w) {
                return w.contains(u'*') || w.contains(u'?') || w.startsWith(u'!');
            });
            // Matches only a lone asterisk. "Host * !web1" has two words and goes to the wildcard
            // branch, because its values do not hold for every host.
            if (words == QStringList{QStringLiteral("*")}) {
                everyHost = SshBlock{words, lineNo, {}, {}, {}};
                current = &*everyHost;
            } else if (wildcard) {
                source.notes << QStringLiteral("%1：Host %2 含通配符，不是一台主机，未导入。")
                                    .arg(origin(file, lineNo), words.join(u' '));
                // With no current block, the settings below are passed over until the next Host
                // line; otherwise they would land in the block before.
                current = nullptr;
            } else {
                blocks << SshBlock{words, lineNo, {}, {}, {}};
                // Appending may move the list's elements, so a pointer to an earlier block is dead
                // by now. Keep the append and this assignment together.
                current = &blocks.last();
            }
            continue;
        }
        if (keyword == QLatin1String("match")) {
            source.notes << QStringLiteral("%1：Match 块未导入。").arg(origin(file, lineNo));
            // Stays set until the next Host line, so that the conditional settings of the Match
            // block do not leak into the host above it.
            inMatch = true;
            continue;
        }
        if (keyword == QLatin1String("include")) {
            source.notes << QStringLiteral("%1：Include %2 未读取，只导入本文件。").arg(origin(file, lineNo), rest);
            continue;
        }
        if (inMatch || !current)
            continue;
        QString *value = keyword == QLatin1String("hostname") ? &current->hostName
                         : keyword == QLatin1String("port")   ? &current->port
                         : keyword == QLatin1String("user")   ? &current->user
                                                              : nullptr;
        if (!value)
            continue;
        if (keyword == QLatin1String("port")) {
            bool ok = false;
            const int port = words[0].toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                malformed(file, lineNo, QStringLiteral("Port 的值 %1 不是端口号。").arg(words[0]));
        }
        // A repeated setting in the same block is ignored, though a repeated Port has still been
        // checked above.
        if (value->isEmpty())
            *value = words[0];
    }
    // blocks holds pointers only while it is being filled: read the values now.
    const auto pick = [&](QString SshBlock::*member, const SshBlock &b) {
        // Settings ahead of the first Host line come first in the file, and as the first value
        // wins they beat the block's own. With "User root" at the top and "User bob" under a host,
        // the result is root.
        if (!(global.*member).isEmpty())
            return global.*member;
        if (!(b.*member).isEmpty())
            return b.*member;
        return everyHost ? *everyHost.*member : QString();
    };
    for (const SshBlock &b : std::as_const(blocks)) {
        // One block gives one candidate, so further names on the Host line are lost as entries;
        // the note tells the user which name was kept.
        if (b.patterns.size() > 1)
            source.notes << QStringLiteral("%1：Host %2 有多个名称，以 %3 导入。")
                                .arg(origin(file, b.line), b.patterns.join(u' '), b.patterns[0]);
        Candidate c;
        c.name = b.patterns[0];
        c.type = Ssh;
        c.user = pick(&SshBlock::user, b);
        c.origin = origin(file, b.line);
        const QString hostName = pick(&SshBlock::hostName, b);
        // A block without HostName uses its name as the address: "Host web1" with Port 2222 gives
        // "web1:2222". The type has been set above, as setAddress needs it.
        setAddress(c, hostName.isEmpty() ? c.name : hostName, pick(&SshBlock::port, b));
        source.candidates << c;
    }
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
        // In "web%20one" the percent sign is at 3, so "20" is read as 32, a space. The index then
        // moves on by 2, and the loop's own step takes it past the escape.
        const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
        // The length is tested before the two bytes are looked at, so a name ending in "%4" is
        // refused without reading past its end. The digit tests keep out signs that toInt would
        // accept.
        if (!ok || i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        decoded += char(value);
        i += 2;
    }
    // Decoding waits until the escapes are undone, since one character may be spread over several:
    // "%C3%A9" is a single é.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decode(decoded);
    if (decode.hasError())
        return std::nullopt;
    return name;
}

Source readPuttySessions(const QString &path)
{
    const QDir dir(path);
    // Listing a path that is not a folder gives an empty list, which would look like a PuTTY
    // without sessions; hence the explicit error.
    if (!QFileInfo(path).isDir())
        throw Malformed{QStringLiteral("%1 不是文件夹（PuTTY 的会话保存在 ~/.putty/sessions/）。").arg(path)};
    Source source;
    // Hidden files are included because a session's name may begin with a dot. Sorting by name
    // gives the candidates a stable order.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString file = info.fileName();
        const std::optional<QString> name = puttyName(file);
        if (!name)
            malformed(file, 0, QStringLiteral("文件名不是 PuTTY 会话的名称（% 编码无效）。"));
        const QStringList lines = textLines(readFile(info.filePath()), file);
        // A session file without a Protocol line is taken as ssh.
        QString hostName, port, user, protocol = Ssh;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            // Splits at the first equals sign, so a value may contain more of them. A line without
            // one, or with nothing before it, stops the read.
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
            // 0 passes here, unlike in the ssh reader, and is turned into "no port" when the
            // address is set.
            if (key == QLatin1String("PortNumber") && !value.isEmpty()) {
                bool ok = false;
                const int number = value.toInt(&ok);
                if (!ok || number < 0 || number > 65535)
                    malformed(file, int(i) + 1, QStringLiteral("PortNumber 的值 %1 不是端口号。").arg(value));
            }
        }
        // Tested after the lines have been read, so a damaged defaults file stops the import like
        // a damaged session does.
        if (*name == QLatin1String("Default Settings")) {
            source.notes << QStringLiteral("%1：PuTTY 的默认设置，不是一台主机，未导入。").arg(file);
            continue;
        }
        // PuTTY takes "user@host" in the host name field.
        if (const qsizetype at = hostName.lastIndexOf(u'@'); at >= 0) {
            // UserName wins over the part before the @. "root@web1" with no UserName gives user
            // root and host web1; with UserName bob, root is dropped. Taking the last @ allows for
            // a user name that contains one.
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
        // For a protocol other than ssh the type is empty, so its port is kept in the address: a
        // telnet session on port 23 gives "host:23".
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

// Goes through the text once, character by character, with quoted, wasQuoted and fieldStart as its
// state. Lines cannot be split off first, as a quoted field may contain line ends; for the same
// reason a decoding error is reported for the file without a line.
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
        // Closes the last field and stores the record. A line holding just "" does count as a
        // record with one empty field; wasQuoted tells it from a blank line.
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
                // A doubled quote inside a quoted field is one literal quote, so "a""b" gives a"b.
                // The second quote is skipped, or it would be taken as the closing one.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                // A line end inside quotes belongs to the field but still counts, so that later
                // records and errors name the right line.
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
            // Must come before endRecord, which gives the next record the current line as its
            // start.
            ++line;
            endRecord();
        } else if (ch == u'"') {
            // fieldStart is also false after a closing quote, so a field can be opened by a quote
            // once at most.
            if (!fieldStart)
                malformed(file, line, QStringLiteral("引号只能出现在字段的开头。"));
            quoted = true;
            quoteLine = line;
            fieldStart = false;
        } else {
            // Even a space between the closing quote and the comma stops the read.
            if (wasQuoted)
                malformed(file, line, QStringLiteral("引号闭合之后还有字符。"));
            field += ch;
            fieldStart = false;
        }
    }
    if (quoted)
        malformed(file, quoteLine, QStringLiteral("引号没有闭合。"));
    // Takes in a last record without a line end. "a,b," ends with fieldStart set but two fields
    // stored, so the empty third field is added; after a final line end neither condition holds
    // and nothing is added.
    if (!fieldStart || !record.fields.isEmpty())
        endRecord();
    return records;
}

// The header's columns by name; a column that is required and missing stops the read.
QList<qsizetype> columns(const CsvRecord &header, const QStringList &names, const QString &file, const QString &what)
{
    // The result follows the order of names, not of the header, so callers index it by position in
    // their own list. Names must match exactly, including case; additional columns do no harm.
    QList<qsizetype> at;
    for (const QString &n : names) {
        const qsizetype i = header.fields.indexOf(n);
        if (i < 0)
            malformed(file, header.line, QStringLiteral("不是%1的表头：缺少列“%2”。").arg(what, n));
        at << i;
    }
    return at;
}

// Takes the header off and makes sure that the remaining records have as many fields as it has.
// The two CSV readers rely on this when they index fields by column without a range check.
QList<CsvRecord> csvBody(const QString &path, const QString &file, CsvRecord &header)
{
    QList<CsvRecord> records = csvRecords(readFile(path), file);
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
    // Empty values pass, meaning the state is not set. The result is empty when there is nothing
    // wrong, otherwise a text meant for the candidate's invalid.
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
    // The three state columns count together: if one is missing, the others are ignored and the
    // candidates get no state.
    const bool hasState = !stateAt.contains(-1);
    Source source;
    for (const CsvRecord &r : records) {
        Candidate c;
        c.name = r.fields[at[0]];
        // Copied as it stands, without setAddress, which would refuse the commas of an address
        // list.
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
            // The order of stateAt has to match the order of State's members, as the braces fill
            // them by position.
            c.state = Entries::State{value(stateAt[0]), value(stateAt[1]), value(stateAt[2])};
            // A bad state value spoils just this candidate, whereas a wrong number of fields has
            // already stopped the whole read in csvBody.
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
        // split returns at least one part even for an empty text, so there is something to remove.
        // "Root/Servers/Web" becomes "Servers/Web", and an entry directly in "Root" gets an empty
        // group.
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
            // Cuts off path, query and fragment before looking for the @, which could also occur
            // in those: "root@web1:2222/a?b" becomes "root@web1:2222".
            rest = rest.section(u'/', 0, 0).section(u'?', 0, 0).section(u'#', 0, 0);
            if (const qsizetype userEnd = rest.lastIndexOf(u'@'); userEnd >= 0) {
                // The Username column wins over the URL. A password after the colon is dropped,
                // and the percent escapes are undone only after that cut, so an escaped colon
                // stays part of the user name.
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

// Only takes host and port apart; checking them and writing the address is left to setAddress. A
// server with several colons and no brackets is passed on whole, as a possible bare IPv6 address.
void setServerAddress(Candidate &c, const QString &server)
{
    QString host = server;
    QString port;
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        // For "[::1]:22" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // port starts at 6. Without a closing bracket the text stays whole, and setAddress refuses
        // it for its "[".
        host = close < 0 ? server : server.mid(1, close - 1);
        if (close >= 0 && server.mid(close + 1).startsWith(u':'))
            port = server.mid(close + 2);
    } else if (server.count(u':') == 1) {
        host = server.section(u':', 0, 0);
        port = server.section(u':', 1);
    }
    setAddress(c, host, port);
}

// The names read accepts, also listed in its error text. A new format needs a branch in read as
// well, and a look at defaultPath and readsFolder.
const QStringList &formats()
{
    static const QStringList all{QStringLiteral("ssh-config"), QStringLiteral("putty-sessions"), QStringLiteral("csv"),
                                 QStringLiteral("keepassxc-csv"), QStringLiteral("remmina")};
    return all;
}

// An empty result means the format has no usual place, as with the two CSV formats, so the path
// has to come from elsewhere.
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

// The one place where Malformed is caught; other exceptions pass through. error is written without
// a null test, so the caller must give a valid pointer. readRemmina is handed it too and can
// report through it by itself.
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

// Tells whether the path given to read is a folder of files or a single file; it must agree with
// what the format's reader opens.
bool readsFolder(const QString &format)
{
    return format == QLatin1String("putty-sessions") || format == QLatin1String("remmina");
}

} // namespace ImportSources

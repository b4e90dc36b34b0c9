/*
 * Turns files and folders on disk into checked lines, CSV records and addresses for the format
 * readers. Bytes come in through readSourceFile, bounded in size, and go on as strict UTF-8 to
 * textLines or the CSV parser; setAddress and setServerAddress then shape a host and port for a
 * Candidate. Two kinds of failure are kept apart: text that cannot be read throws ImportError and
 * ends the whole read, while an address that cannot be stored only sets the candidate's invalid
 * text, so the other hosts are still read.
 */
#include "core/interchange/ImportReading.h"

#include "core/connect/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ImportSources {

void malformed(const QString &file, int line, const QString &why)
{
    // The values go into one arg() call, which fills the markers in a single pass: a file name
    // holding "%2", as PuTTY's encoded names can, is not taken for a marker.
    throw ImportError(line > 0 ? QCoreApplication::translate("ImportSources", "%1:%2：%3", "file:line: why")
                                     .arg(file, QString::number(line), why)
                               : QCoreApplication::translate("ImportSources", "%1：%2", "file: why").arg(file, why));
}

QString origin(const QString &file, int line)
{
    return QStringLiteral("%1:%2").arg(file).arg(line);
}

QStringList textLines(const QByteArray &bytes, const QString &file)
{
    QStringList lines;
    // Splitting before decoding is sound because the byte 0x0A never occurs inside a longer UTF-8
    // sequence. A final line end gives one more, empty line, so callers must accept empty lines;
    // index + 1 is the line number.
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Stateless makes a sequence cut off at the line's end an error instead of holding it back
        // for more input. A zero byte is valid UTF-8 and needs its own test below.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decode(line);
        if (decode.hasError() || line.contains('\0'))
            malformed(file, int(i) + 1, QCoreApplication::translate("ImportSources", "不是 UTF-8 文本。"));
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
    // The iterator takes the name filters and flags of dir, so it counts the files that would be
    // listed. Exactly MaxFolderFiles of them pass; one more throws.
    for (qsizetype n = 0; it.hasNext(); it.next())
        if (++n > MaxFolderFiles)
            throw ImportError(QCoreApplication::translate(
                                  "ImportSources", "%1：文件夹里的文件多于 %2 个，不像是真实的会话文件夹，没有读取。")
                                  .arg(folder, QString::number(MaxFolderFiles)));
    // NoFilter keeps the filter set above. Sorting by name keeps the order of the hosts the same
    // from one run to the next.
    return dir.entryInfoList(QDir::NoFilter, QDir::Name);
}

QByteArray readSourceFile(const QString &path, const QString &file, qint64 *folderBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(
            QCoreApplication::translate("ImportSources", "无法读取文件 %1：%2").arg(path, f.errorString()));
    const auto tooLarge = [&file] {
        malformed(
            file, 0,
            QCoreApplication::translate("ImportSources", "文件大于 %1 MiB，不像是真实的配置或导出文件，没有读取。")
                .arg(MaxFileBytes >> 20));
    };
    // The size first, so a huge file is refused before it is read; a device or a pipe has none and is read only
    // up to the limit.
    if (f.size() > MaxFileBytes)
        tooLarge();
    QByteArray bytes;
    while (bytes.size() <= MaxFileBytes) {
        // Asks for one byte more than the limit: a file of exactly MaxFileBytes passes, and a
        // longer one is known as such without being read to its end. The loop is needed because a
        // pipe may hand over less than was asked.
        const QByteArray more = f.read(MaxFileBytes + 1 - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > MaxFileBytes)
        tooLarge();
    // The total belongs to the caller, who passes the same counter for each file of the folder. It
    // is checked after the read, so it can be overshot by one file at most.
    if (folderBytes) {
        *folderBytes += bytes.size();
        if (*folderBytes > MaxFolderBytes)
            throw ImportError(
                QCoreApplication::translate("ImportSources",
                                            "%1：文件夹里的文件合计大于 %2 MiB，不像是真实的会话文件夹，没有读取。")
                    .arg(QFileInfo(path).path(), QString::number(MaxFolderBytes >> 20)));
    }
    return bytes;
}

namespace {

// Walks the text one character at a time, with quoted, wasQuoted and fieldStart as its state. The
// line a,"b""c" gives the fields a and b"c.
QList<CsvRecord> csvRecords(const QByteArray &bytes, const QString &file)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError() || bytes.contains('\0'))
        malformed(file, 0, QCoreApplication::translate("ImportSources", "不是 UTF-8 文本。"));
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
        // A line holding only "" is kept as a record of one empty field: wasQuoted tells it from a
        // blank line.
        record.fields << field;
        // A blank line is no record.
        if (!(record.fields.size() == 1 && record.fields[0].isEmpty() && !wasQuoted))
            records << record;
        // The new record takes its starting line from here, so the caller must have counted the
        // line end already.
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
                // A line end inside quotes belongs to the field but still counts, or later
                // messages would name the wrong line.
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
            // CR LF is one line end, and a CR alone ends a record too.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRecord();
        } else if (ch == u'"') {
            if (!fieldStart)
                malformed(file, line, QCoreApplication::translate("ImportSources", "引号只能出现在字段的开头。"));
            quoted = true;
            quoteLine = line;
            fieldStart = false;
        } else {
            if (wasQuoted)
                malformed(file, line, QCoreApplication::translate("ImportSources", "引号闭合之后还有字符。"));
            field += ch;
            fieldStart = false;
        }
    }
    // Names the line of the opening quote, since by now the count stands at the end of the file.
    if (quoted)
        malformed(file, quoteLine, QCoreApplication::translate("ImportSources", "引号没有闭合。"));
    // The last record may lack a line end. After a final line end both tests fail and nothing is
    // added; after "a," the fields are not empty, so the empty last field is still kept.
    if (!fieldStart || !record.fields.isEmpty())
        endRecord();
    return records;
}

} // namespace

QList<CsvRecord> csvBody(const QString &path, const QString &file, CsvRecord &header)
{
    QList<CsvRecord> records = csvRecords(readSourceFile(path, file), file);
    if (records.isEmpty())
        malformed(file, 0, QCoreApplication::translate("ImportSources", "文件是空的，没有表头。"));
    header = records.takeFirst();
    // Readers index the fields with the positions from csvColumns without a bounds check, so each
    // record must be as wide as the header.
    for (const CsvRecord &r : std::as_const(records))
        if (r.fields.size() != header.fields.size())
            malformed(file, r.line,
                      QCoreApplication::translate("ImportSources", "有 %1 个字段，表头有 %2 个。")
                          .arg(r.fields.size())
                          .arg(header.fields.size()));
    return records;
}

QList<qsizetype> csvColumns(const CsvRecord &header, const QStringList &names, const QString &file, const QString &what)
{
    // The positions come in the order of names, not of the file: at[0] is the column of names[0].
    // Names must match exactly, including case.
    QList<qsizetype> at;
    for (const QString &n : names) {
        const qsizetype i = header.fields.indexOf(n);
        if (i < 0)
            malformed(file, header.line,
                      QCoreApplication::translate("ImportSources", "不是%1的表头：缺少列“%2”。").arg(what, n));
        at << i;
    }
    return at;
}

// The vault's address of a host and port: "host" or "host:port", the tool's usual port left out. The address
// field is a comma-separated list split at the first colon outside an IPv6 literal, so a value that would read as
// something else there is refused rather than stored changed.
void setAddress(Candidate &c, const QString &host, const QString &port)
{
    // Without a host the candidate stays as it is, and the port is not judged.
    if (host.isEmpty())
        return;
    // A colon in a host is only ever an IPv6 literal's; the vault keeps it bare, or in brackets before a port.
    const bool ipv6 = host.contains(u':');
    if (ipv6 && !Connection::isIpv6(host)) {
        c.invalid = QCoreApplication::translate("ImportSources", "地址 %1 含有冒号，但不是 IPv6 地址").arg(host);
        return;
    }
    for (const QChar ch : host) {
        if (ch == u',' || ch == u'[' || ch == u']' || ch.isSpace() || ch.category() == QChar::Other_Control) {
            c.invalid = QCoreApplication::translate("ImportSources", "地址 %1 含有不能用于主机名的字符").arg(host);
            return;
        }
    }
    c.address = host;
    if (port.isEmpty())
        return;
    bool ok = false;
    const int number = port.toInt(&ok);
    // toInt alone would take "+22" or " 22", so the first character must be a digit.
    if (!ok || number < 1 || number > 65535 || !port.front().isDigit()) {
        c.invalid = QCoreApplication::translate("ImportSources", "端口 %1 无效").arg(port);
        return;
    }
    // c.type must be set before the call. With ssh, port 22 is dropped and 2222 gives "host:2222";
    // with an empty type, 22 stays in the address. An IPv6 host gets brackets only here, as in
    // "[::1]:2222".
    const bool usual = (c.type == SshType && number == 22) || (c.type == MstscType && number == 3389);
    if (!usual)
        c.address = (ipv6 ? u'[' + host + u']' : host) + u':' + QString::number(number);
}

void setServerAddress(Candidate &c, const QString &server)
{
    QString host = server;
    QString port;
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        // For "[::1]:2222" close is 4, the host "::1" and the port "2222". Without a closing
        // bracket the whole text goes on as the host, and setAddress refuses it.
        host = close < 0 ? server : server.mid(1, close - 1);
        if (close >= 0 && server.mid(close + 1).startsWith(u':'))
            port = server.mid(close + 2);
    } else if (server.count(u':') == 1) {
        // Exactly one colon separates host and port; with more, the text goes on whole as a bare
        // IPv6 address.
        host = server.section(u':', 0, 0);
        port = server.section(u':', 1);
    }
    setAddress(c, host, port);
}

} // namespace ImportSources

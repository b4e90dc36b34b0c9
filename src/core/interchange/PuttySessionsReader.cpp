/*
 * Reads a folder of PuTTY sessions, each file giving one candidate: its name comes from the
 * decoded file name, the rest from four of its keys. A bad file name, line or port number stops
 * the whole read, while an address the vault cannot hold marks only its own candidate. The file of
 * default settings is checked like the others but yields a note instead of a host.
 */
#include "core/interchange/PuttySessionsReader.h"

#include "core/interchange/ImportReading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cctype>

namespace PuttySessionsReader {

using namespace ImportSources;

namespace {

// A session's file name is its name with every byte outside a safe set written as %XX.
std::optional<QString> puttyName(const QString &fileName)
{
    // Works on bytes, because one character may be spread over several codes: %E4%B8%AD is a
    // single one. Only the collected bytes are decoded as UTF-8. "a%20b" becomes "a b".
    const QByteArray bytes = fileName.toUtf8();
    QByteArray decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        bool ok = false;
        const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
        // toInt would also accept a sign or a single digit, so both characters are tested as hex
        // digits. The length test stands before them and keeps the indexes inside the array.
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

} // namespace

QString defaultPath()
{
    return QDir::homePath() + QStringLiteral("/.putty/sessions");
}

Source read(const QString &path)
{
    if (!QFileInfo(path).isDir())
        throw ImportError(QCoreApplication::translate("PuttySessionsReader",
                                                      "%1 不是文件夹（PuTTY 的会话保存在 ~/.putty/sessions/）。")
                              .arg(path));
    Source source;
    // One total for the folder, handed to each readSourceFile call so that MaxFolderBytes can take
    // effect.
    qint64 bytesRead = 0;
    for (const QFileInfo &info : folderFiles(path)) {
        const QString file = info.fileName();
        const std::optional<QString> name = puttyName(file);
        if (!name)
            malformed(
                file, 0,
                QCoreApplication::translate("PuttySessionsReader", "文件名不是 PuTTY 会话的名称（% 编码无效）。"));
        const QStringList lines = textLines(readSourceFile(info.filePath(), file, &bytesRead), file);
        // A session without a Protocol line counts as ssh.
        QString hostName, port, user, protocol = SshType;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const qsizetype eq = lines[i].indexOf(u'=');
            // An empty key is refused along with a missing "=". Only the first "=" separates, so a
            // value may contain more of them.
            if (eq <= 0)
                malformed(file, int(i) + 1, QCoreApplication::translate("PuttySessionsReader", "不是“键=值”的行。"));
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
            // Checked here as well as in setAddress, because here a bad number stops the read at
            // its line. Zero is let through and means no port further down.
            if (key == QLatin1String("PortNumber") && !value.isEmpty()) {
                bool ok = false;
                const int number = value.toInt(&ok);
                if (!ok || number < 0 || number > 65535)
                    malformed(file, int(i) + 1,
                              QCoreApplication::translate("PuttySessionsReader", "PortNumber 的值 %1 不是端口号。")
                                  .arg(value));
            }
        }
        // Compared after decoding, as the file is called "Default%20Settings". It comes after the
        // loop, so a damaged line in this file stops the read too.
        if (*name == QLatin1String("Default Settings")) {
            source.notes << QCoreApplication::translate("PuttySessionsReader",
                                                        "%1：PuTTY 的默认设置，不是一台主机，未导入。")
                                .arg(file);
            continue;
        }
        // PuTTY takes "user@host" in the host name field.
        if (const qsizetype at = hostName.lastIndexOf(u'@'); at >= 0) {
            // The UserName setting wins over the part before the @, which is cut from the host
            // either way.
            if (user.isEmpty())
                user = hostName.left(at);
            hostName = hostName.mid(at + 1);
        }
        Candidate c;
        c.name = *name;
        c.user = user;
        // A session is a whole file, so its origin has no line number.
        c.origin = file;
        if (protocol == SshType)
            c.type = SshType;
        else
            c.protocol = protocol;
        // Port 0 is passed as empty and gives the bare host. The type is set above because
        // setAddress needs it to recognise the usual port.
        setAddress(c, hostName, port == QLatin1String("0") ? QString() : port);
        source.candidates << c;
    }
    return source;
}

} // namespace PuttySessionsReader

/*
 * Reads a folder of Remmina profiles into candidates, with their SSH tunnels as jump hosts and
 * their stored passwords decrypted. All profiles are parsed into key files first; then each goes
 * through profile(), which calls tunnel() and decrypt(). The secret is looked up at most once,
 * when the first stored password turns up, and shared by the profiles after it. Damaged text stops
 * the whole read, but a missing secret or a password that cannot be decrypted makes only its own
 * candidate invalid.
 */
#include "core/interchange/RemminaReader.h"

#include "core/connect/Connection.h"
#include "core/interchange/ImportReading.h"

#include "core/vault/Base64.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include <nettle/cbc.h>
#include <nettle/des.h>

namespace RemminaReader {

using namespace ImportSources;

namespace {

const QString Group = QStringLiteral("remmina");
// The secret is the 24-byte triple DES key followed by the 8-byte start vector for CBC, 32 bytes
// together.
constexpr qsizetype SecretSize = DES3_KEY_SIZE + DES3_BLOCK_SIZE;

struct Value
{
    QString text; // as written, escapes still in
    // Lines count from 1, so 0 marks a key the file does not have (a default Value).
    int line = 0;
};

// A key file as GLib reads it: [group] lines, key=value lines (a later key wins), # comments, blank lines.
using KeyFile = QHash<QString, QHash<QString, Value>>;

// Narrower than QChar::isSpace, which also takes Unicode spaces: those stay part of a key or
// value.
bool asciiSpace(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f' || ch == u'\v';
}

KeyFile readKeyFile(const QString &path, const QString &file, qint64 *folderBytes = nullptr)
{
    const QStringList lines = textLines(readSourceFile(path, file, folderBytes), file);
    KeyFile keys;
    QHash<QString, Value> *group = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QString line = lines[i];
        qsizetype start = 0;
        while (start < line.size() && asciiSpace(line[start]))
            ++start;
        // Only leading space is taken off; space at the end of a value belongs to it.
        line = line.mid(start);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString name = line.mid(1, close - 1);
            // The test of close comes first, since without a "]" the iterator would not point into
            // the text after the name.
            const bool trailingOk = close > 0 && std::all_of(line.begin() + close + 1, line.end(),
                                                             [](QChar ch) { return ch == u' ' || ch == u'\t'; });
            if (close <= 1 || !trailingOk || name.contains(u'['))
                malformed(file, lineNo, QCoreApplication::translate("RemminaReader", "组名行不是“[组名]”。"));
            // The pointer stays good because groups are inserted nowhere else, and each insertion
            // sets it anew. A group name that comes again continues the same group.
            group = &keys[name];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            malformed(file, lineNo, QCoreApplication::translate("RemminaReader", "不是“键=值”、“[组名]”或注释的行。"));
        if (!group)
            malformed(file, lineNo, QCoreApplication::translate("RemminaReader", "第一个“[组名]”之前就有设置。"));
        // Space on either side of the "=" is dropped: "name = x" gives the key "name" and the
        // value "x".
        qsizetype keyEnd = eq;
        while (keyEnd > 0 && asciiSpace(line[keyEnd - 1]))
            --keyEnd;
        qsizetype valueStart = eq + 1;
        while (valueStart < line.size() && asciiSpace(line[valueStart]))
            ++valueStart;
        (*group)[line.left(keyEnd)] = Value{line.mid(valueStart), lineNo};
    }
    return keys;
}

// A value with GLib's escapes (\s \n \t \r \\) resolved; any other escape stops the read at its line.
QString unescaped(const Value &v, const QString &file)
{
    // Runs when a value is looked up, not when the file is parsed, so a bad escape under a key
    // nobody asks for does not stop the read. "a\sb" becomes "a b".
    QString out;
    for (qsizetype i = 0; i < v.text.size(); ++i) {
        if (v.text[i] != u'\\') {
            out += v.text[i];
            continue;
        }
        if (++i == v.text.size())
            malformed(file, v.line, QCoreApplication::translate("RemminaReader", "值以转义符“\\”结尾。"));
        switch (v.text[i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default:
            malformed(file, v.line,
                      QCoreApplication::translate("RemminaReader", "值中的转义“\\%1”无效。").arg(v.text[i]));
        }
    }
    return out;
}

// The secret that decrypts the stored passwords, or why there is none. Remmina keeps remmina.pref beside its
// settings, older versions in ~/.remmina; a copied folder may carry its own.
struct Secret
{
    QByteArray bytes;
    QString path;
    QString problem; // set when there is no usable secret

    ~Secret() { bytes.fill('\0'); }
};

void findSecret(const QString &folder, Secret &secret)
{
    // The order decides: the settings folder, then ~/.remmina, and the imported folder last.
    const QStringList places{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/remmina"),
                             QDir::homePath() + QStringLiteral("/.remmina"), folder};
    for (const QString &place : places) {
        const QString path = QDir(place).filePath(QStringLiteral("remmina.pref"));
        if (!QFileInfo(path).isFile())
            continue;
        secret.path = path;
        try {
            // The path serves as the file's name too, so that a message shows which remmina.pref
            // is meant. Its size is not counted towards the folder's total.
            const KeyFile pref = readKeyFile(path, path);
            const Value value = pref.value(QStringLiteral("remmina_pref")).value(QStringLiteral("secret"));
            std::optional<QByteArray> bytes = Base64::decode(unescaped(value, path));
            if (bytes && bytes->size() == SecretSize)
                secret.bytes = *bytes;
            else
                secret.problem =
                    QCoreApplication::translate("RemminaReader", "%1 里没有可用的密钥（secret）").arg(path);
            // secret.bytes keeps its content: the two share a buffer after the assignment, and
            // QByteArray detaches before it writes.
            if (bytes)
                bytes->fill('\0');
        } catch (const ImportError &e) {
            // A damaged remmina.pref costs only the passwords; thrown further, the error would
            // stop the import of all hosts.
            secret.problem = e.text();
        }
        // The first remmina.pref found is final, even if its secret is unusable. The places after
        // it are not tried.
        return;
    }
    secret.problem = QCoreApplication::translate("RemminaReader", "没有找到 remmina.pref，无法解密");
}

// A number setting as Remmina reads it: empty is the default (0), "t..." is 1, else the leading number.
bool remminaFlag(const QString &value)
{
    if (value.startsWith(u't'))
        return true;
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+)"));
    const QRegularExpressionMatch m = number.match(value);
    const QStringView digits = m.capturedView(1);
    // Looks for a digit other than 0 instead of converting, so a long number cannot overflow. "10"
    // is true, "00" false, and text without a leading number, such as "yes", false as well.
    return std::any_of(digits.begin(), digits.end(), [](QChar ch) { return ch != u'0'; });
}

// The SSH tunnel the profile connects through, to be matched to an ssh entry by its server, port and user. Without
// a server of its own, Remmina takes the profile's server at port 22. With "loopback" the tunnel goes on to the
// SSH server's own 127.0.0.1: no jump host reaches that.
std::optional<Jump> tunnel(const QHash<QString, Value> &group, const QString &file, const QString &server)
{
    const auto value = [&](const char *key) { return unescaped(group.value(QLatin1String(key)), file); };
    if (!remminaFlag(value("ssh_tunnel_enabled")))
        return std::nullopt;
    // A scratch candidate that never joins the source: it puts the tunnel's server through the
    // same address rules as a host, with 22 as the usual port.
    Candidate at;
    at.type = SshType;
    const QString tunnelServer = value("ssh_tunnel_server");
    if (tunnelServer.isEmpty())
        setAddress(at, Connection::parseAddress(server, QString()).host, QString());
    else
        setServerAddress(at, tunnelServer);
    JumpHop hop;
    hop.by = JumpHop::By::Address;
    hop.user = value("ssh_tunnel_username");
    // setAddress leaves port 22 out for ssh, so 22 is given here for an address that names none: a
    // hop found by address needs its port.
    const Connection::Address address = Connection::parseAddress(at.address, QStringLiteral("22"));
    hop.host = address.host;
    hop.port = address.port;
    Jump jump;
    const QString shownServer = tunnelServer.isEmpty() ? at.address : tunnelServer;
    jump.said = QCoreApplication::translate("RemminaReader", "SSH 隧道 %1")
                    .arg(hop.user.isEmpty() ? shownServer : hop.user + u'@' + shownServer);
    // A jump that cannot be used is still returned, with its reason and no hops, so that the plan
    // can say what became of it. An invalid address is reported before a missing one.
    if (!at.invalid.isEmpty())
        jump.unusable = at.invalid;
    else if (hop.host.isEmpty())
        jump.unusable = QCoreApplication::translate("RemminaReader", "没有写明 SSH 服务器");
    else if (remminaFlag(value("ssh_tunnel_loopback")))
        jump.unusable = QCoreApplication::translate("RemminaReader", "隧道通往 SSH 服务器自己的环回地址");
    else
        jump.hops << hop;
    return jump;
}

// Sets decrypted once a password has been decrypted and leaves it alone otherwise, so one flag can
// serve all profiles. The first reason put in c.invalid stays; later problems do not replace it.
Candidate profile(const KeyFile &keys, const QString &file, Secret &secret, bool &decrypted)
{
    const QHash<QString, Value> group = keys.value(Group);
    const auto value = [&](const char *key) { return unescaped(group.value(QLatin1String(key)), file); };
    Candidate c;
    c.name = value("name");
    c.user = value("username");
    c.group = value("group");
    // Without a name key the line is 0, and the origin is the file alone.
    const int nameLine = group.value(QStringLiteral("name")).line;
    c.origin = nameLine > 0 ? origin(file, nameLine) : file;
    const QString protocol = value("protocol");
    if (protocol == QLatin1String("SSH"))
        c.type = SshType;
    else if (protocol == QLatin1String("RDP"))
        c.type = MstscType;
    else if (protocol.isEmpty())
        c.invalid = QCoreApplication::translate("RemminaReader", "没有写明协议");
    else
        c.protocol = protocol;
    const QString server = value("server"); // read (and its escapes judged) whatever the protocol
    // Skipped when the protocol is missing, or an address error would replace that reason.
    if (c.invalid.isEmpty())
        setServerAddress(c, server);
    c.jump = tunnel(group, file, server);

    // "." is Remmina's mark for a password kept in the desktop keyring, which a file cannot reach.
    QString stored = value("password");
    if (stored.isEmpty() || stored == QLatin1String("."))
        return c;
    // No bytes means findSecret failed, and secret.problem then says why.
    if (secret.bytes.isEmpty()) {
        if (c.invalid.isEmpty())
            c.invalid = QCoreApplication::translate("RemminaReader", "密码无法解密：%1").arg(secret.problem);
        return c;
    }
    std::optional<QString> password = decrypt(secret.bytes, stored);
    stored.fill(u'\0');
    if (!password) {
        if (c.invalid.isEmpty())
            c.invalid = QCoreApplication::translate("RemminaReader",
                                                    "密码无法用 remmina.pref 的密钥解密（不是用这个密钥加密的）");
        return c;
    }
    decrypted = true;
    // A password that decrypts to nothing counts as none. The fill below does not reach
    // c.password, as QString detaches from the shared text before writing.
    if (!password->isEmpty())
        c.password = *password;
    password->fill(u'\0');
    return c;
}

} // namespace

// Gives the text of a stored password, or nothing when the secret has the wrong size, the Base64
// is bad or the result does not look like padded UTF-8. An empty text is a valid result and
// differs from nothing.
std::optional<QString> decrypt(const QByteArray &secret, const QString &stored)
{
    if (secret.size() != SecretSize)
        return std::nullopt;
    std::optional<QByteArray> cipher = Base64::decode(stored);
    // CBC works on whole blocks, and nettle requires a length that is a multiple of the block
    // size.
    if (!cipher || cipher->isEmpty() || cipher->size() % DES3_BLOCK_SIZE != 0)
        return std::nullopt;
    des3_ctx ctx;
    // des3_set_key only reports bad parity bits, which the secret's random bytes have as often as not.
    des3_set_key(&ctx, reinterpret_cast<const uint8_t *>(secret.constData()));
    uint8_t iv[DES3_BLOCK_SIZE];
    // A copy, because cbc_decrypt overwrites the vector as it goes and the secret is needed for
    // the next password.
    std::memcpy(iv, secret.constData() + DES3_KEY_SIZE, sizeof iv);
    QByteArray plain(cipher->size(), '\0');
    // cbc_decrypt passes the context as an untyped pointer, so this gives it back its type for
    // des3_decrypt.
    const auto decryptBlocks = [](const void *context, size_t length, uint8_t *dst, const uint8_t *src) {
        des3_decrypt(static_cast<const des3_ctx *>(context), length, dst, src);
    };
    cbc_decrypt(&ctx, decryptBlocks, DES3_BLOCK_SIZE, iv, size_t(plain.size()),
                reinterpret_cast<uint8_t *>(plain.data()), reinterpret_cast<const uint8_t *>(cipher->constData()));
    std::memset(&ctx, 0, sizeof ctx);
    // The text is padded with at least one zero byte; another key leaves bytes that are not.
    const qsizetype end = plain.indexOf('\0');
    std::optional<QString> text;
    if (end >= 0 && std::all_of(plain.begin() + end, plain.end(), [](char b) { return b == '\0'; })) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decode(QByteArrayView(plain).first(end));
        if (!decode.hasError())
            text = decoded;
        decoded.fill(u'\0');
    }
    plain.fill('\0');
    return text;
}

QString defaultPath()
{
    const QString current =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/remmina");
    const QString older = QDir::homePath() + QStringLiteral("/.remmina");
    // The older folder is used only if it exists and the current one does not. With neither, the
    // current path is returned, and read() names it in its error.
    return !QFileInfo(current).isDir() && QFileInfo(older).isDir() ? older : current;
}

Source read(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        throw ImportError(QCoreApplication::translate(
                              "RemminaReader", "%1 不是文件夹（Remmina 的连接配置保存在 ~/.local/share/remmina/）。")
                              .arg(folder));
    // Declared before the guard that refers to it, so the guard runs while the candidates still
    // exist.
    Source source;
    // A profile that stops the read leaves no password of the ones decrypted before it behind.
    auto wipe = qScopeGuard([&source] {
        for (Candidate &c : source.candidates)
            if (c.password)
                c.password->fill(u'\0');
    });
    Secret secret;
    bool secretLooked = false;
    bool decrypted = false;
    // Every profile is read before any password is decrypted: a damaged one stops the import first.
    QList<std::pair<QString, KeyFile>> profiles;
    qint64 bytesRead = 0;
    // The filter keeps remmina.pref, which may lie in the same folder, from being read as a
    // profile.
    for (const QFileInfo &info : folderFiles(folder, {QStringLiteral("*.remmina")})) {
        KeyFile keys = readKeyFile(info.filePath(), info.fileName(), &bytesRead);
        if (!keys.contains(Group))
            malformed(info.fileName(), 0,
                      QCoreApplication::translate("RemminaReader", "没有 [remmina] 组，不是 Remmina 的连接配置。"));
        profiles.append({info.fileName(), keys});
    }
    for (const auto &[file, keys] : std::as_const(profiles)) {
        const QString stored = unescaped(keys.value(Group).value(QStringLiteral("password")), file);
        // A folder without stored passwords needs no remmina.pref. The flag is set even if the
        // search fails, so it is not repeated for each profile.
        if (!secretLooked && !stored.isEmpty() && stored != QLatin1String(".")) {
            findSecret(folder, secret);
            secretLooked = true;
        }
        source.candidates << profile(keys, file, secret, decrypted);
    }
    // Only now are all candidates complete and their passwords the caller's. Any throw before this
    // line has them overwritten.
    wipe.dismiss();
    // secret.path is also set when the secret proved unusable, so the note depends on a password
    // having been decrypted.
    if (decrypted)
        source.notes << QCoreApplication::translate("RemminaReader", "密码用 %1 里的密钥解密。").arg(secret.path);
    return source;
}

} // namespace RemminaReader

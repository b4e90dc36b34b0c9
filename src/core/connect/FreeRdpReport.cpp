#include "core/connect/FreeRdpReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace FreeRdpReport {

namespace {

// FreeRDP's fingerprints are hex bytes with colons; anything else is not taken from its output.
bool isFingerprint(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2})+$"));
    return hex.match(text).hasMatch();
}

QList<QByteArray> linesOf(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Every state FreeRDP moved to ("… --> CONNECTION_STATE_NLA").
QStringList statesReached(const QString &text)
{
    static const QRegularExpression moved(QStringLiteral("--> CONNECTION_STATE_([A-Z_]+)"));
    QStringList states;
    for (QRegularExpressionMatchIterator it = moved.globalMatch(text); it.hasNext();)
        states << it.next().captured(1);
    return states;
}

bool onlyIn(const QStringList &states, const QStringList &allowed)
{
    return std::all_of(states.cbegin(), states.cend(), [&](const QString &s) { return allowed.contains(s); });
}

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(needles.cbegin(), needles.cend(), [&](const QString &n) { return text.contains(n); });
}

// Its last errors (its warnings when it has none), newest last, without FreeRDP's "[time] [pid:tid] " in front; our
// own probes (the connection states, the drawing) are left out. Text of its own (not a log line) counts as an error.
QStringList lastLines(const QList<QByteArray> &lines)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[[0-9:]+\\] \\[[0-9:]+\\] "));
    QStringList errors, warnings;
    for (const QByteArray &raw : lines) {
        QString line = QString::fromUtf8(raw);
        // The password prompt has no line end: the next line follows it.
        if (line.startsWith(QStringLiteral("Password: ")))
            line.remove(0, 10);
        line.remove(stamp);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("[DEBUG]")) || line.startsWith(QStringLiteral("[INFO]")) ||
            line.startsWith(QStringLiteral("[TRACE]")))
            continue;
        (line.startsWith(QStringLiteral("[WARN]")) ? warnings : errors) << line;
    }
    const QStringList &kept = errors.isEmpty() ? warnings : errors;
    return kept.mid(std::max<qsizetype>(0, kept.size() - 6));
}

// A line of known_hosts2: host, port, fingerprint, subject and issuer, apart by blanks; '#' starts a comment.
struct KnownLine
{
    QString host;
    QString port;
    QString fingerprint;
};
std::optional<KnownLine> splitKnown(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList parts = trimmed.split(blanks);
    if (parts.size() < 5)
        return std::nullopt;
    return KnownLine{parts[0], parts[1], parts[2]};
}

bool samePlace(const KnownLine &known, const QString &host, const QString &port)
{
    bool ok1 = false, ok2 = false;
    // FreeRDP compares the port as a number.
    return known.host == host.toLower() && known.port.toUShort(&ok1) == port.toUShort(&ok2) && ok1 && ok2;
}

} // namespace

QString logSwitch()
{
    return QStringLiteral("/log-filters:com.freerdp.core.connection:DEBUG,com.freerdp.gdi:INFO");
}

bool saysConnected(const QByteArray &line)
{
    // The state in FreeRDP 2 and 3; the drawing surface once the session is there, in either.
    return line.contains("--> CONNECTION_STATE_ACTIVE") || line.contains("Local framebuffer format");
}

Outcome outcomeOf(int exitCode, const QByteArray &output)
{
    const QList<QByteArray> lines = linesOf(output);
    const QString text = QString::fromUtf8(output);
    Outcome o;
    o.lastLines = lastLines(lines);

    // Its question about a changed certificate, answered No as it reads no answers. The fingerprint it logs first
    // comes before anything of the server's; the question's block below names the certificate's common name
    // as it is, so a name with line ends in it could imitate the block: the two must agree.
    if (text.contains(QStringLiteral("has changed!!!")) ||
        text.contains(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED"))) {
        static const QRegularExpression thumbprint(QStringLiteral("^\\s*Thumbprint:\\s*(\\S+)\\s*$"));
        static const QRegularExpression sent(QStringLiteral("sent by the remote host is (\\S+)"));
        static const QRegularExpression store(QStringLiteral("Add correct host key in (.+) to get rid of"));
        QString logged, shownNew;
        enum { None, New, Old } section = None;
        for (const QByteArray &raw : lines) {
            const QString line = QString::fromUtf8(raw);
            if (line.contains(QStringLiteral("New Certificate details")))
                section = New;
            else if (line.contains(QStringLiteral("Old Certificate details")))
                section = Old;
            if (const QRegularExpressionMatch m = thumbprint.match(line); m.hasMatch()) {
                if (section == New)
                    shownNew = m.captured(1);
                else if (section == Old)
                    o.oldFingerprint = m.captured(1);
            }
            if (const QRegularExpressionMatch m = sent.match(line); m.hasMatch() && logged.isEmpty())
                logged = m.captured(1);
            if (const QRegularExpressionMatch m = store.match(line); m.hasMatch() && o.knownHostsFile.isEmpty())
                o.knownHostsFile = m.captured(1).trimmed();
        }
        o.newFingerprint = logged.isEmpty() ? shownNew : logged;
        if (!isFingerprint(o.oldFingerprint))
            o.oldFingerprint.clear();
        if (isFingerprint(o.newFingerprint) && (shownNew.isEmpty() || shownNew == o.newFingerprint)) {
            o.kind = Outcome::Kind::CertificateChanged;
            return o;
        }
        o.newFingerprint.clear();
        o.oldFingerprint.clear();
        o.knownHostsFile.clear();
    }

    // FreeRDP 2's exit codes for a refused login, and its error names (FreeRDP 3 names them alike).
    static const QList<int> refusedCodes = {132, 134, 154};
    if (refusedCodes.contains(exitCode) || containsAny(text, {QStringLiteral("ERRCONNECT_LOGON_FAILURE"),
                                                              QStringLiteral("ERRCONNECT_AUTHENTICATION_FAILED"),
                                                              QStringLiteral("ERRCONNECT_WRONG_PASSWORD")})) {
        o.kind = Outcome::Kind::LoginRefused;
        return o;
    }
    const QStringList states = statesReached(text);
    // The server hung up while it checked the credentials (NLA) and before anything after that.
    if (states.contains(QStringLiteral("NLA")) &&
        onlyIn(states, {QStringLiteral("INITIAL"), QStringLiteral("NEGO"), QStringLiteral("NLA")})) {
        o.kind = Outcome::Kind::LoginRefused;
        return o;
    }
    // Nothing got past the first exchange: no server there, or none that answers.
    static const QList<int> unreachableCodes = {139, 140, 141};
    if (onlyIn(states, {QStringLiteral("INITIAL"), QStringLiteral("NEGO")}) &&
        (unreachableCodes.contains(exitCode) ||
         containsAny(
             text, {QStringLiteral("ERRCONNECT_CONNECT_TRANSPORT_FAILED"), QStringLiteral("ERRCONNECT_CONNECT_FAILED"),
                    QStringLiteral("ERRCONNECT_DNS_NAME_NOT_FOUND"), QStringLiteral("ERRCONNECT_DNS_ERROR")}))) {
        o.kind = Outcome::Kind::Unreachable;
        return o;
    }
    return o;
}

QString knownHostsFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    return config + QStringLiteral("/freerdp/known_hosts2");
}

std::optional<QString> storedFingerprint(const QString &file, const QString &host, const QString &port)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // FreeRDP ends a line at CR or LF and takes the first line of a host and port.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("[\\r\\n]")));
    for (const QString &line : lines)
        if (const std::optional<KnownLine> known = splitKnown(line); known && samePlace(*known, host, port))
            return known->fingerprint;
    return std::nullopt;
}

bool replaceFingerprint(const QString &file, const QString &host, const QString &port, const QString &old,
                        const QString &fingerprint)
{
    if (!isFingerprint(fingerprint))
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    in.close();
    // The first line of host and port is the one FreeRDP reads; only its fingerprint changes.
    qsizetype at = 0;
    bool replaced = false;
    while (at < text.size() && !replaced) {
        qsizetype end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QString line = QString::fromUtf8(text.mid(at, end - at));
        if (const std::optional<KnownLine> known = splitKnown(line); known && samePlace(*known, host, port)) {
            if (known->fingerprint != old)
                return false;
            const qsizetype field = text.indexOf(old.toUtf8(), at);
            if (field < 0 || field >= end)
                return false;
            text.replace(field, old.toUtf8().size(), fingerprint.toUtf8());
            replaced = true;
        }
        at = end + 1;
    }
    if (!replaced)
        return false;
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}

QString changedText(const QString &server, const QString &oldFingerprint, const QString &newFingerprint)
{
    return QCoreApplication::translate(
               "FreeRdpReport",
               "远程桌面服务器 %1 的证书与上次记住的不一样！\n记住的指纹：%2\n现在的指纹：%3\n"
               "可能有人在冒充这台服务器（中间人攻击），也可能是服务器换了证书。请先向服务器的管理员核实。")
        .arg(server,
             oldFingerprint.isEmpty() ? QCoreApplication::translate("FreeRdpReport", "（FreeRDP 没有说）")
                                      : oldFingerprint,
             newFingerprint);
}

QString changedQuestion(const QString &server, const QString &oldFingerprint, const QString &newFingerprint)
{
    return QCoreApplication::translate("FreeRdpReport", "%1\n是否信任新证书并重新连接？")
        .arg(changedText(server, oldFingerprint, newFingerprint));
}

QString trustNotWrittenText(const QString &file)
{
    return QCoreApplication::translate("FreeRdpReport", "无法在 %1 中记下新证书，未重新连接。")
        .arg(QDir::toNativeSeparators(file));
}

QString loginRefusedText(const QString &server, const QString &user)
{
    return QCoreApplication::translate("FreeRdpReport",
                                       "远程桌面没有连上：%1 没有接受用户“%2”的登录，多半是用户名或密码不对。")
        .arg(server, user);
}

QString unreachableText(const QString &server)
{
    return QCoreApplication::translate("FreeRdpReport",
                                       "远程桌面没有连上：无法连接到 %1，服务器没有应答，或这个端口没有开放远程桌面。")
        .arg(server);
}

QString otherText(const QString &program, int exitCode, const QStringList &lastLines)
{
    if (lastLines.isEmpty())
        return QCoreApplication::translate("FreeRdpReport", "远程桌面没有连上：%1 启动后很快结束（退出码 %2）。")
            .arg(program, QString::number(exitCode));
    return QCoreApplication::translate("FreeRdpReport",
                                       "远程桌面没有连上：%1 启动后很快结束（退出码 %2）。它最后说：\n%3")
        .arg(program, QString::number(exitCode), lastLines.join(u'\n'));
}

QString firstCertificateText(const QString &server, const QString &fingerprint)
{
    return QCoreApplication::translate("FreeRdpReport", "第一次连接远程桌面服务器 %1，已记住它的证书。\n证书指纹：%2\n"
                                                        "请与服务器管理员给出的指纹核对；如不一致，请立即断开连接。")
        .arg(server, fingerprint);
}

QString unreadablePasswordText()
{
    return QCoreApplication::translate(
               "FreeRdpReport", "远程桌面没有连上：密码含有换行或长于 %1 字节，FreeRDP 无法从标准输入读到它，未启动。")
        .arg(PasswordBytes);
}

} // namespace FreeRdpReport

#include "connect/Connection.h"
#include "connect/ToolFinder.h"
#include "platform/SecretFifo.h"
#include "support/ConnectHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Connection::Type;
using ToolFinder::Kind;

Q_DECLARE_METATYPE(Type)

namespace {

// A file in the temporary folder; executable unless told otherwise.
void writeTool(const QString &path, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        mode |= QFileDevice::ExeOwner;
    f.setPermissions(mode);
}

// A tool on PATH that logs like the harness's AppDir tools, answers --version with `version` and ends with `exitCode`.
// `extra` is shell text run after the log line; what it prints to $log is part of the record.
void writePathTool(const ConnectHarness &h, const QString &path, const QString &version, int exitCode,
                   const QByteArray &extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray script = R"sh(#!/bin/sh
log='LOG'
if [ "$1" = --version ]; then printf '%s\n' 'VERSION'; exit 0; fi
r="${0##*/}
$(pwd -P)"
for a in "$@"; do r="$r
$a"; done
printf '%s\n' "$r" >> "$log"
EXTRA
printf -- '--end--\n' >> "$log"
exit CODE
)sh";
    script.replace("LOG", QFile::encodeName(h.logPath()))
        .replace("VERSION", version.toUtf8())
        .replace("EXTRA", extra)
        .replace("CODE", QByteArray::number(exitCode));
    f.write(script);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// PuTTY logs what it read from its -pwfile.
const QByteArray ReadPasswordFile = R"sh(prev=
for a in "$@"; do
    [ "$prev" = -pwfile ] && printf 'read:%s\n' "$(cat "$a")" >> "$log"
    prev=$a
done)sh";
// The terminal asks the askpass helper as ssh would: the password once, then again (no answer).
const QByteArray AskTwice = R"sh(printf 'require:%s\n' "$SSH_ASKPASS_REQUIRE" >> "$log"
printf 'read:%s\n' "$("$SSH_ASKPASS" "admin@10.0.0.1's password: ")" >> "$log"
"$SSH_ASKPASS" "admin@10.0.0.1's password: " < /dev/null > /dev/null 2>&1 || printf 'again:refused\n' >> "$log")sh";

} // namespace

class TestLinuxTools : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void settingsAndPath_data();
    void settingsAndPath();
    void missingMessage_data();
    void missingMessage();
    void sshArguments_data();
    void sshArguments();
    void pathToolArguments_data();
    void pathToolArguments();
    void askpassOnTheTerminal_data();
    void askpassOnTheTerminal();
};

void TestLinuxTools::lookup_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("rdp2");
    QTest::addColumn<QStringList>("files");   // under the temporary folder: app/ is AppDir, a/ and b/ are on PATH
    QTest::addColumn<QString>("settings");    // the settings file's text
    QTest::addColumn<QString>("terminalEnv"); // $TERMINAL
    QTest::addColumn<int>("kind");            // -1: nothing found
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("terminal");

    const QString none;
    const QStringList linux{u"a/putty"_s, u"a/ssh"_s, u"a/x-terminal-emulator"_s, u"a/xfreerdp"_s, u"a/WinBox"_s};
    QTest::newRow("AppDir putty before PATH") << Type::Ssh << false << (linux + QStringList{u"app/putty"_s}) << none
                                              << none << int(Kind::AppDir) << u"app/putty"_s << none;
    QTest::newRow("AppDir putty.exe") << Type::Ssh << false << (linux + QStringList{u"app/putty.exe"_s}) << none << none
                                      << int(Kind::AppDir) << u"app/putty.exe"_s << none;
    QTest::newRow("PuTTY from PATH") << Type::Ssh << false << linux << none << none << int(Kind::Putty) << u"a/putty"_s
                                     << none;
    QTest::newRow("the first PATH folder wins") << Type::Ssh << false << QStringList{u"b/putty"_s, u"a/putty"_s} << none
                                                << none << int(Kind::Putty) << u"a/putty"_s << none;
    QTest::newRow("a later PATH folder") << Type::Ssh << false << QStringList{u"b/putty"_s} << none << none
                                         << int(Kind::Putty) << u"b/putty"_s << none;
    QTest::newRow("not executable is not there")
        << Type::Ssh << false << QStringList{u"a/putty!"_s, u"b/ssh"_s, u"b/x-terminal-emulator"_s} << none << none
        << int(Kind::OpenSsh) << u"b/ssh"_s << u"b/x-terminal-emulator"_s;
    QTest::newRow("OpenSSH without PuTTY")
        << Type::Ssh << false << QStringList{u"a/ssh"_s, u"a/x-terminal-emulator"_s} << none << none
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    QTest::newRow("OpenSSH needs a terminal")
        << Type::Ssh << false << QStringList{u"a/ssh"_s} << none << none << -1 << none << none;
    QTest::newRow("setting openssh") << Type::Ssh << false << linux << u"[tools]\nssh=OpenSSH\n"_s << none
                                     << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    QTest::newRow("setting putty without PuTTY")
        << Type::Ssh << false << QStringList{u"a/ssh"_s, u"a/x-terminal-emulator"_s} << u"[tools]\nssh=putty\n"_s
        << none << -1 << none << none;
    QTest::newRow("setting openssh keeps AppDir first")
        << Type::Ssh << false << (linux + QStringList{u"app/putty"_s}) << u"[tools]\nssh=openssh\n"_s << none
        << int(Kind::AppDir) << u"app/putty"_s << none;
    QTest::newRow("$TERMINAL before x-terminal-emulator")
        << Type::Ssh << false << (linux + QStringList{u"b/kitty"_s}) << u"[tools]\nssh=openssh\n"_s << u"kitty"_s
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"b/kitty"_s;
    QTest::newRow("the terminal setting before $TERMINAL")
        << Type::Ssh << false << (linux + QStringList{u"b/kitty"_s, u"b/xterm"_s})
        << u"[tools]\nssh=openssh\nterminal=xterm\n"_s << u"kitty"_s << int(Kind::OpenSsh) << u"a/ssh"_s
        << u"b/xterm"_s;
    QTest::newRow("a terminal that is not there falls back")
        << Type::Ssh << false << linux << u"[tools]\nssh=openssh\nterminal=nosuchterm\n"_s << u"nothere"_s
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    QTest::newRow("rdp from AppDir") << Type::Rdp << false << (linux + QStringList{u"app/rdp"_s}) << none << none
                                     << int(Kind::AppDir) << u"app/rdp"_s << none;
    QTest::newRow("rdp2 is looked for by the options window")
        << Type::Rdp << true << (linux + QStringList{u"app/rdp"_s}) << none << none << int(Kind::FreeRdp)
        << u"a/xfreerdp"_s << none;
    QTest::newRow("rdp2 from AppDir") << Type::Rdp << true << (linux + QStringList{u"app/rdp2.exe"_s}) << none << none
                                      << int(Kind::AppDir) << u"app/rdp2.exe"_s << none;
    QTest::newRow("FreeRDP 3") << Type::Rdp << false << QStringList{u"b/sdl-freerdp3"_s, u"b/xfreerdp3"_s} << none
                               << none << int(Kind::FreeRdp) << u"b/xfreerdp3"_s << none;
    QTest::newRow("setting rdp") << Type::Rdp << false << (linux + QStringList{u"b/sdl-freerdp3"_s})
                                 << u"[tools]\nrdp=sdl-freerdp3\n"_s << none << int(Kind::FreeRdp)
                                 << u"b/sdl-freerdp3"_s << none;
    QTest::newRow("no FreeRDP") << Type::Rdp << false << QStringList{u"a/putty"_s} << none << none << -1 << none
                                << none;
    QTest::newRow("native WinBox") << Type::WinBox << false << linux << none << none << int(Kind::WinBox)
                                   << u"a/WinBox"_s << none;
    QTest::newRow("winbox in lower case for winbox3") << Type::WinBox3 << false << QStringList{u"b/winbox"_s} << none
                                                      << none << int(Kind::WinBox) << u"b/winbox"_s << none;
    QTest::newRow("winbox3 from AppDir") << Type::WinBox3 << false << (linux + QStringList{u"app/winbox3"_s}) << none
                                         << none << int(Kind::AppDir) << u"app/winbox3"_s << none;
    QTest::newRow("winbox in AppDir is not winbox3")
        << Type::WinBox3 << false << QStringList{u"app/winbox"_s} << none << none << -1 << none << none;
}

// AppDir first; then PATH in its order, per type, as the settings choose.
void TestLinuxTools::lookup()
{
    QFETCH(Type, type);
    QFETCH(bool, rdp2);
    QFETCH(QStringList, files);
    QFETCH(QString, settings);
    QFETCH(QString, terminalEnv);
    QFETCH(int, kind);
    QFETCH(QString, program);
    QFETCH(QString, terminal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"app"_s);
    for (QString file : files) {
        const bool executable = !file.endsWith(u'!');
        if (!executable)
            file.chop(1);
        writeTool(root + file, executable);
    }
    const QString settingsFile = root + u"kestrova.ini"_s;
    if (!settings.isEmpty()) {
        QFile f(settingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
    }
    // An empty piece and a relative one would mean the current folder: they are left out.
    const QString path = u"::relative:"_s + root + u"a:"_s + root + u"b"_s;
    const ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(settingsFile, path, terminalEnv);
    QCOMPARE(search.path, (QStringList{root + u"a"_s, root + u"b"_s}));

    const std::optional<ToolFinder::Found> found = ToolFinder::find(root + u"app/"_s, type, rdp2, search);
    QCOMPARE(found.has_value(), kind >= 0);
    if (!found)
        return;
    QCOMPARE(int(found->kind), kind);
    QCOMPARE(found->program, root + program);
    QCOMPARE(found->terminal, terminal.isEmpty() ? QString() : root + terminal);
}

void TestLinuxTools::settingsAndPath_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("ssh");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("rdp");

    QTest::newRow("no file") << QString() << u""_s << u""_s << u""_s;
    QTest::newRow("the token alone") << u"[General]\ntoken=abc\n"_s << u""_s << u""_s << u""_s;
    QTest::newRow("all three")
        << u"[General]\ntoken=abc\n[tools]\nssh= PuTTY \nterminal=/usr/bin/xterm\nrdp=xfreerdp3\n"_s << u"putty"_s
        << u"/usr/bin/xterm"_s << u"xfreerdp3"_s;
}

// The choices live in the settings file beside the trust token.
void TestLinuxTools::settingsAndPath()
{
    QFETCH(QString, settings);
    QFETCH(QString, ssh);
    QFETCH(QString, terminal);
    QFETCH(QString, rdp);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"kestrova.ini"_s);
    if (!settings.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
    }
    const ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(file, u"/usr/bin"_s, QString());
    QCOMPARE(search.sshClient, ssh);
    QCOMPARE(search.terminal, terminal);
    QCOMPARE(search.rdpClient, rdp);
}

void TestLinuxTools::missingMessage_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("message"); // %1: the AppDir

    const QString putty = u"当前目录没有找到putty,请将putty放在本程序同目录"_s;
    QTest::newRow("AppDir only") << Type::Ssh << QString() << false << putty + u"。"_s;
    QTest::newRow("ssh") << Type::Ssh << QString() << true
                         << putty + u"（%1），或将 putty 或 ssh（终端 x-terminal-emulator） 放在 PATH 中的目录里。"_s;
    QTest::newRow("ssh, putty chosen") << Type::Ssh << u"[tools]\nssh=putty\n"_s << true
                                       << putty + u"（%1），或将 putty 放在 PATH 中的目录里。"_s;
    QTest::newRow("ssh, terminal chosen")
        << Type::Ssh << u"[tools]\nssh=openssh\nterminal=xterm\n"_s << true
        << putty + u"（%1），或将 ssh（终端 xterm 或 x-terminal-emulator） 放在 PATH 中的目录里。"_s;
    QTest::newRow("rdp") << Type::Rdp << QString() << true
                         << u"当前目录没有找到rdp,请将rdp放在本程序同目录（%1），或将 xfreerdp 或 xfreerdp3 或 "
                            u"sdl-freerdp3 放在 PATH 中的目录里。"_s;
    QTest::newRow("winbox")
        << Type::WinBox << QString() << true
        << u"当前目录没有找到winbox,请将winbox放在本程序同目录（%1），或将 WinBox 或 winbox 放在 PATH 中的目录里。"_s;
    QTest::newRow("winbox3")
        << Type::WinBox3 << QString() << true
        << u"当前目录没有找到winbox3,请将winbox3放在本程序同目录（%1），或将 WinBox 或 winbox 放在 PATH 中的目录里。"_s;
}

// Nothing found: the type's message, naming the program folder and what would do on PATH.
void TestLinuxTools::missingMessage()
{
    QFETCH(Type, type);
    QFETCH(QString, settings);
    QFETCH(bool, withPath);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"kestrova.ini"_s);
    if (!settings.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
    }
    const ToolFinder::Search search =
        ToolFinder::Search::fromSettingsFile(file, withPath ? dir.path() : QString(), QString());
    const QString appDir = dir.path() + u'/';
    QVERIFY(!ToolFinder::find(appDir, type, false, search));
    QCOMPARE(ToolFinder::missingMessage(type, search, appDir),
             message.contains(u"%1"_s) ? message.arg(appDir) : message);
}

void TestLinuxTools::sshArguments_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("args");

    const QStringList base{u"-p"_s, u"2222"_s, u"-l"_s, u"admin"_s};
    const QString host = u"10.0.0.1"_s;
    QTest::newRow("none") << QStringList{} << base + QStringList{host};
    QTest::newRow("options and a command")
        << QStringList{u"-o"_s, u"StrictHostKeyChecking=accept-new"_s, u"-oUserKnownHostsFile=/k"_s, u"true"_s}
        << base + QStringList{u"-o"_s, u"StrictHostKeyChecking=accept-new"_s, u"-oUserKnownHostsFile=/k"_s, host,
                              u"true"_s};
    QTest::newRow("flags together, then a value")
        << QStringList{u"-vtL"_s, u"8080:a:80"_s, u"uname"_s, u"-a"_s}
        << base + QStringList{u"-vtL"_s, u"8080:a:80"_s, host, u"uname"_s, u"-a"_s};
    QTest::newRow("a command only") << QStringList{u"ls"_s, u"-l"_s} << base + QStringList{host, u"ls"_s, u"-l"_s};
    QTest::newRow("-- ends the options") << QStringList{u"-v"_s, u"--"_s, u"-x"_s}
                                         << base + QStringList{u"-v"_s, u"--"_s, host, u"-x"_s};
}

// kestrova-cli ssh passes the user's arguments as they are: options before the host, the command after it.
void TestLinuxTools::sshArguments()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, args);
    QCOMPARE(Connection::sshArguments({u"10.0.0.1"_s, u"2222"_s}, u"admin"_s, extra), args);
}

void TestLinuxTools::pathToolArguments_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tool");    // written into bin/ on PATH
    QTest::addColumn<QString>("version"); // what it says to --version
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rdpSize"); // an RDP options size; -1: the background desktop
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("messages");

    const QString u = u"admin"_s, p = u"p w\"d 中'"_s;
    const QString fifo = u"FIFO"_s;
    const QStringList none;
    QTest::newRow("PuTTY 0.78 reads a pipe")
        << u"ssh"_s << u"putty"_s << u"PuTTY: Release 0.78"_s << 0 << -1
        << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pwfile"_s, fifo, u"read:"_s + p}
        << none;
    QTest::newRow("PuTTY that does not say")
        << u"ssh"_s << u"putty"_s << u""_s << 0 << -1
        << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pwfile"_s, fifo, u"read:"_s + p}
        << none;
    QTest::newRow("PuTTY 0.76 gets -pw") << u"ssh"_s << u"putty"_s << u"PuTTY: Release 0.76"_s << 0 << -1
                                         << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s,
                                                        u,         u"-pw"_s,      p}
                                         << none;
    QTest::newRow("OpenSSH in a terminal")
        << u"ssh"_s << u"x-terminal-emulator"_s << u""_s << 0 << -1
        << QStringList{u"-e"_s,       u"BIN/ssh"_s,       u"-p"_s,        u"2222"_s,         u"-l"_s, u,
                       u"10.0.0.1"_s, u"require:force"_s, u"read:"_s + p, u"again:refused"_s}
        << none;
    QTest::newRow("native WinBox") << u"winbox"_s << u"WinBox"_s << u""_s << 0 << -1
                                   << QStringList{u"10.0.0.1:2222"_s, u, p} << none;
    QTest::newRow("FreeRDP 2.11, background desktop")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.11.7 (2.11.7)"_s << 0 << -1
        << QStringList{u"/v:10.0.0.1:2222"_s, u"/u:"_s + u, u"/p:"_s + p, u"/cert:tofu"_s, u"/admin"_s} << none;
    QTest::newRow("FreeRDP 2.10 spells it /cert-tofu")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.10.0 (2.10.0)"_s << 0 << 0
        << QStringList{u"/v:10.0.0.1:2222"_s, u"/u:"_s + u, u"/p:"_s + p, u"/cert-tofu"_s,
                       u"/w:1024"_s,          u"/h:768"_s,  u"/console"_s}
        << none;
    QTest::newRow("FreeRDP 3, full screen")
        << u"mstsc"_s << u"xfreerdp3"_s << u"This is FreeRDP version 3.5.1 (3.5.1)"_s << 0 << 4
        << QStringList{u"/v:10.0.0.1:2222"_s, u"/u:"_s + u, u"/p:"_s + p, u"/cert:tofu"_s, u"/f"_s, u"/console"_s}
        << none;
    QTest::newRow("FreeRDP failing at once is said")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.11.7 (2.11.7)"_s << 131 << -1
        << QStringList{u"/v:10.0.0.1:2222"_s, u"/u:"_s + u, u"/p:"_s + p, u"/cert:tofu"_s, u"/admin"_s}
        << QStringList{u"远程桌面没有连上：BIN/xfreerdp 启动后很快结束（退出码 131），"
                       u"可能是服务器证书被拒绝、用户名或密码不对，或服务器无法连接。"_s};
}

// Without tools in AppDir the double-click starts what PATH has, with each tool's own way to take the password.
void TestLinuxTools::pathToolArguments()
{
    QFETCH(QString, type);
    QFETCH(QString, tool);
    QFETCH(QString, version);
    QFETCH(int, exitCode);
    QFETCH(int, rdpSize);
    QFETCH(QStringList, args);
    QFETCH(QStringList, messages);

    ConnectTest::TempHome home;
    ConnectHarness h;
    const QString password = u"p w\"d 中'"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {ConnectTest::entry(u"host"_s, u"10.0.0.1:2222"_s, u"admin"_s, password)},
                      {}));
    const QString bin = h.dir.path() + u"bin"_s;
    writePathTool(h, bin + u'/' + tool, version, exitCode,
                  tool == u"putty"_s                 ? ReadPasswordFile
                  : tool == u"x-terminal-emulator"_s ? AskTwice
                                                     : QByteArray());
    if (tool == u"x-terminal-emulator"_s)
        writePathTool(h, bin + u"/ssh"_s, QString(), 0);
    ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), bin, QString());
    search.askpass = QStringLiteral(KESTROVA_ASKPASS_PATH);
    h.dispatcher.setToolSearch(search);
    if (type == u"mstsc"_s)
        h.dialogs.questionAnswers << (rdpSize < 0);

    const std::vector<Dispatcher::Request> requests = h.dispatcher.doubleClick(u"host"_s, type);
    if (rdpSize >= 0) {
        QCOMPARE(requests.size(), size_t(1));
        h.dispatcher.startRdp2(requests.front().rdp, Connection::rdpSizes().at(rdpSize).switches);
    } else {
        QVERIFY(requests.empty());
    }
    QTRY_COMPARE(h.calls().size(), 1);
    const ConnectTest::Call c = h.calls().first();
    QCOMPARE(c.tool, tool);
    const QString canonicalBin = QFileInfo(bin).canonicalFilePath();
    const QString fifoPrefix = SecretFifo::runtimeFolder() + u"/kestrova-"_s;
    QStringList got;
    for (QString a : c.args) {
        if (a.startsWith(fifoPrefix) && a.endsWith(u".pw"_s))
            a = u"FIFO"_s;
        got << a.replace(canonicalBin, u"BIN"_s).replace(bin, u"BIN"_s);
    }
    QCOMPARE(got, args);
    QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
    QStringList shown = h.dialogs.texts();
    if (type == u"mstsc"_s)
        shown.removeOne(ConnectTest::BackgroundQuestion);
    for (QString &m : shown)
        m.replace(canonicalBin, u"BIN"_s).replace(bin, u"BIN"_s);
    QCOMPARE(shown, messages);
    // No pipe is left behind.
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

namespace {

// What the askpass helper did on a terminal of its own: what the terminal showed, what it answered ssh.
struct TerminalRun
{
    QByteArray screen;
    QByteArray answer;
    int exitCode = -1;
};

// Appends what `fd` has within `ms`; false at its end or on an error.
bool readSome(int fd, QByteArray &into, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return true;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into.append(buffer, n);
    return true;
}

// Runs the helper with `prompt` on a pseudo-terminal, KESTROVA_ASKPASS_FIFO set to `fifo` (unset when null), and
// types `typed` once the prompt is on the screen, as a user would. Every wait is bounded.
TerminalRun askOnTerminal(const QByteArray &prompt, const QByteArray &fifo, const QByteArray &typed)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KESTROVA_ASKPASS_FIFO=", 22) != 0)
            env.emplace_back(*e);
    if (!fifo.isNull())
        env.push_back("KESTROVA_ASKPASS_FIFO=" + fifo.toStdString());
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray path = KESTROVA_ASKPASS_PATH;
    QByteArray promptArgument = prompt;
    char *argv[] = {const_cast<char *>("kestrova-askpass"), promptArgument.data(), nullptr};

    TerminalRun run;
    int answerPipe[2];
    if (::pipe(answerPipe) != 0)
        return run;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::dup2(answerPipe[1], STDOUT_FILENO);
        ::close(answerPipe[0]);
        ::close(answerPipe[1]);
        ::execve(path.constData(), argv, envp.data());
        ::_exit(127);
    }
    ::close(answerPipe[1]);
    if (pid < 0) {
        ::close(answerPipe[0]);
        return run;
    }
    QElapsedTimer t;
    t.start();
    while (!run.screen.contains(prompt) && t.elapsed() < 10000 && readSome(master, run.screen, 100)) {
    }
    if (run.screen.contains(prompt) && ::write(master, typed.constData(), size_t(typed.size())) != typed.size())
        qWarning("could not type");
    // The answer ends when the helper does; the screen is read meanwhile so the helper never blocks on it.
    bool open = true;
    while (open && t.elapsed() < 20000) {
        pollfd p{answerPipe[0], POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(answerPipe[0], buffer, sizeof buffer);
            if (n <= 0)
                open = false;
            else
                run.answer.append(buffer, n);
        }
        readSome(master, run.screen, 0);
    }
    ::close(answerPipe[0]);
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    readSome(master, run.screen, 0);
    ::close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

void TestLinuxTools::askpassOnTheTerminal_data()
{
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<QByteArray>("fifo"); // "<pipe>": a real pipe of ours, never written; null: not set
    QTest::addColumn<bool>("echo");

    const QByteArray password = "admin@10.0.0.1's password: ";
    QTest::newRow("password, no pipe named") << password << QByteArray() << false;
    // Asked again after a wrong stored password, or after the pipe was given up: Kestrova has removed it.
    QTest::newRow("password, the pipe gone") << password << "/nonexistent/kestrova-0.pw"_ba << false;
    QTest::newRow("host key question, a pipe waiting")
        << "Are you sure you want to continue connecting (yes/no/[fingerprint])? "_ba
        << "<pipe>"_ba << true;
}

// What ssh asks that the pipe does not answer goes to the user on the terminal: a password without echo, a
// host key question with it; the answer goes to ssh whole, spaces and all.
void TestLinuxTools::askpassOnTheTerminal()
{
    QFETCH(QByteArray, prompt);
    QFETCH(QByteArray, fifo);
    QFETCH(bool, echo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (fifo == "<pipe>") {
        fifo = QFile::encodeName(dir.filePath(u"kestrova-test.pw"_s));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    }
    const QByteArray typed = echo ? "yes" : "typed pass 中";
    const TerminalRun run = askOnTerminal(prompt, fifo, typed + '\r');
    QVERIFY2(run.screen.contains(prompt), run.screen.constData());
    QCOMPARE(run.answer, typed + '\n');
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.screen.contains(typed), echo);
    if (fifo.startsWith(QFile::encodeName(dir.path())))
        QVERIFY(QFileInfo::exists(QFile::decodeName(fifo))); // a question that is not the password leaves it be
}

QTEST_GUILESS_MAIN(TestLinuxTools)
#include "tst_linuxtools.moc"

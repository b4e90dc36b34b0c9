#include "connect/ToolFinder.h"
#include "platform/SecretFifo.h"
#include "support/ConnectHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The real tools against real servers on 127.0.0.1: PuTTY and OpenSSH against a private sshd, FreeRDP against
// freerdp-shadow-cli, under a private Xvfb. Each server and user is made for the test and removed after it.
namespace {

// A password PuTTY's and ssh's own quoting would trip over, and one no shell would pass whole.
const QString HostPassword = u"Pw 1\"中"_s;

QString tool(const QString &name)
{
    return ToolFinder::findExecutable(name, qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts) +
                                                QStringList{u"/usr/sbin"_s, u"/sbin"_s});
}

quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, arguments);
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every process whose command line holds `needle`.
QList<qint64> commandLinesHolding(const QByteArray &needle)
{
    QList<qint64> pids;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(u"/proc/"_s + entry + u"/cmdline"_s);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            pids << pid;
    }
    return pids;
}

void killAll(const QByteArray &needle)
{
    for (const qint64 pid : commandLinesHolding(needle))
        if (pid != ::getpid())
            ::kill(pid_t(pid), SIGKILL);
}

// A server of the test's, in a process group of its own, ended with everything it started.
class Daemon
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &log)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(log);
        m_process.setStandardErrorFile(log);
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start();
        return m_process.waitForStarted(5000);
    }
    ~Daemon()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(3000)) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(3000);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// A user with a password, made for one test and deleted after it.
class ThrowawayUser
{
public:
    ThrowawayUser(const QString &home, const QString &password)
        : m_name(u"kvt%1"_s.arg(QRandomGenerator::global()->bounded(100000, 999999)))
    {
        m_made = run(u"useradd"_s, {u"-m"_s, u"-d"_s, home, u"-s"_s, u"/bin/sh"_s, m_name}) &&
                 run(u"chpasswd"_s, {}, (m_name + u':' + password + u'\n').toUtf8());
    }
    ~ThrowawayUser() { run(u"userdel"_s, {u"-f"_s, m_name}); }
    bool made() const { return m_made; }
    const QString &name() const { return m_name; }

private:
    QString m_name;
    bool m_made = false;
};

// A private X server; DISPLAY points at it while it lives.
class PrivateDisplay
{
public:
    bool start(const QString &log)
    {
        // Away from the numbers xvfb-run -a and desktops take (99 and down, 0 and up).
        const int first = QRandomGenerator::global()->bounded(300, 600);
        for (int n = first; n < first + 50; ++n) {
            if (QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(n)) || QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)))
                continue;
            if (!m_server.start(
                    tool(u"Xvfb"_s),
                    {u":%1"_s.arg(n), u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s},
                    log))
                return false;
            QElapsedTimer t;
            t.start();
            // The server is there once its socket takes a connection.
            const auto accepting = [n] {
                QLocalSocket socket;
                socket.connectToServer(u"/tmp/.X11-unix/X%1"_s.arg(n));
                return socket.waitForConnected(200);
            };
            while (!accepting() && t.elapsed() < 10000 && m_server.running())
                QTest::qWait(50);
            if (!m_server.running() || !accepting())
                return false;
            m_old = qgetenv("DISPLAY");
            qputenv("DISPLAY", ":" + QByteArray::number(n));
            return true;
        }
        return false;
    }
    ~PrivateDisplay() { qputenv("DISPLAY", m_old); }

private:
    Daemon m_server;
    QByteArray m_old;
};

QString skipReason(const QStringList &tools)
{
    if (::geteuid() != 0)
        return u"needs root: the test makes a throwaway user for the server to check (CI runs as root)"_s;
    for (const QString &t : tools)
        if (tool(t).isEmpty())
            return t + u" is not installed (scripts/install-deps installs it)"_s;
    return QString();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command lines that hold the password, for the failure text.
QByteArray holders(const QString &password)
{
    QByteArray out;
    for (const qint64 pid : commandLinesHolding(password.toUtf8()))
        out += QByteArray::number(pid) + ": " + readAll(u"/proc/%1/cmdline"_s.arg(pid)).replace('\0', ' ') + '\n';
    return out;
}

// A private sshd on 127.0.0.1 and ::1: its own configuration and host key, passwords only, a verbose log.
class PrivateSshd
{
public:
    // With `authorizedKeys`, it takes those keys too (the jump host of a test).
    bool start(const QString &folder, const QString &authorizedKeys = QString())
    {
        m_folder = folder;
        m_port = freePort();
        QDir().mkpath(u"/run/sshd"_s); // its privilege separation folder
        if (!m_port || !run(tool(u"ssh-keygen"_s), {u"-q"_s, u"-t"_s, u"rsa"_s, u"-b"_s, u"2048"_s, u"-N"_s, u""_s,
                                                    u"-f"_s, folder + u"/host_rsa"_s}))
            return false;
        QFile config(folder + u"/sshd_config"_s);
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(u"Port %1\nListenAddress 127.0.0.1\nListenAddress ::1\nHostKey %2/host_rsa\nPidFile "
                     u"none\nLogLevel VERBOSE\n"
                     "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                     "UsePAM no\nStrictModes no\nPermitRootLogin no\n"_s.arg(m_port)
                         .arg(folder)
                         .toUtf8());
        config.write(authorizedKeys.isEmpty()
                         ? "PubkeyAuthentication no\n"
                         : "PubkeyAuthentication yes\nAuthorizedKeysFile " + QFile::encodeName(authorizedKeys) + '\n');
        config.close();
        if (!m_server.start(tool(u"sshd"_s), {u"-D"_s, u"-e"_s, u"-f"_s, config.fileName()}, logPath()))
            return false;
        QElapsedTimer t;
        t.start();
        while (m_server.running() && t.elapsed() < 10000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(200))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    quint16 port() const { return m_port; }
    QString logPath() const { return m_folder + u"/sshd.log"_s; }
    QByteArray log() const { return readAll(logPath()); }

    // PuTTY's record of this server's key ("rsa2@PORT:127.0.0.1" = "0xE,0xN"), so it asks nothing.
    QByteArray puttyHostKeyLine() const
    {
        const QByteArray blob = QByteArray::fromBase64(readAll(m_folder + u"/host_rsa.pub"_s).split(' ').value(1));
        QList<QByteArray> parts;
        for (qsizetype at = 0; at + 4 <= blob.size();) {
            const quint32 size = quint32(quint8(blob[at])) << 24 | quint32(quint8(blob[at + 1])) << 16 |
                                 quint32(quint8(blob[at + 2])) << 8 | quint32(quint8(blob[at + 3]));
            parts << blob.mid(at + 4, size);
            at += 4 + size;
        }
        const auto hex = [](const QByteArray &number) {
            QByteArray h = number.toHex();
            while (h.size() > 1 && h.startsWith('0'))
                h.remove(0, 1);
            return "0x" + h;
        };
        if (parts.size() != 3)
            return QByteArray();
        return "rsa2@" + QByteArray::number(m_port) + ":127.0.0.1 " + hex(parts[1]) + "," + hex(parts[2]) + "\n";
    }

private:
    QString m_folder;
    quint16 m_port = 0;
    Daemon m_server;
};

} // namespace

class TestLinuxPeers : public QObject
{
    Q_OBJECT

private slots:
    void freerdp_data();
    void freerdp();
    void putty();
    void cliSsh_data();
    void cliSsh();
    void cliSshThroughJumpHost_data();
    void cliSshThroughJumpHost();
};

void TestLinuxPeers::freerdp_data()
{
    QTest::addColumn<int>("rdpSize"); // an RDP options size; -1: the background desktop
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("host"); // as the vault keeps it before ":port"

    QTest::newRow("background desktop") << -1 << false << u"127.0.0.1"_s;
    QTest::newRow("1024*768") << 0 << false << u"127.0.0.1"_s;
    QTest::newRow("wrong password is said") << -1 << true << u"127.0.0.1"_s;
    QTest::newRow("IPv6 in brackets") << -1 << false << u"[::1]"_s;
}

// FreeRDP from PATH logs in to freerdp-shadow-cli, which checks the user through PAM; a refusal reaches the user.
void TestLinuxPeers::freerdp()
{
    QFETCH(int, rdpSize);
    QFETCH(bool, wrongPassword);
    QFETCH(QString, host);
    if (const QString why = skipReason({u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    ConnectTest::HomeGuard home(work.path()); // FreeRDP keeps the certificates it trusts under HOME
    PrivateDisplay display;
    QVERIFY(display.start(work.filePath(u"xvfb.log"_s)));
    ThrowawayUser user(work.filePath(u"user"_s), HostPassword);
    QVERIFY(user.made());
    const quint16 port = freePort();
    QVERIFY(port);
    const QString serverLog = work.filePath(u"shadow.log"_s);
    Daemon server;
    QVERIFY(server.start(tool(u"freerdp-shadow-cli"_s),
                         {u"+auth"_s, u"/port:%1"_s.arg(port), u"/bind-address:127.0.0.1,[::1]"_s}, serverLog));
    QElapsedTimer waited;
    waited.start();
    const auto listening = [port] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        return s.waitForConnected(200);
    };
    while (server.running() && !listening() && waited.elapsed() < 15000)
        QTest::qWait(100);
    QVERIFY2(server.running() && listening(), readAll(serverLog).right(2000).constData());

    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"desktop"_s, u"%1:%2"_s.arg(host).arg(port), user.name(),
                                    wrongPassword ? u"not it"_s : HostPassword);
    e.type = u"mstsc"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));
    h.dispatcher.setToolSearch(ToolFinder::Search::fromSettingsFile(QString(), qEnvironmentVariable("PATH"), {}));
    h.dialogs.questionAnswers << (rdpSize < 0);
    // What FreeRDP's command line holds while it runs (an IPv6 host has its port in a switch of its own).
    const QByteArray target = host.startsWith(u'[')
                                  ? "/v:" + host.toUtf8() + QByteArray("\0/port:", 7) + QByteArray::number(port)
                                  : "/v:" + host.toUtf8() + ':' + QByteArray::number(port);
    // FreeRDP is a child of ours (the launcher watches it): it ends, is reaped and its watch goes with the test.
    struct Cleanup
    {
        QByteArray target;
        ~Cleanup()
        {
            killAll(target);
            QElapsedTimer t;
            t.start();
            while (!commandLinesHolding(target).isEmpty() && t.elapsed() < 5000)
                QTest::qWait(50);
            QTest::qWait(100);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } cleanup{target};

    const std::vector<Dispatcher::Request> requests = h.dispatcher.doubleClick(u"desktop"_s, u"mstsc"_s);
    if (rdpSize >= 0) {
        QCOMPARE(requests.size(), size_t(1));
        h.dispatcher.startRdp2(requests.front().rdp, Connection::rdpSizes().at(rdpSize).switches);
    }
    QTRY_COMPARE(commandLinesHolding(target).size(), 1);
    const qint64 pid = commandLinesHolding(target).first();
    const QString password = wrongPassword ? u"not it"_s : HostPassword;
    if (!wrongPassword) {
        // FreeRDP masks /p: as it starts; from then on no command line holds the password.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(u"/proc/%1/cmdline"_s.arg(pid)).contains(QByteArray("\0/p:*", 5)), 5000);
        QVERIFY2(holders(password).isEmpty(), holders(password).constData());
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.dispatcher.pendingHandOvers(), 0, 20000);
    QStringList shown = h.dialogs.texts();
    shown.removeOne(ConnectTest::BackgroundQuestion);
    const QByteArray log = readAll(serverLog);
    if (wrongPassword) {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(u"远程桌面没有连上："_s), qPrintable(shown.first()));
        QVERIFY(log.contains("pam_authenticate failure"));
    } else {
        QCOMPARE(shown, QStringList{});
        QVERIFY2(!log.contains("pam_authenticate failure"), log.right(2000).constData());
        QVERIFY(QFileInfo::exists(u"/proc/%1"_s.arg(pid))); // still connected after the watch
        QVERIFY2(holders(password).isEmpty(), holders(password).constData());
    }
}

// PuTTY from PATH logs in with the password from its pipe; meanwhile no command line holds the password.
void TestLinuxPeers::putty()
{
    if (const QString why = skipReason({u"putty"_s, u"sshd"_s, u"ssh-keygen"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    ConnectTest::HomeGuard home(work.path()); // PuTTY's host keys and settings
    QVERIFY(QDir().mkpath(work.filePath(u".putty"_s)));
    PrivateDisplay display;
    QVERIFY(display.start(work.filePath(u"xvfb.log"_s)));
    ThrowawayUser user(work.filePath(u"user"_s), HostPassword);
    QVERIFY(user.made());
    PrivateSshd sshd;
    QVERIFY2(sshd.start(work.path()), sshd.log().constData());
    {
        QFile keys(work.filePath(u".putty/sshhostkeys"_s));
        QVERIFY(keys.open(QIODevice::WriteOnly));
        const QByteArray line = sshd.puttyHostKeyLine();
        QVERIFY(!line.isEmpty());
        keys.write(line);
    }

    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"shell"_s, u"127.0.0.1:%1"_s.arg(sshd.port()), user.name(), HostPassword);
    e.type = u"ssh"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));
    ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), qEnvironmentVariable("PATH"), {});
    search.sshClient = u"putty"_s;
    h.dispatcher.setToolSearch(search);
    const QByteArray target = QByteArray("-P\0", 3) + QByteArray::number(sshd.port()) + '\0';
    struct Cleanup
    {
        QByteArray target;
        ~Cleanup() { killAll(target); }
    } cleanup{target};

    QVERIFY(h.dispatcher.doubleClick(u"shell"_s, u"ssh"_s).empty());
    const QByteArray accepted = "Accepted password for " + user.name().toUtf8();
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (!sshd.log().contains(accepted) && t.elapsed() < 30000) {
        seen += holders(HostPassword);
        QTest::qWait(20);
    }
    QVERIFY2(sshd.log().contains(accepted), sshd.log().right(2000).constData());
    QVERIFY2(!commandLinesHolding(target).isEmpty(), sshd.log().right(1500).constData()); // PuTTY runs
    seen += holders(HostPassword);
    QVERIFY2(seen.isEmpty(), seen.constData());
    QCOMPARE(h.dialogs.texts(), QStringList{});
    QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

void TestLinuxPeers::cliSsh_data()
{
    QTest::addColumn<QString>("address"); // %1: the server's port
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("the stored password") << u"127.0.0.1:%1"_s << HostPassword << true;
    QTest::newRow("a wrong stored password") << u"127.0.0.1:%1"_s << u"Pw 1\"中x"_s << false;
    QTest::newRow("IPv6 in brackets") << u"[::1]:%1"_s << HostPassword << true;
}

// kestrova-cli ssh: OpenSSH with the stored address, port and user, the password through the askpass helper once;
// its exit code is ssh's, and a wrong password ends it rather than hanging.
void TestLinuxPeers::cliSsh()
{
    QFETCH(QString, address);
    QFETCH(QString, storedPassword);
    QFETCH(bool, loggedIn);
    if (const QString why = skipReason({u"ssh"_s, u"sshd"_s, u"ssh-keygen"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    ThrowawayUser user(work.filePath(u"user"_s), HostPassword);
    QVERIFY(user.made());
    PrivateSshd sshd;
    QVERIFY2(sshd.start(work.path()), sshd.log().constData());
    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"shell"_s, address.arg(sshd.port()), user.name(), storedPassword);
    e.type = u"ssh"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, work.filePath(u"config"_s));
    env.insert(u"HOME"_s, work.path());
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(KESTROVA_CLI_PATH),
              {u"--app-dir"_s, h.dir.path(), u"--password-stdin"_s, u"ssh"_s, u"shell"_s, u"--"_s, u"-o"_s,
               u"StrictHostKeyChecking=accept-new"_s, u"-o"_s,
               u"UserKnownHostsFile="_s + work.filePath(u"known_hosts"_s), u"true"_s});
    cli.write(ConnectTest::MasterPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    const bool ended = cli.waitForFinished(60000);
    if (!ended)
        cli.kill();
    const QByteArray output = cli.readAll();
    QVERIFY2(ended, output.constData());
    QVERIFY2((cli.exitCode() == 0) == loggedIn,
             output + "exit code " + QByteArray::number(cli.exitCode()) + "\n" + sshd.log());
    QVERIFY2(!output.contains(HostPassword.toUtf8()), output.constData());
    QCOMPARE(sshd.log().contains("Accepted password for " + user.name().toUtf8()), loggedIn);
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

void TestLinuxPeers::cliSshThroughJumpHost_data()
{
    QTest::addColumn<bool>("jumpTakesKey");
    QTest::newRow("the jump host takes a key") << true;
    QTest::newRow("the jump host asks a password") << false;
}

// ssh through a jump host (ProxyJump in the user's ssh_config): the jump host's ssh inherits the askpass
// variables and asks "user@127.0.0.1's password:" just as the target does (both on this machine, one user), yet
// only the ssh that kestrova-cli started gets the stored password. Without a terminal the jump host's question
// goes unanswered.
void TestLinuxPeers::cliSshThroughJumpHost()
{
    QFETCH(bool, jumpTakesKey);
    if (const QString why = skipReason({u"ssh"_s, u"sshd"_s, u"ssh-keygen"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    ThrowawayUser user(work.filePath(u"user"_s), HostPassword);
    QVERIFY(user.made());
    const QString targetFolder = work.filePath(u"target"_s), jumpFolder = work.filePath(u"jump"_s);
    QVERIFY(QDir().mkpath(targetFolder) && QDir().mkpath(jumpFolder));
    const QString key = work.filePath(u"jump_key"_s);
    QVERIFY(run(tool(u"ssh-keygen"_s), {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, u""_s, u"-f"_s, key}));
    // sshd reads the authorized keys as the user, who cannot enter the test's own folder.
    QTemporaryDir keys(QDir::tempPath() + u"/kestrova-keys-XXXXXX"_s);
    QVERIFY(keys.isValid() && QFile::copy(key + u".pub"_s, keys.filePath(u"authorized_keys"_s)));
    QVERIFY(::chmod(QFile::encodeName(keys.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(keys.filePath(u"authorized_keys"_s)).constData(), 0644) == 0);
    PrivateSshd target, jump;
    QVERIFY2(target.start(targetFolder), target.log().constData());
    QVERIFY2(jump.start(jumpFolder, jumpTakesKey ? keys.filePath(u"authorized_keys"_s) : QString()),
             jump.log().constData());

    // Both are 127.0.0.1 to ssh: the jump host by another name in the file, so its block never applies to itself.
    QFile config(work.filePath(u"ssh_config"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(u"Host 127.0.0.1\n  ProxyJump jumphost\n"
                 "Host jumphost\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  IdentityFile %3\n"
                 "  IdentitiesOnly yes\n"
                 "Host *\n  StrictHostKeyChecking accept-new\n  UserKnownHostsFile %4\n"_s.arg(jump.port())
                     .arg(user.name(), key, work.filePath(u"known_hosts"_s))
                     .toUtf8());
    config.close();

    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"inner"_s, u"127.0.0.1:%1"_s.arg(target.port()), user.name(), HostPassword);
    e.type = u"ssh"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, work.filePath(u"config"_s));
    env.insert(u"HOME"_s, work.path());
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.setChildProcessModifier([] { ::setsid(); }); // no terminal to ask the jump host's question on
    cli.start(QStringLiteral(KESTROVA_CLI_PATH), {u"--app-dir"_s, h.dir.path(), u"--password-stdin"_s, u"ssh"_s,
                                                  u"inner"_s, u"--"_s, u"-F"_s, config.fileName(), u"true"_s});
    cli.write(ConnectTest::MasterPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    const bool ended = cli.waitForFinished(60000);
    if (!ended)
        cli.kill();
    const QByteArray output = cli.readAll();
    const QByteArray logs = output + "\n--- target\n" + target.log() + "\n--- jump\n" + jump.log();
    QVERIFY2(ended, logs.constData());
    // The jump host never gets the stored password (before, it logged "Accepted password" with it).
    QVERIFY2(!jump.log().contains("Accepted password"), logs.constData());
    QVERIFY2(jump.log().contains("Accepted publickey") == jumpTakesKey, logs.constData());
    const QByteArray accepted = "Accepted password for " + user.name().toUtf8();
    QVERIFY2(target.log().contains(accepted) == jumpTakesKey, logs.constData());
    QVERIFY2((cli.exitCode() == 0) == jumpTakesKey, logs.constData());
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

QTEST_GUILESS_MAIN(TestLinuxPeers)
#include "tst_linuxpeers.moc"

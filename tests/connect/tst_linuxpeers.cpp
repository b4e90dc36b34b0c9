#include "core/connect/FreeRdpReport.h"
#include "core/connect/ToolFinder.h"
#include "platform/SecretFifo.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"

#include <QCryptographicHash>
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

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    bool start(const QString &program, const QStringList &arguments, const QString &log,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(log);
        m_process.setStandardErrorFile(log);
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start();
        return m_process.waitForStarted(5000);
    }
    ~Daemon() { stop(); }
    void stop()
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

// A folder of the test's own, HOME while it lives (the tools keep their host keys and certificates under it), and
// the private display.
struct Desk
{
    QTemporaryDir work;
    ConnectTest::HomeGuard home{work.path()};
    PrivateDisplay display;

    bool start() { return work.isValid() && display.start(work.filePath(u"xvfb.log"_s)); }
    QString path() const { return work.path(); }
    QString filePath(const QString &name) const { return work.filePath(name); }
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

// The SHA-256 fingerprint of a PEM certificate, written as FreeRDP writes it ("37:d7:…").
QString pemFingerprint(const QString &path)
{
    const QByteArray pem = readAll(path);
    const QByteArray begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin), to = pem.indexOf(end);
    if (from < 0 || to < from)
        return QString();
    const QByteArray der = QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()));
    const QByteArray hex = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex();
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2));
    return pairs.join(u':');
}

// freerdp-shadow-cli on 127.0.0.1 and ::1 showing the private display, with a configuration folder of its own,
// where it makes its certificate at its first start. NLA: it checks the credentials before the session, against a
// SAM file with the user's NT hash, as a Windows server does; PAM: once the session is up, through PAM.
class ShadowServer
{
public:
    enum class Check { Nla, Pam };

    bool start(const QString &folder, Check check, const QString &user, const QString &password)
    {
        m_folder = folder;
        m_port = freePort();
        m_arguments = QStringList{u"/port:%1"_s.arg(m_port), u"/bind-address:127.0.0.1,[::1]"_s};
        if (check == Check::Nla) {
            QByteArray utf16le;
            for (const QChar c : password)
                utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
            QFile sam(folder + u"/sam"_s);
            if (!sam.open(QIODevice::WriteOnly))
                return false;
            // User, domain, LM hash (none), NT hash: the MD4 of the password in UTF-16LE.
            sam.write(user.toUtf8() + ":::" + QCryptographicHash::hash(utf16le, QCryptographicHash::Md4).toHex() +
                      ":::\n");
            m_arguments << u"/sec:nla"_s << u"/sam-file:"_s + sam.fileName();
        } else {
            m_arguments.prepend(u"+auth"_s);
        }
        return m_port && launch();
    }
    // Ends the server, removes its certificate and starts it again: it makes a new one.
    bool newCertificate()
    {
        m_server.stop();
        return QDir(m_folder + u"/config/freerdp/shadow"_s).removeRecursively() && launch();
    }
    QString certificateFingerprint() const { return pemFingerprint(m_folder + u"/config/freerdp/shadow/shadow.crt"_s); }
    quint16 port() const { return m_port; }
    QByteArray log() const { return readAll(logPath()); }

private:
    QString logPath() const { return m_folder + u"/shadow.log"_s; }
    bool launch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, m_folder + u"/config"_s);
        if (!m_server.start(tool(u"freerdp-shadow-cli"_s), m_arguments, logPath(), env))
            return false;
        QElapsedTimer waited;
        waited.start();
        const auto listening = [this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(200);
        };
        while (m_server.running() && !listening() && waited.elapsed() < 15000)
            QTest::qWait(100);
        return m_server.running() && listening();
    }

    QString m_folder;
    quint16 m_port = 0;
    QStringList m_arguments;
    Daemon m_server;
};

// What FreeRDP's command line holds for this target while it runs (an IPv6 host has its port in a switch of its
// own).
QByteArray freerdpTarget(const QString &host, quint16 port)
{
    return host.startsWith(u'[') ? "/v:" + host.toUtf8() + QByteArray("\0/port:", 7) + QByteArray::number(port)
                                 : "/v:" + host.toUtf8() + ':' + QByteArray::number(port);
}

// Ends every FreeRDP of this target. They are children of ours (the launcher watches them): each is reaped and its
// watch goes.
void endFreeRdp(const QByteArray &target)
{
    killAll(target);
    QElapsedTimer t;
    t.start();
    while (!commandLinesHolding(target).isEmpty() && t.elapsed() < 5000)
        QTest::qWait(50);
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads every process's command line and environment as fast as it can, from a thread of its own, as another
// local user's poller reads /proc (a command line is open to every user).
class Poller
{
public:
    explicit Poller(const QByteArray &needle) : m_needle(needle.toStdString())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Poller() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Each place the needle was seen, once.
    QByteArray found() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_found;
    }
    quint64 rounds() const { return m_rounds; }

private:
    void run()
    {
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            DIR *proc = ::opendir("/proc");
            if (!proc)
                return;
            while (const dirent *entry = ::readdir(proc)) {
                if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                    continue;
                for (const char *file : {"cmdline", "environ"}) {
                    const std::string path = std::string("/proc/") + entry->d_name + '/' + file;
                    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                    ::close(fd);
                    if (n > 0 && std::search(buffer.begin(), buffer.begin() + n, m_needle.begin(), m_needle.end()) !=
                                     buffer.begin() + n) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        const QByteArray where = QByteArray(path.c_str()) + ": " +
                                                 QByteArray(buffer.data(), int(n)).replace('\0', ' ') + '\n';
                        if (!m_found.contains(where))
                            m_found += where;
                    }
                }
            }
            ::closedir(proc);
            ++m_rounds;
        }
    }

    std::string m_needle;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_rounds{0};
    mutable std::mutex m_mutex;
    QByteArray m_found;
};

// kestrova-cli with the harness's vault, the master password on standard input; its exit code (-1: it did not end
// within a minute) and everything it wrote.
int runCli(const ConnectHarness &h, const QString &work, const QStringList &arguments, QByteArray &output)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, h.dir.path() + u"/config"_s);
    env.insert(u"HOME"_s, work);
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own: no terminal to ask on, as from cron.
    cli.setChildProcessModifier([] { ::setsid(); });
    cli.start(QStringLiteral(KESTROVA_CLI_PATH),
              QStringList{u"--app-dir"_s, h.dir.path(), u"--password-stdin"_s} + arguments);
    cli.write(ConnectTest::MasterPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    const bool ended = cli.waitForFinished(60000);
    if (!ended)
        cli.kill();
    cli.waitForFinished(5000);
    output = cli.readAll();
    return ended && cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

// A private sshd on 127.0.0.1 and ::1: its own configuration and host key, passwords only, a verbose log.
class PrivateSshd
{
public:
    // With `authorizedKeys`, it takes those keys too (the jump host of a test). `firstLines` come before ours and
    // win over them (sshd takes the first value of each keyword).
    bool start(const QString &folder, const QString &authorizedKeys = QString(), const QByteArray &firstLines = {})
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
        config.write(firstLines);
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
    // ssh's record of this server's key, so that it asks nothing.
    QByteArray knownHostsLine() const
    {
        const QList<QByteArray> key = readAll(m_folder + u"/host_rsa.pub"_s).split(' ');
        return "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + key.value(0) + ' ' + key.value(1).trimmed() + '\n';
    }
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
    void freerdpCertificateChanged_data();
    void freerdpCertificateChanged();
    void passwordNeverOnACommandLine_data();
    void passwordNeverOnACommandLine();
    void cliConnect_data();
    void cliConnect();
    void putty();
    void cliSsh_data();
    void cliSsh();
    void cliSshThroughJumpHost_data();
    void cliSshThroughJumpHost();
    void cliSshThroughStoredJumpHosts_data();
    void cliSshThroughStoredJumpHosts();
    void freerdpThroughJumpHost();
    void winboxThroughJumpHost();
};

namespace {

enum Outcome { Connected, Refused, RefusedInSession, Unreachable };

// The user's start of a Remote Desktop entry against `server` (its port; no server: a free port), FreeRDP from PATH.
struct RdpStart
{
    ConnectHarness h;
    QString host;
    quint16 port = 0;
    QByteArray target;

    bool prepare(const QString &hostText, quint16 serverPort, const QString &user, const QString &password)
    {
        host = hostText;
        port = serverPort;
        target = freerdpTarget(host, port);
        EntryRow e = EntryBuilder(u"desktop"_s, u"%1:%2"_s.arg(host).arg(port), user, password);
        e.type = u"mstsc"_s;
        if (!h.prepare(SecurityLevel::Level3, {e}, {}))
            return false;
        h.dispatcher.setToolSearch(ToolFinder::Search::fromSettingsFile(QString(), qEnvironmentVariable("PATH"), {}));
        return true;
    }
    // A double-click; the options window's size when given.
    void start(int rdpSize = -1)
    {
        h.dialogs.questionAnswers.prepend(rdpSize < 0);
        const std::vector<Dispatcher::Request> requests = h.dispatcher.doubleClick(u"desktop"_s, u"mstsc"_s);
        if (rdpSize >= 0 && requests.size() == 1)
            h.dispatcher.startRdp2(requests.front().rdp, Connection::rdpSizes().at(rdpSize).switches);
    }
    // host:port as the messages name the server.
    QString server() const { return host + u':' + QString::number(port); }
    QString storedFingerprint() const
    {
        return FreeRdpReport::storedFingerprint(FreeRdpReport::knownHostsFile(),
                                                QString(host).remove(u'[').remove(u']'), QString::number(port))
            .value_or(QString());
    }
    bool running() const { return !commandLinesHolding(target).isEmpty(); }
    QStringList shown() const
    {
        QStringList texts = h.dialogs.texts();
        texts.removeAll(ConnectTest::BackgroundQuestion);
        return texts;
    }
    ~RdpStart() { endFreeRdp(target); }
};

} // namespace

void TestLinuxPeers::freerdp_data()
{
    QTest::addColumn<int>("check");    // ShadowServer::Check; -1: nobody at the port
    QTest::addColumn<int>("rdpSize");  // an RDP options size; -1: the background desktop
    QTest::addColumn<QString>("host"); // as the vault keeps it before ":port"
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("outcome");

    const int nla = int(ShadowServer::Check::Nla), pam = int(ShadowServer::Check::Pam);
    QTest::newRow("background desktop") << nla << -1 << u"127.0.0.1"_s << true << int(Connected);
    QTest::newRow("1024*768") << nla << 0 << u"127.0.0.1"_s << true << int(Connected);
    QTest::newRow("IPv6 in brackets") << nla << -1 << u"[::1]"_s << true << int(Connected);
    QTest::newRow("wrong password, checked first (NLA)") << nla << -1 << u"127.0.0.1"_s << false << int(Refused);
    QTest::newRow("wrong password, checked in the session (PAM)")
        << pam << -1 << u"127.0.0.1"_s << false << int(RefusedInSession);
    QTest::newRow("nobody at the port") << -1 << -1 << u"127.0.0.1"_s << true << int(Unreachable);
}

// FreeRDP from PATH against freerdp-shadow-cli: the password only on its standard input; the wait ends once it is
// connected or has failed; what went wrong is said in the program's words; a new server's certificate is shown.
void TestLinuxPeers::freerdp()
{
    QFETCH(int, check);
    QFETCH(int, rdpSize);
    QFETCH(QString, host);
    QFETCH(bool, rightPassword);
    QFETCH(int, outcome);
    const bool pam = check == int(ShadowServer::Check::Pam);
    if (const QString why = skipReason({u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));

    Desk work;
    QVERIFY(work.start());
    // PAM checks a user of the system; NLA the server's own list.
    std::optional<ThrowawayUser> systemUser;
    if (pam) {
        systemUser.emplace(work.filePath(u"user"_s), HostPassword);
        QVERIFY(systemUser->made());
    }
    const QString user = pam ? systemUser->name() : u"rdp-user"_s;
    ShadowServer server;
    if (check >= 0)
        QVERIFY2(server.start(work.path(), ShadowServer::Check(check), user, HostPassword), server.log().constData());
    const QString password = rightPassword ? HostPassword : u"Pw 1\"中x"_s;
    RdpStart rdp;
    QVERIFY(rdp.prepare(host, check >= 0 ? server.port() : freePort(), user, password));

    Poller poller(password.toUtf8());
    rdp.start(rdpSize);
    QTRY_COMPARE_WITH_TIMEOUT(rdp.h.dispatcher.pendingHandOvers(), 0, Dispatcher::WatchMs + 5000);
    const QString server_ = rdp.server();
    QStringList expected;
    if (outcome != Unreachable) {
        const QString fingerprint = rdp.storedFingerprint();
        QCOMPARE(fingerprint, server.certificateFingerprint());
        expected << FreeRdpReport::firstCertificateText(server_, fingerprint);
    }
    switch (outcome) {
    case Connected:
        // Connected, and the wait is over while FreeRDP runs on; the server took the password.
        QVERIFY(rdp.running());
        QCOMPARE(rdp.shown(), expected);
        QVERIFY2(!server.log().contains("authentication failure"), server.log().right(2000).constData());
        break;
    case Refused:
        expected << FreeRdpReport::loginRefusedText(server_, user);
        QCOMPARE(rdp.shown(), expected);
        break;
    case RefusedInSession: {
        // The session comes up before the server checks the password; FreeRDP's end is told then.
        QTRY_COMPARE_WITH_TIMEOUT(rdp.shown().size(), 2, 20000);
        const QString said = rdp.shown().at(1);
        const QString opening = u"远程桌面没有连上：%1 启动后很快结束（退出码 131）。它最后说：\n"_s.arg(
            QDir::toNativeSeparators(tool(u"xfreerdp"_s)));
        QVERIFY2(said.startsWith(opening) && said.size() > opening.size(), qPrintable(said));
        QCOMPARE(rdp.shown().first(), expected.first());
        QVERIFY(server.log().contains("pam_authenticate failure"));
        break;
    }
    case Unreachable:
        expected << FreeRdpReport::unreachableText(server_);
        QCOMPARE(rdp.shown(), expected);
        break;
    }
    poller.stop();
    QVERIFY2(poller.found().isEmpty(), poller.found().constData());
}

void TestLinuxPeers::freerdpCertificateChanged_data()
{
    QTest::addColumn<bool>("trust");
    QTest::newRow("No: nothing trusted, FreeRDP ended") << false;
    QTest::newRow("Yes: the new one trusted, connected") << true;
}

// The server's certificate changes (the server made a new one): FreeRDP refuses it without asking on its standard
// input, the user sees both fingerprints, and only a Yes writes the new one to FreeRDP's store and connects.
void TestLinuxPeers::freerdpCertificateChanged()
{
    QFETCH(bool, trust);
    if (const QString why = skipReason({u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    Desk work;
    QVERIFY(work.start());
    ShadowServer server;
    QVERIFY2(server.start(work.path(), ShadowServer::Check::Nla, u"rdp-user"_s, HostPassword),
             server.log().constData());
    RdpStart rdp;
    QVERIFY(rdp.prepare(u"127.0.0.1"_s, server.port(), u"rdp-user"_s, HostPassword));

    rdp.start();
    QTRY_COMPARE_WITH_TIMEOUT(rdp.h.dispatcher.pendingHandOvers(), 0, Dispatcher::WatchMs + 5000);
    QVERIFY(rdp.running());
    const QString first = server.certificateFingerprint();
    QCOMPARE(rdp.storedFingerprint(), first);
    endFreeRdp(rdp.target);

    QVERIFY2(server.newCertificate(), server.log().constData());
    const QString second = server.certificateFingerprint();
    QVERIFY(!second.isEmpty() && second != first);
    rdp.h.dialogs.clear();
    rdp.h.dialogs.questionAnswers << trust;
    const int startsBefore = int(rdp.h.launcher.starts.size());
    rdp.start();
    QTRY_COMPARE_WITH_TIMEOUT(rdp.h.dispatcher.pendingHandOvers(), 0, Dispatcher::WatchMs + 5000);
    QCOMPARE(rdp.shown(), QStringList{FreeRdpReport::changedQuestion(rdp.server(), first, second)});
    QCOMPARE(rdp.h.dialogs.shown.last().kind, ScriptedDialogs::Kind::CautiousQuestion);
    QCOMPARE(rdp.storedFingerprint(), trust ? second : first);
    QCOMPARE(rdp.h.launcher.starts.size(), startsBefore + (trust ? 2 : 1));
    if (trust)
        QVERIFY(rdp.running());
    else
        QTRY_VERIFY(!rdp.running());
}

void TestLinuxPeers::passwordNeverOnACommandLine_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("starts");
    QTest::newRow("FreeRDP") << u"xfreerdp"_s << 20;
    QTest::newRow("PuTTY") << u"putty"_s << 5;
    QTest::newRow("OpenSSH (kestrova-cli ssh)") << u"ssh"_s << 5;
}

// Another local user reads every process's command line: during many logins, each of which succeeds, a poller as
// fast as it can be never sees the password (nor in an environment, which we can read here as root).
void TestLinuxPeers::passwordNeverOnACommandLine()
{
    QFETCH(QString, client);
    QFETCH(int, starts);
    const bool rdp = client == u"xfreerdp"_s;
    const QStringList tools = rdp ? QStringList{u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s}
                                  : QStringList{client, u"sshd"_s, u"ssh-keygen"_s, u"Xvfb"_s};
    if (const QString why = skipReason(tools); !why.isEmpty())
        QSKIP(qPrintable(why));
    Desk work;
    QVERIFY(work.start());
    Poller poller(HostPassword.toUtf8());

    if (rdp) {
        ShadowServer server;
        QVERIFY2(server.start(work.path(), ShadowServer::Check::Nla, u"rdp-user"_s, HostPassword),
                 server.log().constData());
        RdpStart start;
        QVERIFY(start.prepare(u"127.0.0.1"_s, server.port(), u"rdp-user"_s, HostPassword));
        for (int i = 0; i < starts; ++i) {
            start.start();
            QTRY_COMPARE_WITH_TIMEOUT(start.h.dispatcher.pendingHandOvers(), 0, Dispatcher::WatchMs + 5000);
            // NLA: connected means the server took the password.
            QVERIFY2(start.running(), qPrintable(start.shown().join(u'\n')));
            endFreeRdp(start.target);
        }
        QCOMPARE(start.shown().size(), 1); // the certificate, the first time
    } else {
        ThrowawayUser user(work.filePath(u"user"_s), HostPassword);
        QVERIFY(user.made());
        PrivateSshd sshd;
        QVERIFY2(sshd.start(work.path()), sshd.log().constData());
        ConnectHarness h;
        EntryRow e = EntryBuilder(u"shell"_s, u"127.0.0.1:%1"_s.arg(sshd.port()), user.name(), HostPassword);
        e.type = u"ssh"_s;
        QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));
        QVERIFY(QDir().mkpath(work.filePath(u".putty"_s)));
        {
            QFile keys(work.filePath(u".putty/sshhostkeys"_s));
            QVERIFY(keys.open(QIODevice::WriteOnly));
            keys.write(sshd.puttyHostKeyLine());
        }
        ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), qEnvironmentVariable("PATH"), {});
        search.sshClient = u"putty"_s;
        h.dispatcher.setToolSearch(search);
        const QByteArray target = QByteArray("-P\0", 3) + QByteArray::number(sshd.port()) + '\0';
        const QByteArray accepted = "Accepted password for " + user.name().toUtf8();
        for (int i = 0; i < starts; ++i) {
            if (client == u"putty"_s) {
                QVERIFY(h.dispatcher.doubleClick(u"shell"_s, u"ssh"_s).empty());
                QTRY_COMPARE_WITH_TIMEOUT(sshd.log().count(accepted), i + 1, 30000);
                QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
                killAll(target);
            } else {
                QByteArray output;
                const int code =
                    runCli(h, work.path(),
                           {u"ssh"_s, u"shell"_s, u"--"_s, u"-o"_s, u"StrictHostKeyChecking=accept-new"_s, u"-o"_s,
                            u"UserKnownHostsFile="_s + work.filePath(u"known_hosts"_s), u"true"_s},
                           output);
                QVERIFY2(code == 0, output.constData());
                QCOMPARE(sshd.log().count(accepted), i + 1);
            }
        }
        QCOMPARE(h.dialogs.texts(), QStringList{});
    }
    poller.stop();
    QVERIFY(poller.rounds() > quint64(starts));
    QVERIFY2(poller.found().isEmpty(), poller.found().constData());
}

void TestLinuxPeers::cliConnect_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QByteArray>("knownHosts"); // %1: the port; FINGERPRINT: the server's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // %1: host:port, %2: the server's fingerprint

    QTest::newRow("connected: back once FreeRDP is, the certificate shown")
        << true << QByteArray() << 0
        << u"第一次连接远程桌面服务器 %1，已记住它的证书。\n证书指纹：%2\n"
           "请与服务器管理员给出的指纹核对；如不一致，请立即断开连接。\n"_s;
    QTest::newRow("a certificate known: nothing said")
        << true << "127.0.0.1 %1 FINGERPRINT Q04= Q04=\n"_ba << 0 << QString();
    QTest::newRow("nobody at the port")
        << false << QByteArray() << 4
        << u"远程桌面没有连上：无法连接到 %1，服务器没有应答，或这个端口没有开放远程桌面。\n"_s;
    // Without a terminal no one can say Yes: not the command line's own answers, not the password's line.
    QTest::newRow("a changed certificate, no terminal: No")
        << true << "127.0.0.1 %1 00:11:22:33 Q04= Q04=\n"_ba << 4
        << u"远程桌面服务器 %1 的证书与上次记住的不一样！\n记住的指纹：00:11:22:33\n现在的指纹：%2\n"
           "可能有人在冒充这台服务器（中间人攻击），也可能是服务器换了证书。请先向服务器的管理员核实。\n"
           "是否信任新证书并重新连接？\n没有终端可以回答：按“否”处理。\n"_s;
}

// kestrova-cli connect of a Remote Desktop entry ends once FreeRDP is connected (long before the watch would end)
// or has failed, and says why in the program's words; FreeRDP goes on after it.
void TestLinuxPeers::cliConnect()
{
    QFETCH(bool, server);
    QFETCH(QByteArray, knownHosts);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (const QString why = skipReason({u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    Desk work;
    QVERIFY(work.start());
    ShadowServer shadow;
    if (server)
        QVERIFY2(shadow.start(work.path(), ShadowServer::Check::Nla, u"rdp-user"_s, HostPassword),
                 shadow.log().constData());
    RdpStart rdp;
    QVERIFY(rdp.prepare(u"127.0.0.1"_s, server ? shadow.port() : freePort(), u"rdp-user"_s, HostPassword));
    const QString known = rdp.h.dir.path() + u"/config/freerdp/known_hosts2"_s;
    if (!knownHosts.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(known).path()));
        QFile f(known);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(knownHosts)
                    .replace("%1", QByteArray::number(rdp.port))
                    .replace("FINGERPRINT", shadow.certificateFingerprint().toLatin1()));
    }
    const QByteArray before = readAll(known);

    QElapsedTimer took;
    took.start();
    QByteArray output;
    const int code = runCli(rdp.h, work.path(), {u"connect"_s, u"desktop"_s}, output);
    QVERIFY2(code == exitCode, output.constData());
    QVERIFY(took.elapsed() < Dispatcher::WatchMs);
    QCOMPARE(QString::fromUtf8(output),
             QString(said).replace(u"%1"_s, rdp.server()).replace(u"%2"_s, shadow.certificateFingerprint()));
    QCOMPARE(rdp.running(), exitCode == 0);
    if (exitCode != 0)
        QCOMPARE(readAll(known), before);
}

// PuTTY from PATH logs in with the password from its pipe; meanwhile no command line holds the password.
void TestLinuxPeers::putty()
{
    if (const QString why = skipReason({u"putty"_s, u"sshd"_s, u"ssh-keygen"_s, u"Xvfb"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    Desk work; // PuTTY's host keys and settings under HOME
    QVERIFY(work.start());
    QVERIFY(QDir().mkpath(work.filePath(u".putty"_s)));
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
    EntryRow e = EntryBuilder(u"shell"_s, u"127.0.0.1:%1"_s.arg(sshd.port()), user.name(), HostPassword);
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
    EntryRow e = EntryBuilder(u"shell"_s, address.arg(sshd.port()), user.name(), storedPassword);
    e.type = u"ssh"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));

    QByteArray output;
    const int code = runCli(h, work.path(),
                            {u"ssh"_s, u"shell"_s, u"--"_s, u"-o"_s, u"StrictHostKeyChecking=accept-new"_s, u"-o"_s,
                             u"UserKnownHostsFile="_s + work.filePath(u"known_hosts"_s), u"true"_s},
                            output);
    QVERIFY2(code >= 0, output.constData());
    QVERIFY2((code == 0) == loggedIn, output + "exit code " + QByteArray::number(code) + "\n" + sshd.log());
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
    EntryRow e = EntryBuilder(u"inner"_s, u"127.0.0.1:%1"_s.arg(target.port()), user.name(), HostPassword);
    e.type = u"ssh"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, {}));
    // runCli starts it without a terminal: nobody to ask the jump host's question on.
    QByteArray output;
    const int code =
        runCli(h, work.path(), {u"ssh"_s, u"inner"_s, u"--"_s, u"-F"_s, config.fileName(), u"true"_s}, output);
    const QByteArray logs = output + "\n--- target\n" + target.log() + "\n--- jump\n" + jump.log();
    QVERIFY2(code >= 0, logs.constData());
    // The jump host never gets the stored password (before, it logged "Accepted password" with it).
    QVERIFY2(!jump.log().contains("Accepted password"), logs.constData());
    QVERIFY2(jump.log().contains("Accepted publickey") == jumpTakesKey, logs.constData());
    const QByteArray accepted = "Accepted password for " + user.name().toUtf8();
    QVERIFY2(target.log().contains(accepted) == jumpTakesKey, logs.constData());
    QVERIFY2((code == 0) == jumpTakesKey, logs.constData());
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

namespace {

// sshd servers on 127.0.0.1, each letting in its own user only, with its own password: a password that reaches
// the wrong server is refused there. Their forwarding is logged.
struct SshChain
{
    QList<std::shared_ptr<ThrowawayUser>> users;
    QList<std::shared_ptr<PrivateSshd>> servers;

    static QString password(int i) { return HostPassword + QString::number(i); }
    bool start(const QString &work, int count)
    {
        for (int i = 0; i < count; ++i) {
            users << std::make_shared<ThrowawayUser>(work + u"/user%1"_s.arg(i), password(i));
            const QString folder = work + u"/server%1"_s.arg(i);
            servers << std::make_shared<PrivateSshd>();
            if (!users.last()->made() || !QDir().mkpath(folder) ||
                !servers.last()->start(folder, {},
                                       "AllowUsers " + users.last()->name().toUtf8() + "\nLogLevel DEBUG1\n"))
                return false;
        }
        return true;
    }
    // Entry i (named names[i]) for server i, reached through entry i - 1; entry 0 the first reached.
    EntryRow entry(int i, const QString &name, const QString &via, const QString &storedPassword,
                   const QString &type = u"ssh"_s) const
    {
        EntryBuilder e(name, u"127.0.0.1:%1"_s.arg(servers[i]->port()), users[i]->name(), storedPassword);
        e.type(type);
        if (!via.isEmpty())
            e.via(via);
        return e;
    }
    QByteArray logs() const
    {
        QByteArray out;
        for (qsizetype i = 0; i < servers.size(); ++i)
            out += "\n--- server " + QByteArray::number(i) + "\n" + servers[i]->log().right(3000);
        return out;
    }
    // The server forwarded a connection to host:port.
    bool forwarded(int i, quint16 port, const QByteArray &host = "127.0.0.1") const
    {
        return servers[i]->log().contains("server_request_direct_tcpip: originator") &&
               servers[i]->log().contains(", target " + host + " port " + QByteArray::number(port));
    }
};

} // namespace

void TestLinuxPeers::cliSshThroughStoredJumpHosts_data()
{
    QTest::addColumn<int>("jumps");
    QTest::addColumn<bool>("rightJumpPassword"); // the first jump host's stored password

    QTest::newRow("one jump host") << 1 << true;
    QTest::newRow("two jump hosts") << 2 << true;
    QTest::newRow("the first jump host's password wrong") << 2 << false;
}

// kestrova-cli ssh through the entry's stored jump hosts: every host gets its own stored password and no other one
// (each server lets in its own user only), through pipes, never on a command line; each jump host forwards the
// connection to the next. A jump host that refuses its password ends ssh, and the entry is named.
void TestLinuxPeers::cliSshThroughStoredJumpHosts()
{
    QFETCH(int, jumps);
    QFETCH(bool, rightJumpPassword);
    if (const QString why = skipReason({u"ssh"_s, u"sshd"_s, u"ssh-keygen"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    SshChain chain; // servers 0 … jumps - 1 the jump hosts, the last one the target
    QVERIFY2(chain.start(work.path(), jumps + 1), chain.logs().constData());
    const QStringList names{u"bastion"_s, u"inner-jump"_s};
    QList<EntryRow> entries;
    for (int i = 0; i < jumps; ++i)
        entries << chain.entry(i, names[i], i ? names[i - 1] : QString(),
                               i == 0 && !rightJumpPassword ? u"wrong"_s : SshChain::password(i));
    entries << chain.entry(jumps, u"target"_s, names[jumps - 1], SshChain::password(jumps));
    ConnectHarness h;
    QVERIFY(h.prepare(SecurityLevel::Level3, entries, {}));
    // The user's own options reach every ssh of the chain (ssh passes -F on): the servers are known.
    QFile known(work.filePath(u"known_hosts"_s)), config(work.filePath(u"ssh_config"_s));
    QVERIFY(known.open(QIODevice::WriteOnly) && config.open(QIODevice::WriteOnly));
    for (const std::shared_ptr<PrivateSshd> &server : chain.servers)
        known.write(server->knownHostsLine());
    known.close();
    config.write("Host *\n  StrictHostKeyChecking yes\n  UserKnownHostsFile " + QFile::encodeName(known.fileName()) +
                 "\n");
    config.close();

    Poller poller(HostPassword.toUtf8());
    QByteArray output;
    const int code =
        runCli(h, work.path(), {u"ssh"_s, u"target"_s, u"--"_s, u"-F"_s, config.fileName(), u"true"_s}, output);
    poller.stop();
    const QByteArray logs = output + chain.logs();
    QVERIFY2(poller.found().isEmpty(), poller.found().constData());
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
    const QByteArray targetLogin = "Accepted password for " + chain.users[jumps]->name().toUtf8();
    if (!rightJumpPassword) {
        QVERIFY2(code == 255, logs.constData());
        QVERIFY2(output.contains("“bastion”"), logs.constData());
        QVERIFY2(chain.servers[0]->log().contains("Failed password for " + chain.users[0]->name().toUtf8()),
                 logs.constData());
        QVERIFY2(!chain.servers[jumps]->log().contains("Accepted password"), logs.constData());
        return;
    }
    QVERIFY2(code == 0, logs.constData());
    QVERIFY2(chain.servers[jumps]->log().contains(targetLogin), logs.constData());
    for (int i = 0; i < jumps; ++i) {
        QVERIFY2(chain.servers[i]->log().contains("Accepted password for " + chain.users[i]->name().toUtf8()),
                 logs.constData());
        QVERIFY2(chain.forwarded(i, chain.servers[i + 1]->port()), logs.constData());
    }
}

// Remote Desktop through a jump host: FreeRDP at a forward of ssh's on 127.0.0.1, which the jump host's password
// opens (its unknown host key kept and said), checks the certificate under the target's own name; the forward
// ends with FreeRDP.
void TestLinuxPeers::freerdpThroughJumpHost()
{
    if (const QString why =
            skipReason({u"xfreerdp"_s, u"freerdp-shadow-cli"_s, u"Xvfb"_s, u"ssh"_s, u"sshd"_s, u"ssh-keygen"_s});
        !why.isEmpty())
        QSKIP(qPrintable(why));
    Desk work;
    QVERIFY(work.start());
    ShadowServer server;
    QVERIFY2(server.start(work.path(), ShadowServer::Check::Nla, u"rdp-user"_s, HostPassword),
             server.log().constData());
    SshChain chain;
    QVERIFY2(chain.start(work.path(), 1), chain.logs().constData());
    // The target by a name of its own: what FreeRDP keeps its certificate under.
    EntryRow desk = EntryBuilder(u"desktop"_s, u"localhost:%1"_s.arg(server.port()), u"rdp-user"_s, HostPassword)
                        .type(u"mstsc"_s)
                        .via(u"bastion"_s);
    ConnectHarness h;
    QVERIFY(h.prepare(SecurityLevel::Level3, {chain.entry(0, u"bastion"_s, {}, SshChain::password(0)), desk}, {}));
    ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), qEnvironmentVariable("PATH"), {});
    search.askpass = QStringLiteral(KESTROVA_ASKPASS_PATH);
    h.dispatcher.setToolSearch(search);
    // ssh keeps the jump host's key in the user's own known_hosts (it reads the home folder of the account, not
    // $HOME): the line goes again after the test.
    const QByteArray jumpHost = "[127.0.0.1]:" + QByteArray::number(chain.servers[0]->port());
    struct ForgetKey
    {
        QByteArray host;
        ~ForgetKey() { run(tool(u"ssh-keygen"_s), {u"-R"_s, QString::fromLatin1(host)}); }
    } forget{jumpHost};
    // This test's FreeRDP and forward, ended even when a check fails.
    const QByteArray freerdp = "/u:rdp-user", forward = ":localhost:" + QByteArray::number(server.port());
    struct EndTools
    {
        QByteArray freerdp, forward;
        ~EndTools()
        {
            endFreeRdp(freerdp);
            killAll(forward);
        }
    } endTools{freerdp, forward};

    Poller poller(HostPassword.toUtf8());
    h.dialogs.questionAnswers.prepend(true); // the background desktop
    QVERIFY(h.dispatcher.doubleClick(u"desktop"_s, u"mstsc"_s).empty());
    QTRY_COMPARE_WITH_TIMEOUT(h.dispatcher.pendingHandOvers(), 0, Dispatcher::WatchMs + 5000);
    const QByteArray logs =
        h.dialogs.texts().join(u'\n').toUtf8() + chain.logs() + "\n--- shadow\n" + server.log().right(2000);
    QVERIFY2(chain.servers[0]->log().contains("Accepted password for " + chain.users[0]->name().toUtf8()),
             logs.constData());
    QVERIFY2(chain.forwarded(0, server.port(), "localhost"), logs.constData());
    QVERIFY2(!commandLinesHolding(freerdp).isEmpty(), logs.constData());
    QCOMPARE(Dispatcher::openForwards(), 1);
    QStringList texts = h.dialogs.texts();
    texts.removeAll(ConnectTest::BackgroundQuestion);
    QVERIFY2(texts.size() == 2 && texts[0].contains(QString::fromLatin1(jumpHost)), qPrintable(texts.join(u'\n')));
    QVERIFY2(texts[1].contains(u"localhost:%1"_s.arg(server.port())), qPrintable(texts.join(u'\n')));
    // FreeRDP kept the certificate under the target's name and port, as without the jump host; the forward was a
    // socket of ours, no port another user could connect to.
    QCOMPARE(FreeRdpReport::storedFingerprint(FreeRdpReport::knownHostsFile(), u"localhost"_s,
                                              QString::number(server.port())),
             server.certificateFingerprint());
    const QList<qint64> forwards = commandLinesHolding(forward);
    QCOMPARE(forwards.size(), 1);
    const QList<QByteArray> arguments = readAll(u"/proc/%1/cmdline"_s.arg(forwards.first())).split('\0');
    const QByteArray listen = arguments.value(arguments.indexOf("-L") + 1);
    const QString socket = QFile::decodeName(listen.left(listen.indexOf(forward)));
    QVERIFY2(socket.startsWith(SecretFifo::runtimeFolder() + u"/kestrova-"_s), listen.constData());
    QVERIFY(QFileInfo::exists(socket));
    QVERIFY2(!server.log().contains("authentication failure"), server.log().right(2000).constData());

    endFreeRdp(freerdp);
    QTRY_COMPARE_WITH_TIMEOUT(Dispatcher::openForwards(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(commandLinesHolding(forward).isEmpty(), 10000);
    QVERIFY(!QFileInfo::exists(socket));
    poller.stop();
    QVERIFY2(poller.found().isEmpty(), poller.found().constData());
}

// WinBox through a jump host: started with the forward's address once it listens (a WinBox on PATH that says
// hello through it to the router, a server of the test's), without a knock; the forward ends with WinBox.
void TestLinuxPeers::winboxThroughJumpHost()
{
    if (const QString why = skipReason({u"ssh"_s, u"sshd"_s, u"ssh-keygen"_s}); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    SshChain chain;
    QVERIFY2(chain.start(work.path(), 1), chain.logs().constData());
    QTcpServer router;
    QVERIFY(router.listen(QHostAddress::LocalHost, 0));
    // WinBox says hello through the address it was given, then stays until the test lets it go.
    const QString bin = work.filePath(u"bin"_s), release = work.filePath(u"release"_s);
    QVERIFY(QDir().mkpath(bin));
    QFile winbox(bin + u"/WinBox"_s);
    QVERIFY(winbox.open(QIODevice::WriteOnly));
    winbox.write("#!/bin/bash\nexec 3<>\"/dev/tcp/${1%:*}/${1##*:}\" || exit 1\nprintf 'hello %s\\n' \"$2\" >&3\n"
                 "while [ ! -e '" +
                 QFile::encodeName(release) + "' ]; do sleep 0.1; done\n");
    winbox.close();
    QVERIFY(winbox.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ConnectHarness h;
    EntryBuilder target(u"router"_s, u"127.0.0.1:%1"_s.arg(router.serverPort()), u"admin"_s, HostPassword);
    target.type(u"winbox"_s).via(u"bastion"_s);
    QVERIFY(h.prepare(SecurityLevel::Level3, {chain.entry(0, u"bastion"_s, {}, SshChain::password(0)), target}, {}));
    h.session.KnockPassword = u"knock-knock"_s; // knocking on: none goes through a jump host
    ToolFinder::Search search =
        ToolFinder::Search::fromSettingsFile(QString(), bin + u':' + qEnvironmentVariable("PATH"), {});
    search.askpass = QStringLiteral(KESTROVA_ASKPASS_PATH);
    h.dispatcher.setToolSearch(search);
    const QByteArray jumpHost = "[127.0.0.1]:" + QByteArray::number(chain.servers[0]->port());
    const QByteArray forward = ":127.0.0.1:" + QByteArray::number(router.serverPort());
    struct Cleanup
    {
        QByteArray host, forward;
        QString release;
        ~Cleanup()
        {
            QFile(release).open(QIODevice::WriteOnly);
            killAll(forward);
            run(tool(u"ssh-keygen"_s), {u"-R"_s, QString::fromLatin1(host)});
        }
    } cleanup{jumpHost, forward, release};

    QVERIFY(h.dispatcher.doubleClick(u"router"_s, u"winbox"_s).empty());
    QTRY_VERIFY2_WITH_TIMEOUT(router.hasPendingConnections(),
                              (h.dialogs.texts().join(u'\n').toUtf8() + chain.logs()).constData(), 30000);
    QTcpSocket *hello = router.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(hello->canReadLine(), 10000);
    QCOMPARE(hello->readLine(), QByteArray("hello admin\n"));
    QVERIFY2(chain.forwarded(0, router.serverPort()), chain.logs().constData());
    QCOMPARE(h.router.pendingDatagramSize(), -1); // no knock
    QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
    QCOMPARE(Dispatcher::openForwards(), 1);
    // WinBox ends: so does the forward.
    QVERIFY(QFile(release).open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(Dispatcher::openForwards(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(commandLinesHolding(forward).isEmpty(), 10000);
}

QTEST_GUILESS_MAIN(TestLinuxPeers)
#include "tst_linuxpeers.moc"

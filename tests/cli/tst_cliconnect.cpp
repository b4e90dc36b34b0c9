/*
 * Checks that connecting from the command line starts the same external tool as the main window
 * does, with the same arguments, working folder and knock. The comparison test prepares one vault
 * and one set of tools in a ConnectHarness, drives the dispatcher by hand, saves what was
 * recorded, and then runs the command in the same folder. The recordings of the window must be
 * taken and cleared before the command runs, or the two could not be told apart. A second table
 * covers starts that must fail, and the last test runs the built program in a real shell pipeline.
 */
#include "core/connect/Connection.h"
#include "support/CliHarness.h"
#include "support/EntryBuilder.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace CliTest;

// connect: the same start as a double-click in the main window.
class TestCliConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectAsTheWindowDoes_data();
    void connectAsTheWindowDoes();
    void connectFailures_data();
    void connectFailures();
    void connectPipedIntoAReaderReturns();

private:
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliConnect::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    QVERIFY(m_home->isValid());
}

// A row describes one start from two sides: options are what the command line is given, the window
// columns are the clicks that mean the same. The last three columns are the result expected from
// both.
void TestCliConnect::connectAsTheWindowDoes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<bool>>("windowAnswers");  // the background question, as the user answers it there
    QTest::addColumn<int>("windowButton");           // the address button clicked there
    QTest::addColumn<QStringList>("windowSwitches"); // the RDP options button clicked there
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("knocks");

    // A bare u below is this user name, whereas a u directly before a quote is the prefix of a
    // UTF-16 literal.
    const QString u = u"admin"_s, p = HostPassword;
    // Takes the switches from the table the program itself offers. A caption that is not in it
    // gives an empty list, so the window's start would lack the size and the comparison would
    // fail.
    const auto sizeSwitches = [](const QString &caption) {
        for (const Connection::RdpSize &s : Connection::rdpSizes())
            if (s.caption == caption)
                return s.switches;
        return QStringList();
    };
    // winbox gets the address as it is written, port included, and is one of the two types that
    // knock.
    QTest::newRow("winbox knocks first") << u"winbox"_s << u"127.0.0.1:8291"_s << QStringList{} << QList<bool>{} << 0
                                         << QStringList{} << u"winbox"_s << QStringList{u"127.0.0.1:8291"_s, u, p}
                                         << true;
    QTest::newRow("winbox3") << u"winbox3"_s << u"127.0.0.1"_s << QStringList{} << QList<bool>{} << 0 << QStringList{}
                             << u"winbox3"_s << QStringList{u"127.0.0.1"_s, u, p} << true;
    QTest::newRow("ssh with a port") << u"ssh"_s << u"10.0.0.1:2222"_s << QStringList{} << QList<bool>{} << 0
                                     << QStringList{} << u"putty"_s
                                     << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s,
                                                    u,         u"-pw"_s,      p}
                                     << false;
    // Without --rdp-size the command starts the desktop in the background, as if the window's
    // question were answered with yes. That is the tool rdp, with host and port as separate
    // arguments.
    QTest::newRow("remote desktop in the background")
        << u"mstsc"_s << u"h:3390"_s << QStringList{} << QList<bool>{true} << 0 << QStringList{} << u"rdp"_s
        << QStringList{u"h"_s, u"3390"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s} << false;
    // Giving --rdp-size corresponds to answering no and picking a size, which leads to rdp2. The
    // address has no port, so 3389 is filled in.
    QTest::newRow("remote desktop, full screen")
        << u"mstsc"_s << u"h"_s << QStringList{u"--rdp-size"_s, u"full"_s} << QList<bool>{false} << 0
        << sizeSwitches(u"全屏"_s) << u"rdp2"_s
        << QStringList{u"/v:h:3389"_s, u"/u:"_s + u, u"/p:"_s + p, u"/f"_s, u"/console"_s} << false;
    QTest::newRow("remote desktop, 1280 by 800")
        << u"mstsc"_s << u"h:3391"_s << QStringList{u"--rdp-size"_s, u"1280x800"_s} << QList<bool>{false} << 0
        << sizeSwitches(u"1280*800"_s) << u"rdp2"_s
        << QStringList{u"/v:h:3391"_s, u"/u:"_s + u, u"/p:"_s + p, u"/w:1280"_s, u"/h:800"_s, u"/console"_s} << false;
    // The command counts addresses from 1 and the window's buttons from 0, so --address 2 goes
    // with button 1. The address to be chosen is the local one, where the test can receive the
    // knock.
    QTest::newRow("second of two addresses")
        << u"winbox"_s << u"10.255.255.1,127.0.0.1:99"_s << QStringList{u"--address"_s, u"2"_s} << QList<bool>{} << 1
        << QStringList{} << u"winbox"_s << QStringList{u"127.0.0.1:99"_s, u, p} << true;
    QTest::newRow("first address unless told")
        << u"winbox"_s << u"127.0.0.1:1,10.255.255.1"_s << QStringList{} << QList<bool>{} << 0 << QStringList{}
        << u"winbox"_s << QStringList{u"127.0.0.1:1"_s, u, p} << true;
    // The third address is the highest that can be chosen, even from five; connectFailures has the
    // row for the fourth.
    QTest::newRow("third of five, over ssh")
        << u"ssh"_s << u"a,b,c:2200,d,e"_s << QStringList{u"--address"_s, u"3"_s} << QList<bool>{} << 2 << QStringList{}
        << u"putty"_s << QStringList{u"-ssh"_s, u"c"_s, u"-P"_s, u"2200"_s, u"-l"_s, u, u"-pw"_s, p} << false;
    // Takes the longest way through the window: first the address, then the size. It also shows
    // that a size may be written with * as well as with x.
    QTest::newRow("remote desktop, second address, options")
        << u"mstsc"_s << u"h1,h2:4000"_s << QStringList{u"--address"_s, u"2"_s, u"--rdp-size"_s, u"1024*768"_s}
        << QList<bool>{false} << 1 << sizeSwitches(u"1024*768"_s) << u"rdp2"_s
        << QStringList{u"/v:h2:4000"_s, u"/u:"_s + u, u"/p:"_s + p, u"/w:1024"_s, u"/h:768"_s, u"/console"_s} << false;
}

// The same entry double-clicked in the main window (its dispatcher, then the address and RDP windows' clicks)
// and connected from the command line starts the same tool with the same argument vector and the same knock.
void TestCliConnect::connectAsTheWindowDoes()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QStringList, options);
    QFETCH(QList<bool>, windowAnswers);
    QFETCH(int, windowButton);
    QFETCH(QStringList, windowSwitches);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(bool, knocks);

    ConnectHarness h;
    EntryRow e = EntryBuilder(u"target"_s, addresses, u"admin"_s, HostPassword);
    e.type = type;
    QVERIFY(h.prepare(SecurityLevel::Level4, {e}));
    // Stored in the vault for the command, which opens the file by itself and does not see this
    // session's KnockPassword.
    h.session.store().setKnockPassword(h.session.vault->readLogin()->rowid, Knock);
    h.session.KnockPassword = Knock; // as the main window reads it at its start

    h.dialogs.questionAnswers = windowAnswers;
    // Plays the user's part for what the dispatcher still has to ask. A request for RDP options
    // already has its address and goes straight to startRdp2. Otherwise the address button is
    // clicked, and launch returns a value when the RDP options remain to be chosen, as for
    // h1,h2:4000 with the background question answered no.
    for (const Dispatcher::Request &request : h.dispatcher.doubleClick(u"target"_s, type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            h.dispatcher.startRdp2(request.rdp, windowSwitches);
            continue;
        }
        if (const auto rdp =
                h.dispatcher.launch(request.type, request.addresses.at(windowButton), request.user, request.password))
            h.dispatcher.startRdp2(*rdp, windowSwitches);
    }
    QVERIFY(h.idle());
    QCOMPARE(h.launcher.started(), 1);
    // The tool is a process of its own and writes its record some time after it was started, so
    // the test has to wait for it.
    QTRY_COMPARE(h.calls().size(), 1);
    const QList<ConnectTest::Call> window = h.calls();
    // Read before the command runs, so that the second reading below holds the command's knock
    // alone.
    const QList<QByteArray> windowKnocks = h.datagrams();
    // The record is removed once it has been copied; otherwise the command's call would be added
    // to the window's and the count would not be 1.
    QFile::remove(h.logPath());

    // The same folder as the harness, hence the same vault and the same tools.
    CliUser user(h.dir.path());
    user.knockPort = h.router.localPort();
    const Result r = user.withPassword(QStringList{u"connect"_s, u"target"_s} + options);
    QCOMPARE(r.code, int(Cli::Done));
    // The command returns once its tool has started and its knock has left.
    QCOMPARE(user.launcher.started(), 1);
    QTRY_COMPARE(h.calls().size(), 1);
    const QList<ConnectTest::Call> cli = h.calls();
    const QList<QByteArray> cliKnocks = h.datagrams();

    QCOMPARE(cli.size(), 1);
    QCOMPARE(cli[0].tool, tool);
    // Held against the table here and against the window below: the table catches a mistake made
    // by both sides alike, the window a table that has gone out of date.
    QCOMPARE(cli[0].args, arguments);
    QCOMPARE(cli[0].cwd, h.canonicalAppDir());
    QCOMPARE(window.size(), 1);
    QCOMPARE(cli[0].tool, window[0].tool);
    QCOMPARE(cli[0].args, window[0].args);
    QCOMPARE(cliKnocks, windowKnocks);
    QCOMPARE(cliKnocks, knocks ? QList<QByteArray>{Knock.toUtf8()} : QList<QByteArray>{});
    // The background question is the command's own to answer; only several addresses leave a note.
    QVERIFY(!r.err.contains(ConnectTest::BackgroundQuestion));
    // The note is due when the command had to choose by itself: several addresses and no
    // --address. Of the rows above, "first address unless told" has it and "second of two
    // addresses" does not.
    QCOMPARE(r.err.contains(u"条目有多个地址"_s), addresses.contains(u',') && !options.contains(u"--address"_s));
    // The tool receives the host's password as an argument, but the command must not print it on
    // either stream.
    QVERIFY(!r.out.contains(HostPassword) && !r.err.contains(HostPassword));
}

// The tools column says what lies in the folder. An empty list stands for a winbox that is present
// and cannot be run, which the test adds itself.
void TestCliConnect::connectFailures_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("tool missing") << u"ssh"_s << u"10.0.0.1"_s << QStringList{u"winbox"_s} << QStringList{u"target"_s}
                                  << int(Cli::Failed) << u"当前目录没有找到putty,请将putty放在本程序同目录。"_s;
    QTest::newRow("tool cannot start") << u"winbox"_s << u"127.0.0.1"_s << QStringList{} << QStringList{u"target"_s}
                                       << int(Cli::Failed) << u"无法启动"_s;
    // Names are matched with regard to case: the entry is called target, and Target is not found.
    QTest::newRow("no such entry") << u"winbox"_s << u"127.0.0.1"_s << ConnectTest::AllTools << QStringList{u"Target"_s}
                                   << int(Cli::NotFound) << u"没有名为“Target”的条目。"_s;
    QTest::newRow("type of none of the four") << u"telnet"_s << u"127.0.0.1"_s << ConnectTest::AllTools
                                              << QStringList{u"target"_s} << int(Cli::Failed) << u"无法连接"_s;
    QTest::newRow("address beyond the list")
        << u"winbox"_s << u"a,b"_s << ConnectTest::AllTools << QStringList{u"target"_s, u"--address"_s, u"3"_s}
        << int(Cli::Usage) << u"只有 2 个地址可选"_s;
    // The entry has four addresses, yet the fourth is refused, and the message counts the three on
    // offer rather than the four stored.
    QTest::newRow("fourth address is not offered")
        << u"winbox"_s << u"a,b,c,d"_s << ConnectTest::AllTools << QStringList{u"target"_s, u"--address"_s, u"4"_s}
        << int(Cli::Usage) << u"只有 3 个地址可选"_s;
}

void TestCliConnect::connectFailures()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);

    ConnectHarness h;
    EntryRow e = EntryBuilder(u"target"_s, addresses, u"admin"_s, HostPassword);
    // Written to the row directly, so that a type like telnet, which the add command refuses, can
    // get into the vault.
    e.type = type;
    QVERIFY(h.prepare(SecurityLevel::Level4, {e}, tools));
    if (tools.isEmpty())
        h.addTool(u"winbox"_s, false); // there, but it will not run
    // With a knock password in place, an empty list of datagrams means that the command held the
    // knock back, not that it had none to send.
    h.session.store().setKnockPassword(h.session.vault->readLogin()->rowid, Knock);

    CliUser user(h.dir.path());
    user.knockPort = h.router.localPort();
    const Result r = user.withPassword(QStringList{u"connect"_s} + arguments);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(user.launcher.started(), 0);
    // Leaves out the one row where the tool is there and fails to start, since the knock may have
    // gone out before the attempt. In the other rows the error is found early enough that nothing
    // may be sent.
    if (code != Cli::Failed || !tools.isEmpty())
        QVERIFY(h.datagrams().isEmpty());
}

void TestCliConnect::connectPipedIntoAReaderReturns()
{
    // `connect … 2>&1 | cat` ends when the command is done, not when the tool it started is closed: the tool holds
    // none of the command's standard channels.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password,
                    {host(u"ssh-host"_s, u"127.0.0.1:22"_s).type(u"ssh"_s)});
    // No separator is put between folder and name, so dir.path() has to end with one.
    const QString pidFile = dir.path() + u"tool.pid"_s;
    {
        // The block closes the file before the pipeline starts: Linux refuses to execute a file
        // that is still open for writing.
        QFile tool(dir.path() + u"putty"_s);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        // The shell writes its own process id and exec then puts sleep in its place under the same
        // id, so the number in the file is that of the running tool.
        tool.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 60\n");
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess pipeline;
    // The word sh becomes $0, and program, folder and password follow as $1 to $3. Passed as
    // arguments, they need no quoting inside the script text.
    pipeline.start(u"/bin/sh"_s,
                   {u"-c"_s,
                    u"printf '%s\\n' \"$3\" | \"$1\" --app-dir \"$2\" --password-stdin connect ssh-host 2>&1 | cat"_s,
                    u"sh"_s, QStringLiteral(KESTROVA_CLI_PATH), dir.path(), Password});
    // Held by the tool, the pipe would stay open for the tool's 60 s.
    QVERIFY(pipeline.waitForFinished(20000));
    // This is the exit code of cat, the last command of the pipeline; that connect really started
    // its tool is shown by the pid file.
    QCOMPARE(pipeline.exitCode(), 0);
    // The command may return before the tool has got as far as writing its id.
    QTRY_VERIFY(QFile::exists(pidFile));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    // Must come before the calls to kill: unreadable text gives 0, and kill with 0 addresses the
    // test's whole process group.
    QVERIFY(pid > 0);
    // Signal 0 delivers nothing and just reports whether the process exists. The SIGTERM after it
    // spares the machine a sleeping process for the rest of the 60 seconds.
    QCOMPARE(::kill(pid, 0), 0); // still running
    ::kill(pid, SIGTERM);
}

QTEST_GUILESS_MAIN(TestCliConnect)
#include "tst_cliconnect.moc"

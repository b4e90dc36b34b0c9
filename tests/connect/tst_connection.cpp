/*
 * Checks how a stored entry turns into the start of PuTTY, WinBox or a remote desktop tool, and
 * when it must not. Most tests put entries into a harness vault, call doubleClick and then compare
 * the recorded tool calls, the dialog texts and the knock datagrams; others call the address
 * functions or the clean-up of launcher files directly. Dialog answers and the knock password have
 * to be set before the double click that uses them. Messages and returned requests are checked as
 * soon as doubleClick returns, while tool calls come from separate processes and are waited for.
 */
#include "core/connect/Connection.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Connection::Type;
using Request = Dispatcher::Request;

namespace {

using ConnectTest::AllTools;
using ConnectTest::Call;
using ConnectTest::HomeGuard;
using ConnectTest::TempHome;
using Harness = ConnectHarness;

const QString User = u"admin"_s;
const QString HostPassword = u"S3cret!pw"_s;
const QString &Question = ConnectTest::BackgroundQuestion;
// One text for address and password alike; a jump host that does not decode has its own.
const QString Undecodable = u"该条目的地址或密码无法解密，未启动连接。"_s;

// Gives null when the harness cannot be prepared, so each caller verifies the pointer before it
// goes on.
std::unique_ptr<Harness> setUp(SecurityLevel level, const QList<EntryRow> &entries, const QStringList &tools = AllTools)
{
    auto h = std::make_unique<Harness>();
    if (!h->prepare(level, entries, tools))
        return nullptr;
    return h;
}

// Creates missing parent folders first. It ends the program on failure because a QVERIFY here
// would only leave this helper and let the test run on without its file.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("launch");
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void knockPortDefault();
    void launchArguments_data();
    void launchArguments();
    void argumentsStayWhole_data();
    void argumentsStayWhole();
    void knock_data();
    void knock();
    void knockHost_data();
    void knockHost();
    void addressParts_data();
    void addressParts();
    void addressCheck_data();
    void addressCheck();
    void storedOptionNotStarted_data();
    void storedOptionNotStarted();
    void knockLeavesBeforeTheTool_data();
    void knockLeavesBeforeTheTool();
    void addressList_data();
    void addressList();
    void buttonCaption_data();
    void buttonCaption();
    void unknownTypeDoesNothing_data();
    void unknownTypeDoesNothing();
    void missingTool_data();
    void missingTool();
    void toolWithOrWithoutExe_data();
    void toolWithOrWithoutExe();
    void entryFoundByStoredName_data();
    void entryFoundByStoredName();
    void undecodableValue_data();
    void undecodableValue();
    void toolThatCannotStart();
    void rdpOptionsRequest_data();
    void rdpOptionsRequest();
    void rdpBackgroundCleansUpLater();
    void cleanUpStaysInItsFolders_data();
    void cleanUpStaysInItsFolders();

private:
    // Set before the first test function and kept until the test object goes, so it covers every
    // test.
    std::unique_ptr<TempHome> m_home;
};

void TestConnection::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    QVERIFY(m_home->isValid());
}

// Unless told otherwise, the knock goes to the port the router's script listens on.
void TestConnection::knockPortDefault()
{
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"router"_s, u"10.0.0.1:8291"_s, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;
    // Notes the port and sends nothing. It calls the continuation at once; without that the tool
    // would not start and the wait for its call below would run out.
    struct : Knocker
    {
        QList<quint16> ports;
        void knock(const QString &, quint16 port, const QByteArray &, std::function<void()> then) override
        {
            ports << port;
            then();
        }
    } knocker;
    // A dispatcher of its own, so that it uses the knocker above and no test has changed its port.
    Dispatcher dispatcher(h->session, h->dialogs, h->launcher, knocker);
    QVERIFY(dispatcher.doubleClick(u"router"_s, u"winbox"_s).empty());
    QCOMPARE(knocker.ports, QList<quint16>{1618});
    QTRY_COMPARE(h->calls().size(), 1);
}

void TestConnection::launchArguments_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");

    const QString u = User, p = HostPassword;
    const QStringList ssh2222 = {u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pw"_s, p};
    // Port 22 is filled in when the address names none.
    const QStringList ssh22 = {u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"22"_s, u"-l"_s, u, u"-pw"_s, p};
    for (int l = 0; l <= 3; ++l) {
        const auto level = SecurityLevel(l);
        QTest::addRow("ssh with port, level %d", l) << level << u"ssh"_s << u"10.0.0.1:2222"_s << u"putty"_s << ssh2222;
        QTest::addRow("ssh without port, level %d", l) << level << u"ssh"_s << u"10.0.0.1"_s << u"putty"_s << ssh22;
    }
    // Not an IPv6 address, so host is a and the port is all the rest, b:c. A stored entry like
    // this is still started.
    QTest::newRow("ssh splits at the first colon")
        << SecurityLevel::Level3 << u"ssh"_s << u"a:b:c"_s << u"putty"_s
        << QStringList{u"-ssh"_s, u"a"_s, u"-P"_s, u"b:c"_s, u"-l"_s, u, u"-pw"_s, p};
    // WinBox splits the address itself, so the port stays attached and there is no argument for
    // it.
    QTest::newRow("winbox gets the address whole") << SecurityLevel::Level3 << u"winbox"_s << u"10.0.0.1:99"_s
                                                   << u"winbox"_s << QStringList{u"10.0.0.1:99"_s, u, p};
    QTest::newRow("winbox3") << SecurityLevel::Level1 << u"winbox3"_s << u"10.0.0.2"_s << u"winbox3"_s
                             << QStringList{u"10.0.0.2"_s, u, p};
    // The empty address must stay as an empty first argument; if it were dropped, the user would
    // move into its place.
    QTest::newRow("winbox with an empty address")
        << SecurityLevel::Level2 << u"winbox"_s << u""_s << u"winbox"_s << QStringList{u""_s, u, p};
    QTest::newRow("rdp with port") << SecurityLevel::Level3 << u"mstsc"_s << u"h:3390"_s << u"rdp"_s
                                   << QStringList{u"h"_s, u"3390"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s};
    // Without a port the remote desktop default 3389 is filled in; the other seven arguments keep
    // their places.
    QTest::newRow("rdp without port") << SecurityLevel::Level0 << u"mstsc"_s << u"h"_s << u"rdp"_s
                                      << QStringList{u"h"_s, u"3389"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s};
    // The brackets only mark where the host ends and are gone from the argument; the port behind
    // them is split off as usual.
    QTest::newRow("ssh to a bracketed IPv6 address")
        << SecurityLevel::Level3 << u"ssh"_s << u"[fe80::1]:2222"_s << u"putty"_s
        << QStringList{u"-ssh"_s, u"fe80::1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pw"_s, p};
    // The whole text is an IPv6 address, so none of its colons is taken as the start of a port and
    // 22 is added.
    QTest::newRow("ssh to a bare IPv6 address")
        << SecurityLevel::Level1 << u"ssh"_s << u"2001:db8::5"_s << u"putty"_s
        << QStringList{u"-ssh"_s, u"2001:db8::5"_s, u"-P"_s, u"22"_s, u"-l"_s, u, u"-pw"_s, p};
    QTest::newRow("rdp to IPv6 in brackets without port")
        << SecurityLevel::Level2 << u"mstsc"_s << u"[::1]"_s << u"rdp"_s
        << QStringList{u"::1"_s, u"3389"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s};
}

// The address and password come back decoded at every level and reach the tool in the order it expects.
void TestConnection::launchArguments()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, tool);
    QFETCH(QStringList, args);

    auto h = setUp(level, {EntryBuilder(u"host"_s, address, User, HostPassword)});
    QVERIFY(h);
    const bool rdp = type == u"mstsc"_s;
    // Only remote desktop asks whether to run in the background. Yes starts the tool directly; no
    // would return a request for the options window.
    if (rdp)
        h->dialogs.questionAnswers << true;

    const std::vector<Request> requests = h->dispatcher.doubleClick(u"host"_s, type);
    // A request comes back only when a window has to take over, so none means that the dispatcher
    // dealt with the double click itself.
    QVERIFY(requests.empty());
    // The tool runs as a process of its own and records its call some time after doubleClick has
    // returned.
    QTRY_COMPARE(h->calls().size(), 1);
    const Call c = h->calls().first();
    QCOMPARE(c.tool, tool);
    QCOMPARE(c.args, args);
    QCOMPARE(c.cwd, h->canonicalAppDir());
    QCOMPARE(h->dialogs.texts(), rdp ? QStringList{Question} : QStringList{});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 1);
    QVERIFY(h->datagrams().isEmpty()); // no knock password set
}

void TestConnection::argumentsStayWhole_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("userIndex");
    QTest::addColumn<int>("passwordIndex");

    // The indexes count from 0 in the tool's argument list. For ssh this is -ssh, host, -P, port,
    // -l, user, -pw, password, which puts the user at 5 and the password at 7.
    QTest::newRow("winbox") << u"winbox"_s << 1 << 2;
    QTest::newRow("winbox3") << u"winbox3"_s << 1 << 2;
    QTest::newRow("ssh") << u"ssh"_s << 5 << 7;
    QTest::newRow("rdp") << u"mstsc"_s << 2 << 4;
}

// What a shell would split or run stays one argument and runs nothing.
void TestConnection::argumentsStayWhole()
{
    QFETCH(QString, type);
    QFETCH(int, userIndex);
    QFETCH(int, passwordIndex);

    const QString user = u"ad min;touch y"_s;
    // Mixes blanks, both kinds of quotes, command substitution, a variable, a backslash and
    // Chinese, so splitting, expanding or recoding would each change the value.
    const QString password = u"p a\"s's $(touch x);touch y `touch z` %PATH% \\ 中文"_s;
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"host"_s, u"10.0.0.1:22"_s, user, password)});
    QVERIFY(h);
    if (type == u"mstsc"_s)
        h->dialogs.questionAnswers << true;

    h->dispatcher.doubleClick(u"host"_s, type);
    QTRY_COMPARE(h->calls().size(), 1);
    const QStringList args = h->calls().first().args;
    // value() gives an empty string for an index out of range, so a list that is too short fails
    // the comparison and does not crash the test.
    QCOMPARE(args.value(userIndex), user);
    QCOMPARE(args.value(passwordIndex), password);
    // These are the files the touch commands in user and password would create if a shell ran
    // them.
    for (const char *made : {"x", "y", "z"})
        QVERIFY2(!QFile::exists(h->dir.path() + QLatin1String(made)), made);
}

void TestConnection::knock_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("knockPassword");
    QTest::addColumn<QByteArray>("payload"); // empty: no datagram

    QTest::newRow("8 ASCII characters, 8 bytes")
        << u"winbox"_s << u"127.0.0.1:99"_s << u"Kn0ck!23"_s << QByteArray("Kn0ck!23");
    // The two Chinese characters take two bytes each in code page 936, so with knock12 the
    // datagram has 4 + 7 = 11 bytes; in UTF-8 it would have 13.
    QTest::newRow("Chinese in code page 936")
        << u"winbox3"_s << u"127.0.0.1"_s << u"中文knock12"_s << QByteArray::fromHex("d6d0cec4") + "knock12";
    QTest::newRow("a name is resolved") << u"winbox"_s << u"localhost:8291"_s << u"Kn0ck!23"_s
                                        << QByteArray("Kn0ck!23");
    QTest::newRow("knock off") << u"winbox"_s << u"127.0.0.1:99"_s << u""_s << QByteArray();
    // No datagram for a host in brackets, yet WinBox still starts and gets the address unchanged.
    QTest::newRow("bracketed host") << u"winbox"_s << u"[::1]:8291"_s << u"Kn0ck!23"_s << QByteArray();
    // The top-level domain invalid is reserved and does not resolve, so this row takes the path of
    // a failed lookup.
    QTest::newRow("unknown name") << u"winbox3"_s << u"no-such-host.invalid:8291"_s << u"Kn0ck!23"_s << QByteArray();
}

// The knock is the password's bytes and nothing else, sent to the host part; failing or skipped, WinBox starts.
void TestConnection::knock()
{
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, knockPassword);
    QFETCH(QByteArray, payload);

    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"router"_s, address, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = knockPassword;

    QVERIFY(h->dispatcher.doubleClick(u"router"_s, type).empty());
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->calls().first().tool, type);
    QCOMPARE(h->calls().first().args, (QStringList{address, User, HostPassword}));
    QCOMPARE(h->dialogs.texts(), QStringList{});
    QVERIFY(h->idle());
    // Read after the tool's call has arrived. The knock goes out before the tool starts, so an
    // empty list here means that none was sent.
    QCOMPARE(h->datagrams(), payload.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{payload});
}

void TestConnection::knockHost_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host"); // null: no knock

    QTest::newRow("host and port") << u"10.0.0.1:99"_s << u"10.0.0.1"_s;
    QTest::newRow("no port") << u"router.lan"_s << u"router.lan"_s;
    QTest::newRow("bracketed") << u"[fe80::1]:8291"_s << QString();
    QTest::newRow("bracket in the host") << u"a[b:8291"_s << QString();
    // The address is cut at the first colon before brackets are looked for, so one in the port
    // does not stop the knock.
    QTest::newRow("bracket only in the port") << u"10.0.0.1:[99"_s << u"10.0.0.1"_s;
    QTest::newRow("bracketed without port") << u"[::1]"_s << QString();
    QTest::newRow("bare IPv6") << u"fe80::1"_s << QString(); // its first colon would knock on a name "fe80"
}

// A bracketed host cannot be told from one that does not resolve by what arrives, so the rule is checked here.
void TestConnection::knockHost()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    const std::optional<QString> got = Connection::knockHost(address);
    // A null host in the table means that no value may come back. This asks for null, not for
    // empty, because the two compare as equal.
    QCOMPARE(got.has_value(), !host.isNull());
    if (got)
        QCOMPARE(*got, host);
}

void TestConnection::addressParts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // The arguments FreeRDP must get first: one for a name or IPv4 address, two for IPv6.
    QTest::addColumn<QStringList>("freerdpTarget");

    const auto v = [](const QString &target) { return QStringList{u"/v:"_s + target}; };
    const auto v6 = [](const QString &host, const QString &port) {
        return QStringList{u"/v:["_s + host + u']', u"/port:"_s + port};
    };
    QTest::newRow("name") << u"router.lan"_s << u"router.lan"_s << u"22"_s << v(u"router.lan:22"_s);
    QTest::newRow("IPv4 and port") << u"10.0.0.1:2222"_s << u"10.0.0.1"_s << u"2222"_s << v(u"10.0.0.1:2222"_s);
    // Split into a and b:c and joined again with a colon, the target comes out as it was entered.
    QTest::newRow("not IPv6: the first colon") << u"a:b:c"_s << u"a"_s << u"b:c"_s << v(u"a:b:c"_s);
    QTest::newRow("IPv6 in brackets with port")
        << u"[2001:db8::1]:3390"_s << u"2001:db8::1"_s << u"3390"_s << v6(u"2001:db8::1"_s, u"3390"_s);
    QTest::newRow("IPv6 in brackets") << u"[::1]"_s << u"::1"_s << u"22"_s << v6(u"::1"_s, u"22"_s);
    QTest::newRow("bare IPv6") << u"fe80::1"_s << u"fe80::1"_s << u"22"_s << v6(u"fe80::1"_s, u"22"_s);
    // The zone belongs to the host and stays with it, inside the brackets too.
    QTest::newRow("IPv6 with a zone") << u"fe80::1%eth0"_s << u"fe80::1%eth0"_s << u"22"_s
                                      << v6(u"fe80::1%eth0"_s, u"22"_s);
    QTest::newRow("IPv4 inside IPv6") << u"[::ffff:10.0.0.1]:22"_s << u"::ffff:10.0.0.1"_s << u"22"_s
                                      << v6(u"::ffff:10.0.0.1"_s, u"22"_s);
    // Anything else in brackets is not an address of ours: the first colon, as before.
    QTest::newRow("text after the brackets") << u"[::1]x"_s << u"["_s << u":1]x"_s << v(u"[::1]x"_s);
    // The blank is not trimmed, so the text is no IPv6 address. The cut at the first colon leaves
    // a blank as host and :1 as port.
    QTest::newRow("space before IPv6") << u" ::1"_s << u" "_s << u":1"_s << v(u" ::1"_s);
    // Brackets alone do not make an IPv6 address. The first colon lies inside them, so the host
    // becomes [a and the port b]:22.
    QTest::newRow("no IPv6 in the brackets") << u"[a:b]:22"_s << u"[a"_s << u"b]:22"_s << v(u"[a:b]:22"_s);
}

// An IPv6 host stays whole for every tool. FreeRDP gets it in brackets with the port as a switch of its own; the
// launcher in AppDir gets "/v:[host]:port".
void TestConnection::addressParts()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QStringList, freerdpTarget);
    // The second argument is the port used when the address has none.
    const Connection::Address a = Connection::parseAddress(address, u"22"_s);
    QCOMPARE(a.host, host);
    QCOMPARE(a.port, port);
    const QStringList freerdp = Connection::freerdpArguments(a, u"u"_s, u"/cert:tofu"_s, {});
    QCOMPARE(freerdp.mid(0, freerdpTarget.size()), freerdpTarget);
    // The function is given no password: with /from-stdin:force FreeRDP reads it from standard
    // input, so it does not show on the command line. The switches must follow the target in this
    // order.
    QCOMPARE(freerdp.mid(freerdpTarget.size()), (QStringList{u"/u:u"_s, u"/from-stdin:force"_s, u"/cert:tofu"_s}));
    // A host that contains a colon can only be IPv6 here, because any other address was cut at its
    // first colon.
    const QString rdp2Host = host.contains(u':') ? u'[' + host + u']' : host;
    QCOMPARE(Connection::rdp2Arguments(a, u"u"_s, u"p"_s, {}).first(), u"/v:"_s + rdp2Host + u':' + port);
}

void TestConnection::addressCheck_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("bad"); // the piece refused; empty: all good

    const QString good;
    QTest::newRow("IPv4") << u"10.0.0.1"_s << good;
    QTest::newRow("name and port") << u"core-sw_1.example.com:8291"_s << good;
    QTest::newRow("a name in Chinese") << u"路由器.内网"_s << good;
    // The separator at the end leaves an empty last piece, which is accepted.
    QTest::newRow("several, a trailing separator") << u"10.0.0.1:22,10.0.1.1,"_s << good;
    QTest::newRow("bare IPv6 with a zone") << u"fe80::1%eth0"_s << good;
    QTest::newRow("IPv6 in brackets with port") << u"[2001:db8::5]:2222"_s << good;
    QTest::newRow("an option as the host")
        << u"-oProxyCommand=nohup${IFS}id>/tmp/out"_s << u"-oProxyCommand=nohup${IFS}id>/tmp/out"_s;
    // Only the refused piece is reported, not the whole list.
    QTest::newRow("an option as the second address") << u"10.0.0.1,-oX=1"_s << u"-oX=1"_s;
    QTest::newRow("a blank in the host") << u"a -oX=1"_s << u"a -oX=1"_s;
    QTest::newRow("a user in the host") << u"root@10.0.0.1"_s << u"root@10.0.0.1"_s;
    // After the cut at the first colon the port is bar:99999, which is no number.
    QTest::newRow("a port that is no number") << u"foo:bar:99999"_s << u"foo:bar:99999"_s;
    // Valid ports run from 1 to 65535; this row and the next lie just outside.
    QTest::newRow("port 0") << u"foo:0"_s << u"foo:0"_s;
    QTest::newRow("port above 65535") << u"foo:65536"_s << u"foo:65536"_s;
    // Without the colon foo would be accepted; once there is a colon a port has to follow.
    QTest::newRow("a colon without a port") << u"foo:"_s << u"foo:"_s;
    QTest::newRow("brackets without a port after the colon") << u"[::1]:"_s << u"[::1]:"_s;
    QTest::newRow("text after the brackets") << u"[::1]x"_s << u"[::1]x"_s;
    QTest::newRow("a zone that is no interface name") << u"81::1%]:"_s << u"81::1%]:"_s;
    // The list is cut at the comma first, so the piece before it is reported alone.
    QTest::newRow("a zone with a text that is none") << u"81::1%]:\uFFFD,80:2"_s << u"81::1%]:\uFFFD"_s;
    QTest::newRow("an empty zone") << u"fe80::1%"_s << u"fe80::1%"_s;
}

// The editor, add/edit and every import store an address only when each piece is a host name or an IP literal
// with a port that is a number: anything else would reach PuTTY or WinBox, which cannot end their options.
void TestConnection::addressCheck()
{
    QFETCH(QString, addresses);
    QFETCH(QString, bad);
    // No refusal becomes a null string, which compares as equal to the empty one in the table.
    QCOMPARE(Connection::badAddress(addresses).value_or(QString()), bad);
}

void TestConnection::storedOptionNotStarted_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");

    // Has no comma, so it is handled as one address and does not open the address window.
    const QString option = u"-oProxyCommand=sh -c id"_s;
    // The message repeats the refused address so that the user can find it in the entry.
    const QString asAddress = u"地址“%1”不是主机名或 IP 地址，未启动连接。"_s.arg(option);
    const QString asUser = u"用户名“-l”以“-”开头，未启动连接。"_s;
    QTest::newRow("ssh, the address") << u"ssh"_s << option << User << asAddress;
    QTest::newRow("winbox, the address") << u"winbox"_s << option << User << asAddress;
    QTest::newRow("rdp, the address") << u"mstsc"_s << option << User << asAddress;
    QTest::newRow("winbox, the user") << u"winbox"_s << u"10.0.0.1"_s << u"-l"_s << asUser;
    QTest::newRow("ssh, the user") << u"ssh"_s << u"10.0.0.1"_s << u"-l"_s << asUser;
}

// An entry written before the checks (or by another program) that holds an option is never started, nor knocked
// for.
void TestConnection::storedOptionNotStarted()
{
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, message);
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"evil"_s, address, user, HostPassword)});
    QVERIFY(h);
    // With a knock password set, a knock sent before the address and user are checked would show
    // up in the datagrams below. The winbox rows depend on this.
    h->session.KnockPassword = u"Kn0ck!23"_s;

    QVERIFY(h->dispatcher.doubleClick(u"evil"_s, type).empty());
    QCOMPARE(h->dialogs.texts(), QStringList{message});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    QVERIFY(h->datagrams().isEmpty());
}

void TestConnection::knockLeavesBeforeTheTool_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("an address") << u"127.0.0.1:8291"_s;
    QTest::newRow("a name") << u"localhost:8291"_s; // looked up first, as a router's dynamic name is
}

// The router drops what comes before the knock. The launcher looks, at the moment it is asked to start the tool,
// whether the datagram already waits at the router stand-in.
void TestConnection::knockLeavesBeforeTheTool()
{
    QFETCH(QString, address);
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"router"_s, address, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;
    struct CheckingLauncher : ToolLauncher
    {
        bool start(const QString &program, const QStringList &arguments, const QString &folder) override
        {
            // Only looks and does not read, so the datagram is still there for the comparison at
            // the end of the test.
            knockedFirst << router->hasPendingDatagrams();
            return real.start(program, arguments, folder);
        }
        ProcessToolLauncher real;
        QUdpSocket *router = nullptr;
        QList<bool> knockedFirst;
    } launcher;
    launcher.router = &h->router;
    Dispatcher dispatcher(h->session, h->dialogs, launcher, h->knocker);
    // A new dispatcher knocks on its default port; this points it at the socket that stands in for
    // the router.
    dispatcher.setKnockPort(h->router.localPort());
    QVERIFY(dispatcher.doubleClick(u"router"_s, u"winbox"_s).empty());
    // Waited for because a name is looked up first, and the tool starts only after that. A single
    // true also shows that there was just one start.
    QTRY_COMPARE(launcher.knockedFirst, QList<bool>{true});
    QCOMPARE(dispatcher.pendingStarts(), 0);
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->datagrams(), QList<QByteArray>{"Kn0ck!23"});
}

void TestConnection::addressList_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("two") << SecurityLevel::Level3 << u"winbox"_s << u"10.0.0.1,10.0.0.2:99"_s
                         << QStringList{u"10.0.0.1"_s, u"10.0.0.2:99"_s};
    // At most three addresses are offered; d and e are left out.
    QTest::newRow("five, three offered") << SecurityLevel::Level1 << u"ssh"_s << u"a,b,c,d,e"_s
                                         << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // The empty piece after the comma is kept, so this counts as two addresses and goes to the
    // address window.
    QTest::newRow("trailing comma") << SecurityLevel::Level0 << u"winbox3"_s << u"a,"_s << QStringList{u"a"_s, u""_s};
    // Blanks around the pieces are kept as stored. The question about the background is not asked
    // yet, as no address has been chosen.
    QTest::newRow("spaces stay, no question yet")
        << SecurityLevel::Level2 << u"mstsc"_s << u" h1 , h2:3390"_s << QStringList{u" h1 "_s, u" h2:3390"_s};
}

// Several addresses start nothing: the choice goes to the address window, with the credentials handed over.
void TestConnection::addressList()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QStringList, pieces);

    auto h = setUp(level, {EntryBuilder(u"multi"_s, addresses, u"ad min"_s, u"中文 pw"_s)});
    QVERIFY(h);
    // Set so that a knock sent before an address is chosen would be seen; the list must stay
    // empty.
    h->session.KnockPassword = u"Kn0ck!23"_s;

    const std::vector<Request> requests = h->dispatcher.doubleClick(u"multi"_s, type);
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].kind, Request::Kind::ChooseAddress);
    QCOMPARE(requests[0].type, *Connection::typeOf(type));
    QCOMPARE(requests[0].addresses, pieces);
    // User and password come back decoded, so the window needs no access to the vault for them.
    QCOMPARE(requests[0].user, u"ad min"_s);
    QCOMPARE(requests[0].password, u"中文 pw"_s);
    QCOMPARE(h->dialogs.texts(), QStringList{});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    QVERIFY(h->datagrams().isEmpty());
}

void TestConnection::buttonCaption_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("caption");

    // 18 is the longest caption left alone.
    QTest::newRow("18 characters stay whole") << u"10.100.200.3:38291"_s << u"10.100.200.3:38291"_s;
    // From 19 characters on, the first 8 and the last 8 stay with three dots between them. Here
    // 10.100.2 and 30:38291 remain and 00. is dropped.
    QTest::newRow("19 characters are shortened") << u"10.100.200.30:38291"_s << u"10.100.2...30:38291"_s;
    QTest::newRow("long name") << u"router.example.com:8291"_s << u"router.e...com:8291"_s;
    // Characters are counted, not bytes, so the limit is the same for Chinese.
    QTest::newRow("19 Chinese characters")
        << u"北京市海淀区中关村核心路由器一号机房甲"_s << u"北京市海淀区中关...路由器一号机房甲"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestConnection::buttonCaption()
{
    QFETCH(QString, address);
    QFETCH(QString, caption);
    QCOMPARE(Connection::buttonCaption(address), caption);
}

void TestConnection::unknownTypeDoesNothing_data()
{
    QTest::addColumn<QString>("type");

    // Types are compared exactly, with case and blanks.
    QTest::newRow("wrong case") << u"WinBox"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("trailing space") << u"ssh "_s;
    // The tool file is called rdp, but the type that starts it is mstsc.
    QTest::newRow("tool name, not type") << u"rdp"_s;
}

void TestConnection::unknownTypeDoesNothing()
{
    QFETCH(QString, type);

    // All tools are present and the address is a good one, so only the type can be the reason that
    // nothing starts.
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"host"_s, u"127.0.0.1:99"_s, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;

    QVERIFY(h->dispatcher.doubleClick(u"host"_s, type).empty());
    QCOMPARE(h->dialogs.texts(), QStringList{});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    QVERIFY(h->datagrams().isEmpty());
}

void TestConnection::missingTool_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("message");

    QTest::newRow("winbox") << u"winbox"_s << u"winbox"_s << u"127.0.0.1:99"_s
                            << u"当前目录没有找到winbox,请将winbox放在本程序同目录。"_s;
    QTest::newRow("winbox3") << u"winbox3"_s << u"winbox3"_s << u"127.0.0.1:99"_s
                             << u"当前目录没有找到winbox3,请将winbox3放在本程序同目录。"_s;
    // The message names the tool file that was looked for, not the type ssh.
    QTest::newRow("putty") << u"ssh"_s << u"putty"_s << u"10.0.0.1"_s
                           << u"当前目录没有找到putty,请将putty放在本程序同目录。"_s;
    QTest::newRow("rdp") << u"mstsc"_s << u"rdp"_s << u"h"_s << u"当前目录没有找到rdp,请将rdp放在本程序同目录。"_s;
    // The tool is looked for before the addresses are offered: the message appears and no request
    // for the address window comes back.
    QTest::newRow("putty, several addresses")
        << u"ssh"_s << u"putty"_s << u"a,b"_s << u"当前目录没有找到putty,请将putty放在本程序同目录。"_s;
}

// Every other tool is there, so a lookup of the wrong file would be caught.
void TestConnection::missingTool()
{
    QFETCH(QString, type);
    QFETCH(QString, missing);
    QFETCH(QString, addresses);
    QFETCH(QString, message);

    QStringList tools = AllTools;
    tools.removeOne(missing);
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"host"_s, addresses, User, HostPassword)}, tools);
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;

    QVERIFY(h->dispatcher.doubleClick(u"host"_s, type).empty());
    // For mstsc this also shows that the question about the background is not asked when the tool
    // is missing.
    QCOMPARE(h->dialogs.texts(), QStringList{message});
    QCOMPARE(h->dialogs.shown.first().kind, ScriptedDialogs::Kind::Message);
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    // The file is looked for before the knock, so a missing WinBox sends nothing to the router.
    QVERIFY(h->datagrams().isEmpty());
}

void TestConnection::toolWithOrWithoutExe_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");

    QTest::newRow("putty.exe") << u"ssh"_s << u"putty.exe"_s;
    QTest::newRow("putty") << u"ssh"_s << u"putty"_s;
    QTest::newRow("winbox3.exe") << u"winbox3"_s << u"winbox3.exe"_s;
}

void TestConnection::toolWithOrWithoutExe()
{
    QFETCH(QString, type);
    QFETCH(QString, file);

    // The one file is the only tool in the folder, so it can only have been found under exactly
    // this name.
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"host"_s, u"10.0.0.1"_s, User, HostPassword)}, {file});
    QVERIFY(h);
    h->dispatcher.doubleClick(u"host"_s, type);
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->calls().first().tool, file);
    QCOMPARE(h->dialogs.texts(), QStringList{});
}

void TestConnection::entryFoundByStoredName_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("passwords"); // of the tools started, in any order

    // As a LIKE pattern the closing percent sign and underscore would also match the decoy rows;
    // pasted into a statement, the quotes would change the condition.
    const QString odd = u"x' OR \"1\"=\"1\" %_"_s;
    for (const SecurityLevel level : {SecurityLevel::Level0, SecurityLevel::Level3}) {
        QTest::addRow("quotes and percent signs, level %d", int(level)) << level << odd << QStringList{u"target"_s};
        // A name without an entry is passed over without a message.
        QTest::addRow("name not there, level %d", int(level)) << level << u"x'"_s << QStringList{};
        // Names need not be unique, and a double click starts a tool for each row that has the
        // name.
        QTest::addRow("two rows of one name, level %d", int(level))
            << level << u"twin"_s << QStringList{u"first"_s, u"second"_s};
    }
}

// The name goes to the vault as it is stored, as a value: neither a pattern nor part of the statement.
void TestConnection::entryFoundByStoredName()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, name);
    QFETCH(QStringList, passwords);

    // Must stay the same text as in the data function, or the row with the password target would
    // not be found.
    const QString odd = u"x' OR \"1\"=\"1\" %_"_s;
    auto h = setUp(level, {EntryBuilder(odd + u"decoy"_s, u"10.0.0.9"_s, User, u"decoy"_s),
                           EntryBuilder(odd, u"10.0.0.1"_s, User, u"target"_s),
                           EntryBuilder(u"x' OR \"1\"=\"1\" ab"_s, u"10.0.0.8"_s, User, u"decoy"_s),
                           EntryBuilder(u"twin"_s, u"10.0.0.2"_s, User, u"first"_s),
                           EntryBuilder(u"twin"_s, u"10.0.0.3"_s, User, u"second"_s)});
    QVERIFY(h);

    QVERIFY(h->dispatcher.doubleClick(name, u"ssh"_s).empty());
    QCOMPARE(h->dialogs.texts(), QStringList{});
    QVERIFY(h->idle());
    // Already counted when doubleClick returns, since ssh waits for no knock; the calls themselves
    // arrive later.
    QCOMPARE(h->launcher.started(), int(passwords.size()));
    if (passwords.isEmpty())
        return;
    QTRY_COMPARE(h->calls().size(), passwords.size());
    QStringList started;
    // For ssh the password is the last argument, which tells the rows apart.
    for (const Call &c : h->calls())
        started << c.args.last();
    // The processes record their calls in no fixed order. Sorting makes the comparison stable, so
    // the expected lists must be in alphabetical order.
    started.sort();
    QCOMPARE(started, passwords);
}

void TestConnection::undecodableValue_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("broken"); // the stored value that does not decode
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");

    const QString jumpHost = u"该条目的跳板无法解密，未启动连接。"_s;
    QTest::newRow("address not Base64, level 1") << SecurityLevel::Level1 << u"ip"_s << u"winbox"_s << Undecodable;
    QTest::newRow("password not whole blocks, level 1")
        << SecurityLevel::Level1 << u"password"_s << u"ssh"_s << Undecodable;
    QTest::newRow("address not Base64, level 3") << SecurityLevel::Level3 << u"ip"_s << u"mstsc"_s << Undecodable;
    QTest::newRow("password not whole blocks, level 3")
        << SecurityLevel::Level3 << u"password"_s << u"winbox"_s << Undecodable;
    // Never straight to the target instead.
    QTest::newRow("jump host not whole blocks, level 3") << SecurityLevel::Level3 << u"via"_s << u"ssh"_s << jumpHost;
}

void TestConnection::undecodableValue()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, broken);
    QFETCH(QString, type);
    QFETCH(QString, message);

    // Starts with an empty vault, because the damaged row has to be written below the layer that
    // encrypts.
    auto h = setUp(level, {});
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;
    KeyScheme &keys = h->session.keys;
    // The row is encrypted correctly and then one column is overwritten, so the message can only
    // come from that column.
    EntryRow stored = TestVault::encrypt(keys, EntryBuilder(u"broken"_s, u"127.0.0.1"_s, User, HostPassword));
    if (broken == u"ip"_s)
        stored.ip = u"*not base64*"_s;
    else if (broken == u"password"_s)
        stored.password = u"QUJD"_s; // three bytes: never a cipher text
    else
        stored.via = u"QUJD"_s;
    h->session.vault->insertEntry(stored);

    QVERIFY(h->dispatcher.doubleClick(u"broken"_s, type).empty());
    QCOMPARE(h->dialogs.texts(), QStringList{message});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    // The address is read before the knock is sent, and nothing may leave when any of the values
    // fails to decode.
    QVERIFY(h->datagrams().isEmpty());
}

// A tool that is there but will not run is named in a message; the next start works once it is mended.
void TestConnection::toolThatCannotStart()
{
    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"host"_s, u"10.0.0.1"_s, User, HostPassword)}, {});
    QVERIFY(h);
    // Puts the file in place but makes it one that does not run, so the lookup succeeds and the
    // start itself fails.
    h->addTool(u"putty"_s, false);

    QVERIFY(h->dispatcher.doubleClick(u"host"_s, u"ssh"_s).empty());
    QCOMPARE(h->dialogs.texts(),
             QStringList{u"无法启动 "_s + QDir::toNativeSeparators(h->dir.path() + u"putty"_s) + u"。"_s});
    QVERIFY(h->idle());
    // A failed attempt does not count as started.
    QCOMPARE(h->launcher.started(), 0);

    // Empties the list so that the last check sees only what the second attempt shows.
    h->dialogs.clear();
    h->addTool(u"putty"_s);
    // Uses the same dispatcher, so a state left behind by the failed start would show here.
    h->dispatcher.doubleClick(u"host"_s, u"ssh"_s);
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->dialogs.texts(), QStringList{});
}

void TestConnection::rdpOptionsRequest_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");

    QTest::newRow("with port") << u"h:3390"_s << u"h"_s << u"3390"_s;
    QTest::newRow("without port") << u"h"_s << u"h"_s << u"3389"_s;
}

// No to the background desktop starts nothing and hands the connection to the options window.
void TestConnection::rdpOptionsRequest()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, port);

    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"desk"_s, address, u"ad min"_s, u"中文 pw"_s)});
    QVERIFY(h);
    // The answer no; it has to be queued before the double click that asks.
    h->dialogs.questionAnswers << false;

    const std::vector<Request> requests = h->dispatcher.doubleClick(u"desk"_s, u"mstsc"_s);
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].kind, Request::Kind::RdpOptions);
    QCOMPARE(h->dialogs.texts(), QStringList{Question});
    // The address arrives already split, with 3389 filled in, so the options window does not parse
    // it again.
    QCOMPARE(requests[0].rdp.address.host, host);
    QCOMPARE(requests[0].rdp.address.port, port);
    QCOMPARE(requests[0].rdp.user, u"ad min"_s);
    QCOMPARE(requests[0].rdp.password, u"中文 pw"_s);
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
}

// The launcher's files go some time after its start, without holding up the caller, and only they go.
void TestConnection::rdpBackgroundCleansUpLater()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.path() + u"/home"_s;
    const QString outside = root.path() + u"/outside"_s;
    const QString folder = home + u"/AppData/Local/LaunchRDP"_s;
    // Only the two plain .rdp files directly in this folder may go. The text file, the file in the
    // subfolder and the link must stay.
    writeFile(folder + u"/a.rdp"_s);
    writeFile(folder + u"/b.rdp"_s);
    writeFile(folder + u"/keep.txt"_s);
    writeFile(folder + u"/sub/inner.rdp"_s);
    writeFile(outside + u"/target.rdp"_s);
    writeFile(outside + u"/old/x.rdp"_s);
    // The first argument is the target, the second the link. Following it would delete a file
    // outside the home folder.
    QVERIFY(QFile::link(outside + u"/target.rdp"_s, folder + u"/link.rdp"_s));
    QVERIFY(QDir().mkpath(home + u"/Local Settings/Application Data"_s));
    // The folder of the older layout is itself a link, so x.rdp behind it must stay although its
    // name fits.
    QVERIFY(QFile::link(outside + u"/old"_s, home + u"/Local Settings/Application Data/LaunchRDP"_s));
    // Has to be in place before the double click and until the delayed clean-up has run, because
    // that works below the home folder.
    const HomeGuard guard(home);

    auto h = setUp(SecurityLevel::Level3, {EntryBuilder(u"desk"_s, u"h:3390"_s, User, HostPassword)});
    QVERIFY(h);
    h->dialogs.questionAnswers << true;

    QVERIFY(h->dispatcher.doubleClick(u"desk"_s, u"mstsc"_s).empty());
    QVERIFY(QFile::exists(folder + u"/a.rdp"_s)); // not yet: the launcher still needs it
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->calls().first().args,
             (QStringList{u"h"_s, u"3390"_s, User, u"127.0.0.1"_s, HostPassword, u"0"_s, u"0"_s, u"0"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder + u"/a.rdp"_s), 5000);
    // Checked without another wait: both files are expected to go in the same pass.
    QVERIFY(!QFile::exists(folder + u"/b.rdp"_s));
    for (const QString &kept :
         {folder + u"/keep.txt"_s, folder + u"/sub/inner.rdp"_s, outside + u"/target.rdp"_s, outside + u"/old/x.rdp"_s})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
    // Looks at the link itself; QFile::exists would follow it and only tell about the target.
    QVERIFY(QFileInfo(folder + u"/link.rdp"_s).isSymLink());
}

void TestConnection::cleanUpStaysInItsFolders_data()
{
    QTest::addColumn<QString>("folder");  // relative to the home folder
    QTest::addColumn<QString>("linked");  // "": no link; else the path under home that is a link to outside
    QTest::addColumn<bool>("homeIsLink"); // home given as a link to the real folder
    QTest::addColumn<bool>("cleaned");

    const QString newer = u"AppData/Local/LaunchRDP"_s;
    const QString older = u"Local Settings/Application Data/LaunchRDP"_s;
    QTest::newRow("newer layout") << newer << u""_s << false << true;
    QTest::newRow("older layout") << older << u""_s << false << true;
    // Only links below the home folder stop the clean-up; the home path itself may be one.
    QTest::newRow("home reached through a link") << newer << u""_s << true << true;
    QTest::newRow("LaunchRDP is a link") << newer << newer << false << false;
    // A link higher up in the path counts just as much as one at its end.
    QTest::newRow("AppData is a link") << newer << u"AppData"_s << false << false;
    QTest::newRow("older LaunchRDP is a link") << older << older << false << false;
}

void TestConnection::cleanUpStaysInItsFolders()
{
    QFETCH(QString, folder);
    QFETCH(QString, linked);
    QFETCH(bool, homeIsLink);
    QFETCH(bool, cleaned);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.path() + u"/home/"_s;
    const QString outside = root.path() + u"/outside/"_s;
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(outside));
    // Where the files really are: under home, or behind the link in the outside folder.
    QString real = home + folder;
    if (!linked.isEmpty()) {
        // The parent of the link must exist before the link can be made; for AppData that is the
        // home folder itself.
        QVERIFY(QDir().mkpath(QFileInfo(home + linked).path()));
        QVERIFY(QFile::link(outside, QDir::cleanPath(home + linked)));
        // Drops the part the link replaces. With AppData linked, 7 characters go and the files lie
        // in Local/LaunchRDP under the outside folder; with the whole path linked they lie
        // directly in it.
        real = outside + folder.mid(linked.size());
    }
    writeFile(real + u"/a.rdp"_s);
    writeFile(real + u"/keep.txt"_s);
    writeFile(real + u"/sub/inner.rdp"_s);
    writeFile(root.path() + u"/target.rdp"_s);
    QVERIFY(QFile::link(root.path() + u"/target.rdp"_s, real + u"/link.rdp"_s));
    QString given = home;
    if (homeIsLink) {
        // The files were written through the real path, and only the clean-up is given the link.
        given = root.path() + u"/homelink"_s;
        QVERIFY(QFile::link(root.path() + u"/home"_s, given));
    }

    // Called directly and not through a double click, so there is no delay and the results can be
    // checked at once. The cleaned path has no slash at its end.
    Dispatcher::cleanUpLaunchFiles(QDir::cleanPath(given));
    QCOMPARE(QFile::exists(real + u"/a.rdp"_s), !cleaned);
    // From here on the checks hold for every row, whether the folder is cleaned or not.
    QVERIFY(QFile::exists(real + u"/keep.txt"_s));
    QVERIFY(QFile::exists(real + u"/sub/inner.rdp"_s));
    QVERIFY(QFile::exists(root.path() + u"/target.rdp"_s));
    QVERIFY(QFileInfo(real + u"/link.rdp"_s).isSymLink());
}

// Runs without a display; the harness's scripted dialogs take the place of real windows.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"

#include "gui/connect/AddressChoiceWindow.h"
#include "gui/connect/RdpOptionsWindow.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/MainWindow.h"
#include "gui/widgets/Twips.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"
#include "support/MemoryTrustStore.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Request = Dispatcher::Request;

namespace {

using ConnectTest::AllTools;
using ConnectTest::TempHome;

// The space in the user name matters: if a command line were joined and split again, it would
// arrive as two arguments and the comparisons of args would fail.
const QString User = u"ad min"_s;
// Non-ASCII characters, a space and both kinds of quote, so that a wrong encoding or a lost quote
// shows up in the compared arguments.
const QString HostPassword = u"中文 p\"w'"_s;
const QString &Question = ConnectTest::BackgroundQuestion;

// The connection harness with a plain widget standing in for the main window.
struct Harness : ConnectHarness
{
    QWidget main;
    // QPointer becomes null when its window is deleted, so a window that went away during the test
    // is not deleted a second time.
    QList<QPointer<QWidget>> windows;

    // The body runs before main and the base part are destroyed, so the dispatcher and the parent
    // widget still exist while the windows go. Deleting a null pointer does nothing, which covers
    // windows that are already gone.
    ~Harness()
    {
        // A test that failed half-way may leave its window open; it must go before what it refers to.
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
    }

    // The address window for the entry's double-click, shown as the main window will show it.
    AddressChoiceWindow *chooseFor(const QString &name, const QString &type)
    {
        // Anything but a single ChooseAddress request gives null, so the callers check the result
        // before they use it.
        const std::vector<Request> requests = dispatcher.doubleClick(name, type);
        if (requests.size() != 1 || requests[0].kind != Request::Kind::ChooseAddress)
            return nullptr;
        // Type, addresses and credentials come from the request and not from the test's own
        // values, so the dispatcher's lookup of the entry is tested along with the window.
        auto *w = new AddressChoiceWindow(dispatcher, requests[0].type, requests[0].addresses, requests[0].user,
                                          requests[0].password, &main);
        // Listed before it is shown, so the destructor finds it however the test goes on.
        windows << w;
        w->show();
        return w;
    }

    // Opens the strip for a target, either one built by hand or the one that the address window's
    // signal delivers in chooseRdpOptions().
    RdpOptionsWindow *rdpOptions(const Dispatcher::RdpTarget &target)
    {
        auto *w = new RdpOptionsWindow(dispatcher, target, &main);
        windows << w;
        w->show();
        return w;
    }
};

// Returns null on failure because QVERIFY leaves its function with a plain return and so cannot be
// used where a value is returned. Callers must check the pointer before going on.
std::unique_ptr<Harness> setUp(const QList<EntryRow> &entries, const QStringList &tools = AllTools)
{
    auto h = std::make_unique<Harness>();
    if (!h->prepare(SecurityLevel::Level4, entries, tools))
        return nullptr;
    h->main.setWindowTitle(u"main"_s);
    h->main.resize(400, 300);
    // Away from the screen's corner, so a strip placed from the corner instead of from this window
    // would fail the position check in rdpOptionsWindow().
    h->main.move(100, 80);
    h->main.show();
    // The tests check that opening a window hides this one, which means little unless it was
    // really on screen before.
    if (!QTest::qWaitForWindowExposed(&h->main))
        return nullptr;
    return h;
}

// The buttons from top to bottom.
QList<QPushButton *> buttonsOf(QWidget *w)
{
    // findChildren() gives no order by position, hence the sort. y() is relative to the button's
    // parent, so the comparison holds only for buttons that share one. The resulting index, from 0
    // at the top, is what the button column of chooseAddress_data() refers to.
    QList<QPushButton *> b = w->findChildren<QPushButton *>();
    std::sort(b.begin(), b.end(), [](QPushButton *x, QPushButton *y) { return x->y() < y->y(); });
    return b;
}

} // namespace

// Qt Test runs the private slots as test functions in the order of their declaration, and a slot
// ending in _data supplies the rows for the one it is named after. initTestCase() runs before them
// all and cleanupTestCase() after them.
class TestConnectWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void addressWindow_data();
    void addressWindow();
    void chooseAddress_data();
    void chooseAddress();
    void chooseRdpOptions();
    void closeWithoutChoice();
    void rdpOptionsWindow();
    void rdpOptionsButtons_data();
    void rdpOptionsButtons();
    void rdp2Missing();
    void doubleClickInMainWindow();

private:
    // Lives from initTestCase() to cleanupTestCase(), so one folder serves the whole run.
    std::unique_ptr<TempHome> m_home;
};

// The background desktop's clean-up works in HOME: a folder of the test's own.
void TestConnectWindows::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    // A failure here keeps the test functions from running, so none of them works without the
    // folder.
    QVERIFY(m_home->isValid());
}

void TestConnectWindows::cleanupTestCase()
{
    m_home.reset();
}

void TestConnectWindows::addressWindow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<QStringList>("toolTips");

    QTest::newRow("winbox, two") << u"winbox"_s << u"10.0.0.1,10.0.0.2:99"_s << u"WINBOX连接"_s
                                 << QStringList{u"10.0.0.1"_s, u"10.0.0.2:99"_s}
                                 << QStringList{u"10.0.0.1"_s, u"10.0.0.2:99"_s};
    // Five addresses are given but only the first three get a button; d and e are not offered.
    QTest::newRow("winbox3, five") << u"winbox3"_s << u"a,b,c,d,e"_s << u"WINBOX3连接"_s
                                   << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // The part after the comma is empty but still counts as an address: it gets a button with an
    // empty caption and an empty tool tip.
    QTest::newRow("ssh, trailing comma") << u"ssh"_s << u"10.0.0.1,"_s << u"SSH连接"_s
                                         << QStringList{u"10.0.0.1"_s, u""_s} << QStringList{u"10.0.0.1"_s, u""_s};
    // Shows where shortening begins. The second address has 18 characters and stays whole; the
    // first has 19 and becomes its first eight, three dots and its last eight, as does the third
    // with 23. The tool tips stay complete.
    QTest::newRow("rdp, long addresses")
        << u"mstsc"_s << u"10.100.200.30:38291,10.100.200.3:38291,router.example.com:8291"_s << u"RDP连接"_s
        << QStringList{u"10.100.2...30:38291"_s, u"10.100.200.3:38291"_s, u"router.e...com:8291"_s}
        << QStringList{u"10.100.200.30:38291"_s, u"10.100.200.3:38291"_s, u"router.example.com:8291"_s};
}

// One button per offered address, the whole address in its tool tip, and a window that has room for exactly those.
void TestConnectWindows::addressWindow()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttonTexts);
    QFETCH(QStringList, toolTips);

    auto h = setUp({EntryBuilder(u"multi"_s, addresses, User, HostPassword)});
    QVERIFY(h);
    AddressChoiceWindow *w = h->chooseFor(u"multi"_s, type);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->objectName(), u"IP连接选择"_s);
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(!h->main.isVisible());
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());

    const QList<QPushButton *> buttons = buttonsOf(w);
    QStringList texts, tips;
    for (QPushButton *b : buttons) {
        texts << b->text();
        tips << b->toolTip();
        QVERIFY(b->isVisible());
        // rect() starts at 0, 0 in the window's own coordinates and geometry() is in those of the
        // button's parent, so the two compare directly only for direct children of the window.
        QVERIFY2(w->rect().contains(b->geometry()), qPrintable(b->text()));
        QCOMPARE(b->width(), w->width());
    }
    QCOMPARE(texts, buttonTexts);
    QCOMPARE(tips, toolTips);
    // No room below the last button for a further one.
    const int n = int(buttons.size());
    // The limit grows with the number of buttons: 1455 twips for two, 1935 for three, converted to
    // pixels for this window. A fixed height made for three buttons would fail the rows with two.
    QVERIFY(w->height() < Twips::px(480 * n + 495, w));

    QCOMPARE(h->dialogs.texts(), QStringList{});
    // The main window is expected back as soon as close() returns, without waiting for events. The
    // closed window is deleted later, so w is not used after this line.
    w->close();
    QVERIFY(h->main.isVisible());
}

// The button column counts from 0 at the top. An empty knockPassword turns the knock off, and args
// must match completely, including their order.
void TestConnectWindows::chooseAddress_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("knockPassword");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("payload"); // empty: no datagram

    const QString u = User, p = HostPassword;
    // Button 1 is the second address. It reaches winbox unsplit, port included, followed by user
    // and password, and the one datagram carries the knock password.
    QTest::newRow("winbox knocks the chosen host")
        << u"winbox"_s << u"10.9.9.9:1,127.0.0.1:99"_s << 1 << u"Kn0ck!23"_s << u"winbox"_s
        << QStringList{u"127.0.0.1:99"_s, u, p} << QByteArray("Kn0ck!23");
    // The knock password is set, yet no datagram may arrive. The address that was not chosen is
    // the host knocked in the row above, so a knock sent to the wrong one would be noticed.
    QTest::newRow("winbox3, bracketed host not knocked")
        << u"winbox3"_s << u"127.0.0.1,[::1]:8291"_s << 1 << u"Kn0ck!23"_s << u"winbox3"_s
        << QStringList{u"[::1]:8291"_s, u, p} << QByteArray();
    QTest::newRow("winbox, knock off") << u"winbox"_s << u"127.0.0.1:99,b"_s << 0 << u""_s << u"winbox"_s
                                       << QStringList{u"127.0.0.1:99"_s, u, p} << QByteArray();
    // Unlike winbox, putty gets host and port separately: the 2222 after the colon moves behind
    // -P.
    QTest::newRow("ssh, second address") << u"ssh"_s << u"10.0.0.9,10.0.0.1:2222"_s << 1 << u""_s << u"putty"_s
                                         << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s,
                                                        u,         u"-pw"_s,      p}
                                         << QByteArray();
    // The empty host is kept as an empty argument instead of being dropped, which would shift the
    // rest, and without a port 22 is used.
    QTest::newRow("ssh, empty address after a trailing comma")
        << u"ssh"_s << u"10.0.0.1,"_s << 1 << u""_s << u"putty"_s
        << QStringList{u"-ssh"_s, u""_s, u"-P"_s, u"22"_s, u"-l"_s, u, u"-pw"_s, p} << QByteArray();
    // The first address has 23 characters, so its button shows a shortened caption. The arguments
    // must come from the whole address, split into host and port 8291.
    QTest::newRow("ssh, shortened caption, whole address used")
        << u"ssh"_s << u"router.example.com:8291,x"_s << 0 << u""_s << u"putty"_s
        << QStringList{u"-ssh"_s, u"router.example.com"_s, u"-P"_s, u"8291"_s, u"-l"_s, u, u"-pw"_s, p} << QByteArray();
    // Button 1 turns h:3390 into host h and port 3390. With yes as the answer the tool is rdp;
    // rdp2 belongs to the options strip.
    QTest::newRow("rdp, background desktop")
        << u"mstsc"_s << u"a,h:3390"_s << 1 << u""_s << u"rdp"_s
        << QStringList{u"h"_s, u"3390"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s} << QByteArray();
}

// A click starts the entry's tool through that address with its credentials, closes the window and brings the
// main window back.
void TestConnectWindows::chooseAddress()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(int, button);
    QFETCH(QString, knockPassword);
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, payload);

    auto h = setUp({EntryBuilder(u"multi"_s, addresses, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = knockPassword;
    const bool rdp = type == u"mstsc"_s;
    // Only mstsc asks about the background desktop. The answer has to be queued before the click
    // that raises the question.
    if (rdp)
        h->dialogs.questionAnswers << true;
    QPointer<AddressChoiceWindow> w = h->chooseFor(u"multi"_s, type);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!h->main.isVisible());

    QTest::mouseClick(buttonsOf(w).at(button), Qt::LeftButton);
    // The deletion needs the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(w.isNull());
    QVERIFY(h->main.isVisible());
    // The call is recorded some time after the click, so it is polled for. The later check of
    // started() then catches a second launch.
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->calls().first().tool, tool);
    QCOMPARE(h->calls().first().args, args);
    QCOMPARE(h->dialogs.texts(), rdp ? QStringList{Question} : QStringList{});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 1);
    QCOMPARE(h->datagrams(), payload.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{payload});
}

// No to the background desktop: the options window opens with the chosen address, and once the address window
// has closed, the main window and the options window are both visible.
void TestConnectWindows::chooseRdpOptions()
{
    auto h = setUp({EntryBuilder(u"multi"_s, u"a:3390,h"_s, User, HostPassword)});
    QVERIFY(h);
    h->dialogs.questionAnswers << false;
    QPointer<AddressChoiceWindow> w = h->chooseFor(u"multi"_s, u"mstsc"_s);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QPointer<RdpOptionsWindow> options;
    // Optional, so that a signal that never came can be told from one that carried an empty
    // target.
    std::optional<Dispatcher::RdpTarget> target;
    // The address window does not open the strip itself but emits the target; the handler does
    // what the main window's side has to do. It runs during the click, before the address window
    // is gone.
    connect(w, &AddressChoiceWindow::rdpOptionsRequested, this, [&](const Dispatcher::RdpTarget &t) {
        target = t;
        options = h->rdpOptions(t);
    });

    QTest::mouseClick(buttonsOf(w).at(1), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QVERIFY(options);
    QCOMPARE(h->dialogs.texts(), QStringList{Question});
    QVERIFY(target);
    QCOMPARE(target->address.host, u"h"_s);
    // The chosen address is a plain h, so the port is filled in with 3389; the 3390 belongs to the
    // other address.
    QCOMPARE(target->address.port, u"3389"_s);
    QCOMPARE(target->user, User);
    QCOMPARE(target->password, HostPassword);
    QVERIFY(options->isVisible());
    // Opening the strip hides the main window, as rdpOptionsWindow() checks, so it must have been
    // shown again after that.
    QVERIFY(h->main.isVisible());
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
}

// Both addresses name the host that chooseAddress() sees knocked, and the knock password is set,
// so a knock or launch caused by merely closing the window would not go unnoticed.
void TestConnectWindows::closeWithoutChoice()
{
    auto h = setUp({EntryBuilder(u"multi"_s, u"127.0.0.1:99,127.0.0.1"_s, User, HostPassword)});
    QVERIFY(h);
    h->session.KnockPassword = u"Kn0ck!23"_s;
    QPointer<AddressChoiceWindow> w = h->chooseFor(u"multi"_s, u"winbox"_s);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!h->main.isVisible());

    w->close();
    QTRY_VERIFY(w.isNull());
    QVERIFY(h->main.isVisible());
    QCOMPARE(h->dialogs.texts(), QStringList{});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
    QVERIFY(h->datagrams().isEmpty());
}

// A frameless strip on top of everything, placed from the main window, hiding it while open.
void TestConnectWindows::rdpOptionsWindow()
{
    auto h = setUp({});
    QVERIFY(h);
    // A plain pointer is enough because the strip stays open here; the harness deletes it at the
    // end.
    RdpOptionsWindow *w = h->rdpOptions({});
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QCOMPARE(w->objectName(), u"RDP选择"_s);
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!h->main.isVisible());
    // Compared with the actual pos() and not with the position asked for in setUp(), since a
    // window manager may have placed the window elsewhere. At 96 dots per inch the 4500 twips are
    // 300 pixels.
    QCOMPARE(w->pos(), h->main.pos() + QPoint(Twips::px(4500, w), Twips::px(2500, w)));
    QStringList names, texts;
    for (QPushButton *b : buttonsOf(w)) {
        names << b->objectName();
        texts << b->text();
    }
    // These object names are the keys by which rdpOptionsButtons() and rdp2Missing() find the
    // buttons.
    QCOMPARE(names, (QStringList{u"分辨率1"_s, u"分辨率2"_s, u"分辨率3"_s, u"分辨率4"_s, u"全屏"_s, u"取消连接"_s}));
    QCOMPARE(texts,
             (QStringList{u"1024*768"_s, u"1280*800"_s, u"1366*768"_s, u"1400*900"_s, u"全屏"_s, u"取消连接"_s}));
}

// A row with an empty button name closes the strip through its window handle instead of clicking.
void TestConnectWindows::rdpOptionsButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("switches"); // empty: nothing starts

    QTest::newRow("分辨率1") << u"分辨率1"_s << QStringList{u"/w:1024"_s, u"/h:768"_s, u"/console"_s};
    QTest::newRow("分辨率2") << u"分辨率2"_s << QStringList{u"/w:1280"_s, u"/h:800"_s, u"/console"_s};
    QTest::newRow("分辨率3") << u"分辨率3"_s << QStringList{u"/w:1366"_s, u"/h:768"_s, u"/console"_s};
    QTest::newRow("分辨率4") << u"分辨率4"_s << QStringList{u"/w:1400"_s, u"/h:900"_s, u"/console"_s};
    // Full screen replaces the width and height switches with a single one; /console stays last as
    // in the other rows.
    QTest::newRow("全屏") << u"全屏"_s << QStringList{u"/f"_s, u"/console"_s};
    QTest::newRow("取消连接") << u"取消连接"_s << QStringList{};
    // Alt+F4 or the window manager's close: the strip has no button of its own for it.
    QTest::newRow("closed by the window manager") << QString() << QStringList{};
}

// Every button, and every other way of closing the strip, brings the main window back; the size buttons start rdp2
// with one argument per switch, the password whole.
void TestConnectWindows::rdpOptionsButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, switches);

    auto h = setUp({});
    QVERIFY(h);
    // Besides a space and quotes this holds a shell command substitution, which has to reach rdp2
    // as plain text.
    const QString password = u"p w\"$(touch x);'中"_s;
    QPointer<RdpOptionsWindow> w = h->rdpOptions({{u"h"_s, u"3389"_s}, User, password});
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!h->main.isVisible());
    if (button.isEmpty()) {
        // Closes at the level of the native window. windowHandle() is null until that window
        // exists, so the wait for exposure has to come first.
        QVERIFY(w->windowHandle()->close());
    } else {
        auto *b = w->findChild<QPushButton *>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_VERIFY(w.isNull());
    QVERIFY(h->main.isVisible());
    QCOMPARE(h->dialogs.texts(), QStringList{});
    if (switches.isEmpty()) {
        QVERIFY(h->idle());
        QCOMPARE(h->launcher.started(), 0);
        return;
    }
    QTRY_COMPARE(h->calls().size(), 1);
    QCOMPARE(h->calls().first().tool, u"rdp2"_s);
    // Each value is joined to its switch and forms one argument with it, spaces included. The
    // first size button therefore gives six arguments: three for the connection, then width,
    // height and /console.
    QCOMPARE(h->calls().first().args, QStringList({u"/v:h:3389"_s, u"/u:ad min"_s, u"/p:"_s + password}) + switches);
    // Had a shell expanded the password, its command would have created a file x; this looks for
    // it in the harness's folder.
    QVERIFY(!QFile::exists(h->dir.path() + u"x"_s));
}

// rdp2 is not looked for before the strip opens: without it a size button says so, and the main window is back.
void TestConnectWindows::rdp2Missing()
{
    QStringList tools = AllTools;
    tools.removeOne(u"rdp2"_s);
    auto h = setUp({}, tools);
    QVERIFY(h);
    QPointer<RdpOptionsWindow> w = h->rdpOptions({{u"h"_s, u"3389"_s}, {}, {}});
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QTest::mouseClick(w->findChild<QPushButton *>(u"全屏"_s), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QVERIFY(h->main.isVisible());
    // The message names the full path that was tried, with the platform's separators, hence the
    // conversion of the expected text.
    QCOMPARE(h->dialogs.texts(),
             QStringList{u"无法启动 "_s + QDir::toNativeSeparators(h->dir.path() + u"rdp2"_s) + u"。"_s});
    QVERIFY(h->idle());
    QCOMPARE(h->launcher.started(), 0);
}

// The list's double-click goes through the dispatcher: a missing tool is reported with the window left in
// view, a present one is started with the entry's credentials.
void TestConnectWindows::doubleClickInMainWindow()
{
    // The base harness is used because a real MainWindow takes the place of the plain widget.
    ConnectHarness h;
    EntryRow host = EntryBuilder(u"ssh-host"_s, u"10.0.0.5:2222"_s, u"root"_s, u"p w\"d"_s);
    host.type = u"ssh"_s;
    // putty is left out on purpose, so that the first double-click finds its tool missing.
    QVERIFY(h.prepare(SecurityLevel::Level4, {host}, {u"winbox"_s, u"rdp"_s}));
    MemoryTrustStore trust;
    // Declared after the harness and the trust store it is given, so it is destroyed before them.
    MainWindow window(h.session, h.dialogs, trust, &h.dispatcher);
    window.show();
    window.refreshTick();
    auto *list = window.findChild<QTableView *>(u"ListView1"_s);
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 1);
    const auto doubleClickRow = [list] {
        // visualRect() gives viewport coordinates, so the mouse events must go to the viewport and
        // not to the table itself.
        const QPoint centre = list->visualRect(list->model()->index(0, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    };

    doubleClickRow();
    QCOMPARE(h.dialogs.texts(), QStringList{u"当前目录没有找到putty,请将putty放在本程序同目录。"_s});
    QVERIFY(window.isVisible());
    QCOMPARE(h.launcher.started(), 0);

    // The tool appears while the window is open, and the next double-click must find it: the
    // earlier miss may not be remembered.
    h.addTool(u"putty"_s);
    doubleClickRow();
    QTRY_COMPARE_WITH_TIMEOUT(h.calls().size(), 1, 5000);
    QCOMPARE(h.calls()[0].args,
             (QStringList{u"-ssh"_s, u"10.0.0.5"_s, u"-P"_s, u"2222"_s, u"-l"_s, u"root"_s, u"-pw"_s, u"p w\"d"_s}));
    // The only row has index 0 in the model, so selectedIndex() is not the model's row number.
    QCOMPARE(window.selectedIndex(), 1);
    QVERIFY(window.isVisible());

    // The double-click is the list's, not a cell's: below the rows it connects the selected row.
    const QPoint below(10, list->visualRect(list->model()->index(0, 0)).bottom() + 40);
    // Makes sure that the point below the row is still inside the list; outside it the next clicks
    // would test nothing.
    QVERIFY(list->viewport()->rect().contains(below));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QTRY_COMPARE_WITH_TIMEOUT(h.calls().size(), 2, 5000);
    // Equal arguments show that the selected row was connected, although the click hit no row.
    QCOMPARE(h.calls()[1].args, h.calls()[0].args);
    // Nothing is selected: nothing connects.
    list->setCurrentIndex({});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QVERIFY(h.idle());
    // Still the two putty launches from before; the double-click without a selection added none,
    // and the next line checks that it raised no message either.
    QCOMPARE(h.launcher.started(), 2);
    QVERIFY(h.dialogs.texts().size() == 1);
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestConnectWindows)
#include "tst_connectwindows.moc"

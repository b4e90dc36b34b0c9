/*
 * Drives the switch helper window and the toolbox with real clicks and key presses, then checks
 * the lists, the clipboard and the boxes that came up. Table tests come in pairs: the slot ending
 * in _data fills rows, and the slot it is named after runs once for each row. ScriptedDialogs
 * takes the place of the input and message boxes, so answers are queued before the click and the
 * recorded boxes are read after it. The tested windows are not owned by the test functions, so
 * cleanup() closes what is left. The toolbox tests also need a vault on disk and a signed-in
 * Session, and close their windows before that Session goes.
 */
#include "BuildSettings.h"
#include "core/session/Session.h"
#include "core/tools/HuaweiCommands.h"
#include "gui/tools/HuaweiWindow.h"
#include "gui/tools/ToolboxWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Ends each line of a command of several lines, the last one included, so pasted text also runs
// its final line.
const QString Crlf = u"\r\n"_s;
const QString AddressPrompt = u"请严格按照格式输入IP及掩码"_s;
// The list at the start and for the two 查看接口 functions; 查看光口状态 offers the same types without 所有类型.
const QStringList AllTypes = {u"所有类型"_s, u"Ethernet"_s, u"GigabitEthernet"_s, u"XGigabitEthernet"_s};
// The list at the start and for 查看接口配置. 查看光口状态 has a list of its own, with 0/0/3 and 0/0/4 but no
// 全部.
const QStringList StartPositions = {u"0/0/1"_s, u"0/0/2"_s, u"全部"_s};

// What a row of the command table puts on the clipboard: none means nothing at all.
using Clip = std::optional<QString>;

// The window's lists carry their label's text as object name, so one string finds the list and,
// with 标题 added, its label.
QComboBox *combo(QWidget *w, const QString &name)
{
    return w->findChild<QComboBox *>(name);
}

// Gives the lines in list order, so comparing the result also catches a wrong order, a duplicate
// or an extra line.
QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Opens the drop-down list and clicks the line, as the user chooses.
void choose(QComboBox *c, const QString &text)
{
    // findText() compares the whole text with its case by default: Ethernet does not find
    // GigabitEthernet.
    const int index = c->findText(text);
    // In a helper a failed check returns from the helper only. The calling test is marked as
    // failed but runs on, so the failures after the first one may just follow from it.
    QVERIFY2(index >= 0, qPrintable(text));
    c->showPopup();
    QAbstractItemView *view = c->view();
    // The line's rectangle can be clicked only once the list is laid out on screen, so the click
    // waits for it.
    QTRY_VERIFY(view->isVisible());
    // An item view takes mouse events on its viewport, and visualRect() is in viewport coordinates
    // as well.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(c->currentText(), text);
}

// Replaces the position box's text by typing.
void typePosition(QComboBox *c, const QString &text)
{
    // Only an editable combo box has a line edit; for the other lists this is null and the check
    // below fails.
    QLineEdit *edit = c->lineEdit();
    QVERIFY(edit);
    edit->setFocus();
    // Select all and delete first, or the typed characters would be added to the text already
    // there.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Also catches completion from the list: typing 0/0 must not leave 0/0/1 in the box.
    QCOMPARE(c->currentText(), text);
}

// Activation is a request to the window system and takes effect later. Without the wait, the next
// step could run while the old window still has the focus.
void activate(QWidget *w)
{
    w->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), w->windowHandle());
}

// Closes every window a test left open, so the next test starts without the one toolbox, notepad or helper.
void closeAll()
{
    // topLevelWidgets() returns a list of its own, so closing windows does not disturb the loop.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    // A window that deletes itself on closing only posts a deferred delete, which a running test
    // function does not get to by itself. Sending these events here makes the window really gone
    // before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Null when no visible window has the name. Hidden ones are passed over, as a closed window can
// stay in the list until it is deleted.
QWidget *shownWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestHuawei : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void windowAtStart();
    void choosingAFunction_data();
    void choosingAFunction();
    void commandTable_data();
    void commandTable();
    void unmatchedChoicesMakeNothing_data();
    void unmatchedChoicesMakeNothing();
    void activationResetsTheChoice();
    void toolboxButtons_data();
    void toolboxButtons();
    void toolboxIsOneWindow();
};

// Qt Test calls this slot by its name after each test function and each data row, also when a
// failed check made the test return early.
void TestHuawei::cleanup()
{
    closeAll();
}

// The state before a choice is made: functions and types unselected, the position already filled
// in, and only the position open to typing.
void TestHuawei::windowAtStart()
{
    ScriptedDialogs dialogs;
    HuaweiWindow *w = HuaweiWindow::open(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The object name is what shownWindow() searches for; it differs from the title, which has no
    // 类型 at its end.
    QCOMPARE(w->objectName(), u"华为交换机类型"_s);
    QCOMPARE(w->windowTitle(), u"华为交换机"_s);
    QCOMPARE(w->findChild<QLabel *>(u"大标题栏"_s)->text(), u"华为交换机小助手"_s);
    const QStringList labels = {u"功能选择"_s, u"接口类型"_s, u"接口位置"_s};
    for (const QString &name : labels) {
        const auto *label = w->findChild<QLabel *>(name + u"标题"_s);
        QCOMPARE(label->text(), name);
        QCOMPARE(label->buddy(), combo(w, name)); // the lists are named by their labels
    }
    QCOMPARE(items(combo(w, u"功能选择"_s)), HuaweiCommands::functions());
    // Index -1 means no line is chosen, though the list is filled.
    QCOMPARE(combo(w, u"功能选择"_s)->currentIndex(), -1);
    QCOMPARE(items(combo(w, u"接口类型"_s)), AllTypes);
    QCOMPARE(combo(w, u"接口类型"_s)->currentIndex(), -1);
    QCOMPARE(items(combo(w, u"接口位置"_s)), StartPositions);
    QCOMPARE(combo(w, u"接口位置"_s)->currentText(), u"0/0/1"_s);
    QVERIFY(combo(w, u"接口位置"_s)->isEditable());
    QVERIFY(!combo(w, u"功能选择"_s)->isEditable());
    QVERIFY(!combo(w, u"接口类型"_s)->isEditable());
    QCOMPARE(w->findChild<QPushButton *>(u"生成命令"_s)->text(), u"生成命令"_s);
}

// Each row gives a function and the full state of the type and position lists after choosing it:
// lines, current text, and whether the list can be used.
void TestHuawei::choosingAFunction_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("typeEnabled");
    QTest::addColumn<QStringList>("positions");
    QTest::addColumn<QString>("position");
    QTest::addColumn<bool>("positionEnabled");
    // Traffic is shown by type only, so the position shrinks to a disabled 全部.
    QTest::newRow("查看接口流量") << u"查看接口流量"_s << AllTypes << u"所有类型"_s << true << QStringList{u"全部"_s}
                                  << u"全部"_s << false;
    QTest::newRow("查看接口配置") << u"查看接口配置"_s << AllTypes << u"所有类型"_s << true << StartPositions
                                  << u"0/0/1"_s << true;
    // The position list is left as the function before it made it.
    QTest::newRow("设置交换机IP") << u"设置交换机IP"_s << QStringList{u"所有类型"_s} << u"所有类型"_s << false
                                  << QStringList{u"0/0/1"_s, u"0/0/2"_s, u"0/0/3"_s, u"0/0/4"_s} << u"0/0/1"_s << false;
    // The one function that preselects something other than 所有类型 while it has types to offer: the
    // last of its three.
    QTest::newRow("查看光口状态") << u"查看光口状态"_s
                                  << QStringList{u"Ethernet"_s, u"GigabitEthernet"_s, u"XGigabitEthernet"_s}
                                  << u"XGigabitEthernet"_s << true
                                  << QStringList{u"0/0/1"_s, u"0/0/2"_s, u"0/0/3"_s, u"0/0/4"_s} << u"0/0/1"_s << true;
    // With an empty list the current text is empty too, and QCOMPARE takes null and empty strings
    // as equal.
    QTest::newRow("查看设备温度") << u"查看设备温度"_s << QStringList{} << u""_s << false << QStringList{} << u""_s
                                  << false;
    QTest::newRow("开启SNMP") << u"开启SNMP"_s << QStringList{} << u""_s << false << QStringList{} << u""_s << false;
}

// Reaches the function twice in the same window, from two different states, so a list that should
// be refilled or cleared cannot pass just because the earlier function left it right.
void TestHuawei::choosingAFunction()
{
    QFETCH(QString, function);
    QFETCH(QStringList, types);
    QFETCH(QString, type);
    QFETCH(bool, typeEnabled);
    QFETCH(QStringList, positions);
    QFETCH(QString, position);
    QFETCH(bool, positionEnabled);
    ScriptedDialogs dialogs;
    HuaweiWindow *w = HuaweiWindow::open(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Every function is reached from 查看光口状态 with a typed position, then from one that disables both lists.
    for (const QString &before : {u"查看光口状态"_s, u"开启SNMP"_s}) {
        choose(combo(w, u"功能选择"_s), before);
        // The typed position must not survive the next choice. In the 查看光口状态 row the same function
        // is chosen twice, so even choosing it again has to bring 0/0/1 back.
        if (before == u"查看光口状态"_s)
            typePosition(combo(w, u"接口位置"_s), u"9/9/9"_s);
        choose(combo(w, u"功能选择"_s), function);
        QCOMPARE(items(combo(w, u"接口类型"_s)), types);
        QCOMPARE(combo(w, u"接口类型"_s)->currentText(), type);
        QCOMPARE(combo(w, u"接口类型"_s)->isEnabled(), typeEnabled);
        // 设置交换机IP does not fill the position list: after 查看光口状态 it still has that function's four
        // lines, after 开启SNMP it has none.
        if (function != u"设置交换机IP"_s || before == u"查看光口状态"_s)
            QCOMPARE(items(combo(w, u"接口位置"_s)), positions);
        else
            QCOMPARE(items(combo(w, u"接口位置"_s)), QStringList{}); // as 开启SNMP left it
        // The text is checked apart from the lines, since an editable box can show text its list
        // lacks: 设置交换机IP shows 0/0/1 after 开启SNMP although the list is empty.
        QCOMPARE(combo(w, u"接口位置"_s)->currentText(), position);
        QCOMPARE(combo(w, u"接口位置"_s)->isEnabled(), positionEnabled);
    }
    QCOMPARE(dialogs.texts(), QStringList{});
}

// Each row is one run through the window: the choices, the answers for the address box, and the
// exact clipboard text expected afterwards.
void TestHuawei::commandTable_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("type"); // empty: as the function chose it
    // Null: as the function left it; otherwise chosen from the list where it is there, else typed.
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("answers"); // for the address box; a null text is Cancel
    QTest::addColumn<Clip>("clip");

    // No function chosen gives no command, and the test then expects an emptied clipboard.
    QTest::newRow("no function") << u""_s << u""_s << QString() << QStringList{} << Clip();
    QTest::newRow("流量 所有类型") << u"查看接口流量"_s << u""_s << QString() << QStringList{} << Clip(u"dis int br"_s);
    QTest::newRow("流量 Ethernet") << u"查看接口流量"_s << u"Ethernet"_s << QString() << QStringList{}
                                   << Clip(u"dis int br | include ^Ethernet"_s);
    // The ^ ties the name to the start of a line; without it GigabitEthernet would also match the
    // XGigabitEthernet lines.
    QTest::newRow("流量 GigabitEthernet") << u"查看接口流量"_s << u"GigabitEthernet"_s << QString() << QStringList{}
                                          << Clip(u"dis int br | include ^GigabitEthernet"_s);
    QTest::newRow("流量 XGigabitEthernet") << u"查看接口流量"_s << u"XGigabitEthernet"_s << QString() << QStringList{}
                                           << Clip(u"dis int br | include ^XGigabitEthernet"_s);
    // Without a type there is nothing for a position to belong to, so 0/0/2 does not appear in the
    // command.
    QTest::newRow("配置 所有类型 ignores the position")
        << u"查看接口配置"_s << u""_s << u"0/0/2"_s << QStringList{} << Clip(u"dis cu interface"_s);
    QTest::newRow("配置 Ethernet 0/0/1") << u"查看接口配置"_s << u"Ethernet"_s << QString() << QStringList{}
                                         << Clip(u"dis cu interface Ethernet 0/0/1"_s);
    // 全部 stands for leaving the position out; the word itself never reaches the command.
    QTest::newRow("配置 Ethernet 全部") << u"查看接口配置"_s << u"Ethernet"_s << u"全部"_s << QStringList{}
                                        << Clip(u"dis cu interface Ethernet"_s);
    QTest::newRow("配置 GigabitEthernet typed 1/0/3")
        << u"查看接口配置"_s << u"GigabitEthernet"_s << u"1/0/3"_s << QStringList{}
        << Clip(u"dis cu interface GigabitEthernet 1/0/3"_s);
    QTest::newRow("配置 GigabitEthernet 全部") << u"查看接口配置"_s << u"GigabitEthernet"_s << u"全部"_s
                                               << QStringList{} << Clip(u"dis cu interface GigabitEthernet"_s);
    // Typed text is used as typed, never completed from the list.
    QTest::newRow("配置 GigabitEthernet typed 0/0") << u"查看接口配置"_s << u"GigabitEthernet"_s << u"0/0"_s
                                                    << QStringList{} << Clip(u"dis cu interface GigabitEthernet 0/0"_s);
    QTest::newRow("配置 XGigabitEthernet 0/0/2") << u"查看接口配置"_s << u"XGigabitEthernet"_s << u"0/0/2"_s
                                                 << QStringList{} << Clip(u"dis cu interface XGigabitEthernet 0/0/2"_s);
    QTest::newRow("配置 XGigabitEthernet 全部") << u"查看接口配置"_s << u"XGigabitEthernet"_s << u"全部"_s
                                                << QStringList{} << Clip(u"dis cu interface XGigabitEthernet"_s);
    // The answer goes into the third line unchanged, mask included, and that line too ends with CR
    // LF.
    QTest::newRow("IP as typed") << u"设置交换机IP"_s << u""_s << QString() << QStringList{u"10.1.1.2 255.255.0.0"_s}
                                 << Clip(u"sys"_s + Crlf + u"interface Vlanif1"_s + Crlf +
                                         u"ip address 10.1.1.2 255.255.0.0"_s + Crlf);
    QTest::newRow("IP not checked") << u"设置交换机IP"_s << u""_s << QString() << QStringList{u"abc"_s}
                                    << Clip(u"sys\r\ninterface Vlanif1\r\nip address abc\r\n"_s);
    // Cancel still makes all three lines. The address is empty, and the blank after "address"
    // stays.
    QTest::newRow("IP box cancelled") << u"设置交换机IP"_s << u""_s << QString() << QStringList{QString()}
                                      << Clip(u"sys\r\ninterface Vlanif1\r\nip address \r\n"_s);
    // Type and position stand together here, as in XGigabitEthernet0/0/1, while the 查看接口配置 command
    // puts a blank between them.
    QTest::newRow("光口 XGigabitEthernet 0/0/1")
        << u"查看光口状态"_s << u""_s << QString() << QStringList{}
        << Clip(u"display transceiver interface XGigabitEthernet0/0/1 verbose"_s);
    QTest::newRow("光口 Ethernet 0/0/4") << u"查看光口状态"_s << u"Ethernet"_s << u"0/0/4"_s << QStringList{}
                                         << Clip(u"display transceiver interface Ethernet0/0/4 verbose"_s);
    QTest::newRow("温度") << u"查看设备温度"_s << u""_s << QString() << QStringList{}
                          << Clip(u"display environment\r\ndisplay temperature all\r\n"_s);
    // The community comes from the build settings, so this row holds for whatever value the
    // program was built with.
    QTest::newRow("SNMP") << u"开启SNMP"_s << u""_s << QString() << QStringList{}
                          << Clip(u"snmp-agent\r\n"
                                  u"snmp-agent mib-view included view interfaces\r\n"
                                  u"snmp-agent community complexity-check disable\r\n"
                                  u"snmp-agent community read cipher "_s +
                                  QString::fromUtf16(BuildSettings::SnmpCommunity) +
                                  u" mib-view view\r\n"
                                  u"snmp-agent sys-info version all\r\n"
                                  u"snmp-agent trap enable\r\n"_s);
}

void TestHuawei::commandTable()
{
    QFETCH(QString, function);
    QFETCH(QString, type);
    QFETCH(QString, position);
    QFETCH(QStringList, answers);
    QFETCH(Clip, clip);
    ScriptedDialogs dialogs;
    // Queued before the button is clicked, because the address box asks for its answer during that
    // click.
    dialogs.inputAnswers = answers;
    HuaweiWindow *w = HuaweiWindow::open(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The function has to come first: choosing it refills the type and position lists and would
    // undo choices made earlier.
    if (!function.isEmpty())
        choose(combo(w, u"功能选择"_s), function);
    if (!type.isEmpty())
        choose(combo(w, u"接口类型"_s), type);
    if (!position.isNull()) {
        // Looks for the whole text: 0/0/2 is in the list for 查看接口配置 and gets clicked, 1/0/3 and
        // 0/0 are not and get typed.
        if (combo(w, u"接口位置"_s)->findText(position) >= 0)
            choose(combo(w, u"接口位置"_s), position);
        else
            typePosition(combo(w, u"接口位置"_s), position);
    }
    // A known text beforehand tells a clipboard that was emptied from one that was left alone.
    QGuiApplication::clipboard()->setText(u"an older text"_s);

    QTest::mouseClick(w->findChild<QPushButton *>(u"生成命令"_s), Qt::LeftButton);
    // No value in clip becomes an empty string here, so the older text has to be gone.
    QCOMPARE(QGuiApplication::clipboard()->text(), clip.value_or(QString()));
    // Only the 设置交换机IP rows have answers; for the others a box of either kind is a failure.
    if (answers.isEmpty()) {
        QCOMPARE(dialogs.texts(), QStringList{});
    } else {
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, ScriptedDialogs::Kind::Input);
        QCOMPARE(dialogs.shown[0].text, AddressPrompt);
        QCOMPARE(dialogs.shown[0].title, u"输入框"_s);
        // The address the input box offers to begin with.
        QCOMPARE(dialogs.inputDefaults, QStringList{u"172.10.0.1 255.255.255.0"_s});
    }
}

// Choices that no command fits: 查看接口 is only the beginning of two function names, and ethernet
// differs from the listed type in case alone.
void TestHuawei::unmatchedChoicesMakeNothing_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("type");
    QTest::newRow("no function") << u""_s << u"所有类型"_s;
    QTest::newRow("unknown function") << u"查看接口"_s << u"所有类型"_s;
    QTest::newRow("traffic, no type") << u"查看接口流量"_s << u""_s;
    QTest::newRow("configuration, no type") << u"查看接口配置"_s << u""_s;
    QTest::newRow("configuration, type in other case") << u"查看接口配置"_s << u"ethernet"_s;
}

// Asks HuaweiCommands directly, as the window's lists do not offer these texts. No value is
// expected, which is not the same as an empty command.
void TestHuawei::unmatchedChoicesMakeNothing()
{
    QFETCH(QString, function);
    QFETCH(QString, type);
    QCOMPARE(HuaweiCommands::command(function, type, u"0/0/1"_s, u""_s, u"vuqlex"_s), std::nullopt);
}

// Coming back from another window of the program starts the choice over, while coming back from a
// dialog keeps it.
void TestHuawei::activationResetsTheChoice()
{
    ScriptedDialogs dialogs;
    QWidget mainWindow; // another window of the program
    mainWindow.setWindowTitle(u"Kestrova"_s);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    HuaweiWindow *w = HuaweiWindow::open(dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    activate(w);
    choose(combo(w, u"功能选择"_s), u"查看光口状态"_s);
    choose(combo(w, u"接口类型"_s), u"GigabitEthernet"_s);

    // A message or input box over the window is no other window of the program: the choice stays.
    QDialog box;
    // The box has no parent, so the choice must stay without anything linking the box to this
    // window.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    activate(&box);
    box.close();
    activate(w);
    QCOMPARE(combo(w, u"功能选择"_s)->currentText(), u"查看光口状态"_s);
    QCOMPARE(combo(w, u"接口类型"_s)->currentText(), u"GigabitEthernet"_s);

    // This round trip differs from the one above only in the kind of window visited, yet lists,
    // selections and position must all be as at the start.
    activate(&mainWindow);
    activate(w);
    QCOMPARE(combo(w, u"功能选择"_s)->currentIndex(), -1);
    QCOMPARE(items(combo(w, u"功能选择"_s)), HuaweiCommands::functions());
    QCOMPARE(items(combo(w, u"接口类型"_s)), AllTypes);
    QCOMPARE(combo(w, u"接口类型"_s)->currentIndex(), -1);
    QCOMPARE(items(combo(w, u"接口位置"_s)), StartPositions);
    QCOMPARE(combo(w, u"接口位置"_s)->currentText(), u"0/0/1"_s);
    // The reset must reach the command as well: with no function chosen, the button empties the
    // clipboard instead of repeating the earlier command.
    QGuiApplication::clipboard()->setText(u"an older text"_s);
    QTest::mouseClick(w->findChild<QPushButton *>(u"生成命令"_s), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    // Opening it again from the toolbox shows the same window, started over.
    choose(combo(w, u"功能选择"_s), u"开启SNMP"_s);
    activate(&mainWindow);
    // The same pointer shows that no second window was made. open() has to bring the window to the
    // front itself, as activate() is not called on it here.
    QCOMPARE(HuaweiWindow::open(dialogs), w);
    QTRY_COMPARE(QGuiApplication::focusWindow(), w->windowHandle());
    QCOMPARE(combo(w, u"功能选择"_s)->currentIndex(), -1);
    QCOMPARE(dialogs.texts(), QStringList{});
}

// The button column is the object name used to find the button, and caption is what the user
// reads; they differ for 待定1, which shows 待定.
void TestHuawei::toolboxButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("opens"); // empty: nothing
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("华为交换机") << u"华为交换机"_s << u"华为交换机"_s << u"华为交换机类型"_s << QStringList{};
    QTest::newRow("待定") << u"待定1"_s << u"待定"_s << u""_s << QStringList{};
    // The vault is made anew for each row, so the notepad finds no table of its own and reports
    // its first use.
    QTest::newRow("记事本") << u"记事本"_s << u"记事本"_s << u"记事本窗口"_s
                            << QStringList{u"这是第一次使用，正在初始化数据库。"_s};
}

// A button that opens a tool also closes the toolbox; one that opens nothing leaves it on screen.
void TestHuawei::toolboxButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, opens);
    QFETCH(QStringList, messages);
    // Locals go in reverse order, so the session ends before the directory with its vault file is
    // removed.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, u"Adm1n#2024pass"_s, {});
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), u"Adm1n#2024pass"_s, SecurityLevel::Level3));
    ScriptedDialogs dialogs;

    // A QPointer turns null when the window is deleted, which lets the checks below tell a deleted
    // toolbox from a hidden one.
    QPointer<ToolboxWindow> toolbox = ToolboxWindow::open(session.store(), dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(toolbox));
    QCOMPARE(toolbox->objectName(), u"运维小助手"_s);
    QCOMPARE(toolbox->windowTitle(), u"运维小助手"_s);
    auto *b = toolbox->findChild<QPushButton *>(button);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QTest::mouseClick(b, Qt::LeftButton);
    // Carries out the toolbox's pending deletion; before it the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(dialogs.texts(), messages);
    if (opens.isEmpty()) {
        QVERIFY(toolbox && toolbox->isVisible());
        QVERIFY(!shownWindow(u"华为交换机类型"_s));
        QVERIFY(!shownWindow(u"记事本窗口"_s));
    } else {
        QVERIFY(toolbox.isNull());
        QVERIFY(shownWindow(opens));
    }
    closeAll(); // before the session they hold goes
}

void TestHuawei::toolboxIsOneWindow()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, u"Adm1n#2024pass"_s, {});
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), u"Adm1n#2024pass"_s, SecurityLevel::Level3));
    ScriptedDialogs dialogs;
    QPointer<ToolboxWindow> toolbox = ToolboxWindow::open(session.store(), dialogs);
    // Opening the toolbox while it is open gives back the existing window.
    QCOMPARE(ToolboxWindow::open(session.store(), dialogs), toolbox.data());

    // The notepad opened twice is the one window, loaded once.
    QTest::mouseClick(toolbox->findChild<QPushButton *>(u"记事本"_s), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(toolbox.isNull());
    QPointer<QWidget> notepad = shownWindow(u"记事本窗口"_s);
    QVERIFY(notepad);
    // The first toolbox was deleted by its own button, so this is a new one, while the notepad
    // from before is still open.
    toolbox = ToolboxWindow::open(session.store(), dialogs);
    QTest::mouseClick(toolbox->findChild<QPushButton *>(u"记事本"_s), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shownWindow(u"记事本窗口"_s), notepad.data());
    // The one first-use message comes from the first click; the second adds no box.
    QCOMPARE(dialogs.texts(), QStringList{u"这是第一次使用，正在初始化数据库。"_s});
    // The windows work on the local session's store, and cleanup() would run only after that
    // session is gone.
    closeAll();
}

// Makes the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestHuawei)
#include "tst_huawei.moc"

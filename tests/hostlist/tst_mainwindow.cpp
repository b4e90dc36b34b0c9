/*
 * Drives the main window of a host list, its tray icon and its lock by simulated clicks and key
 * presses, then checks what the user would see. Most tests open a window over a prepared vault
 * through the harness; a click, search or group choice merely asks for a reload, and the next tick
 * of the refresh timer reads the vault into the list model, so a test must tick before it looks at
 * the list. Resets of that model serve as the measure of whether a load took place. Some tray
 * tests build a tray icon over a plain widget instead, with callbacks in place of the desktop.
 */
#include "BuildSettings.h"
#include "core/hosts/Entries.h"
#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "core/vault/VaultDatabase.h"
#include "gui/hosts/EditorWindow.h"
#include "gui/hosts/MainWindow.h"
#include "gui/hosts/TrayIcon.h"
#include "gui/tools/NotepadWindow.h"
#include "gui/widgets/IdleWatch.h"
#include "gui/widgets/SecretClipboard.h"
#include "support/EnglishTranslation.h"
#include "support/FixedMachineKey.h"
#include "support/MainWindowHarness.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

using namespace MainWindowHarness;

namespace {

// Green is the face of a button whose function is switched on; Grey is the text colour of rows
// that lie in the recycle bin.
const QColor Green(0, 192, 0);
const QColor Grey(198, 198, 198);
// The order matters to the keyboard tests: index 0 shows all groups, so two presses of Down from
// there land on 机房 at index 2.
const QStringList OfficeGroups = {u"查看全部组"_s, u"无"_s, u"机房"_s, u"仓库"_s, u"分部"_s};
// Table order, not sorted: Edge-Switch stands before edge-router here and after it once the list
// is sorted by name.
const QStringList OfficeListed = {u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s, u"Spare"_s};
// The whole caption is compared, reading time included, so a load that reported a full second
// would fail. The third figure, 4, is the number of names in OfficeListed.
const QString OfficeCounts = u"正常共5条信息,回收站共2条信息,显示共4条,读取耗时:0秒"_s;

// Gives the row tag for a security level. The index is not range-checked: callers must stay within
// 0 to 3, as the loops that build the test rows do.
const char *levelName(int level)
{
    static const char *const names[] = {"level 0", "level 1", "level 2", "level 3"};
    return names[level];
}

// Sorts as a user would, by a click in the middle of the header section with this caption. The
// section is found by its text, so tests don't depend on column numbers.
void clickHeader(QTableView *list, const QString &text)
{
    QHeaderView *header = list->horizontalHeader();
    for (int s = 0; s < header->count(); ++s) {
        if (list->model()->headerData(s, Qt::Horizontal).toString() == text) {
            // Mouse events for a header go to its viewport, and sectionViewportPosition() already
            // allows for horizontal scrolling. A section at 100 that is 80 wide is clicked at x =
            // 140, well away from the edges where a drag would resize it.
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(s) + header->sectionSize(s) / 2, header->height() / 2));
            return;
        }
    }
    // QFAIL marks the test as failed but leaves this helper alone, not the calling test, which
    // goes on with the list unsorted.
    QFAIL(qPrintable(u"no column "_s + text));
}

// True if the first cell of the row lies wholly inside the viewport; a row cut off at the top or
// bottom edge counts as not visible. The row is 0-based.
bool rowFullyVisible(QTableView *list, int row)
{
    return list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row and picks up the columns by QFETCH. Windows
// are opened inside the tests, so no test builds on the list or selection another one left behind.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void listHeadersGroupBoxAndTimer();
    void programIconIsDrawn_data();
    void programIconIsDrawn();
    void firstTickLoads_data();
    void firstTickLoads();
    void rowColours_data();
    void rowColours();
    void recycleBinSwitch();
    void searchPrompt();
    void groupChoice();
    void manyRequestsGiveOneLoad();
    void idleTickLeavesVaultAlone();
    void reloadsWhatAnotherProgramWrote();
    void headerSort_data();
    void headerSort();
    void selectionFollowsTheEntry_data();
    void selectionFollowsTheEntry();
    void knockPasswordAndF1_data();
    void knockPasswordAndF1();
    void closeEndsProgram();
    void worksWithoutTray();
    void trayMenuOnlyWhileTheWindowIsBehind();
    void trayRestoresAndMinimisesToIt_data();
    void trayRestoresAndMinimisesToIt();
    void trayHideAndExit();
    void manualExplainsEveryButtonAndMenu_data();
    void manualExplainsEveryButtonAndMenu();
    void trayThatStartsLaterGetsTheIcon();
    void lockAndUnlock_data();
    void lockAndUnlock();
    void lockWaitsForAnOpenDialog();
    void lockClosesAMenuForGood();
};

// The first column is the object name by which the control is looked up, the second the caption it
// must show. The two differ for some controls, as with 暗门连接, whose button reads 喵.
void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The expected title is put together from the build's own version, so a new version number
    // needs no change here.
    QTest::newRow("大标题") << u"大标题"_s << u"Kestrova"_s + QString::fromUtf16(BuildSettings::Version);
    QTest::newRow("回收站") << u"回收站"_s << u"回收站"_s;
    QTest::newRow("小助手") << u"小助手"_s << u"小助手"_s;
    QTest::newRow("YKey") << u"YKey"_s << u"YKey"_s;
    QTest::newRow("暗门连接") << u"暗门连接"_s << u"喵"_s;
    QTest::newRow("信任") << u"信任"_s << u"信任"_s;
    QTest::newRow("过滤") << u"过滤"_s << u"过滤器"_s;
    QTest::newRow("修改密码") << u"修改密码"_s << u"修改密码"_s;
    QTest::newRow("编辑列表") << u"编辑列表"_s << u"编辑列表"_s;
    QTest::newRow("锁定") << u"锁定"_s << u"锁定"_s;
    QTest::newRow("计数标题 before the first tick") << u"计数标题"_s << u"总共条数"_s;
    QTest::newRow("用户组标题") << u"用户组标题"_s << u"用户组:"_s;
}

// Looks a control up by object name and compares its caption. No tick is run, so captions are
// those of a freshly opened window.
void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto h = openWindow();
    QVERIFY(h);
    QWidget *w = h->window->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(u"no control "_s + name));
    // QWidget has no text(), so the control is cast to the two kinds expected here; a control of
    // another kind fails the test rather than passing unchecked.
    if (auto *b = qobject_cast<QPushButton *>(w))
        QCOMPARE(b->text(), text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        QCOMPARE(l->text(), text);
    else
        QFAIL("neither a button nor a label");
    // isVisible() is also false if a parent is hidden, so this covers the containers around the
    // control too.
    QVERIFY(w->isVisible());
}

// Checks the fixed parts of the window that later tests lean on: column order, selection mode, the
// empty state before a load and the timer's interval.
void TestMainWindow::listHeadersGroupBoxAndTimer()
{
    auto h = openWindow();
    QVERIFY(h);
    QCOMPARE(h->window->objectName(), u"Kestrova主界面"_s);
    QCOMPARE(h->window->windowTitle(), u"Kestrova"_s);
    // Anchored at both ends: the title must be the name and two numbers joined by one dot, so
    // Kestrova1.20 matches and Kestrova1.2.3 does not.
    QVERIFY(QRegularExpression(u"^Kestrova\\d+\\.\\d+$"_s).match(h->label(u"大标题"_s)->text()).hasMatch());
    QCOMPARE(h->button(u"回收站"_s)->toolTip(), u"显示包含回收站的内容"_s);
    QVERIFY(!h->label(u"版权说明"_s)->text().isEmpty());

    QTableView *list = h->list();
    QVERIFY(list);
    QStringList headers;
    for (int c = 0; c < h->model()->columnCount(); ++c)
        headers << h->model()->headerData(c, Qt::Horizontal).toString();
    // Other tests address cells by these positions: column 0 is the name, 1 the address and 6 the
    // group.
    QCOMPARE(headers, (QStringList{u"名称"_s, u"IP地址"_s, u"用户电话"_s, u"QQ"_s, u"备注"_s, u"类型"_s, u"用户组"_s}));
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Until the first tick the list and the group box are empty.
    QCOMPARE(h->model()->rowCount(), 0);
    QVERIFY(h->groups());
    QVERIFY(!h->groups()->isEditable());
    QCOMPARE(h->groups()->count(), 0);
    // The buddy link is what lets a label pass keyboard focus to the box it describes.
    QCOMPARE(h->label(u"用户组标题"_s)->buddy(), h->groups());

    // In milliseconds: a request for a reload is served within about half a second while the timer
    // runs.
    QCOMPARE(h->refreshTimer()->interval(), 500);
}

void TestMainWindow::programIconIsDrawn_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("256") << 256;
}

// The window's icon (the tray's too) is the installed SVG, drawn at each size: a green square to near the edges.
void TestMainWindow::programIconIsDrawn()
{
    QFETCH(int, size);
    auto h = openWindow();
    QVERIFY(h);
    // The conversion gives the image one known pixel format with an alpha channel, whatever format
    // the icon engine drew in.
    const QImage image = h->window->windowIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    // QIcon may hand back a pixmap smaller than the one asked for, so an equal size shows that the
    // icon can really be drawn this large.
    QCOMPARE(image.size(), QSize(size, size));
    int opaque = 0;
    // Counts fully opaque pixels; the comparison adds 1 or 0. At size 16 more than 128 of the 256
    // pixels must be opaque, which an empty or barely drawn icon would miss.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    QVERIFY2(opaque > size * size / 2, qPrintable(QString::number(opaque)));
    // A point at mid height, a tenth of the width in from the left: x is 1, 3 and 25 for the sizes
    // 16, 32 and 256.
    const QColor edge = image.pixelColor(size / 10, size / 2);
    // Green need only be more than twice red and twice blue, so the exact shade may change without
    // breaking the test.
    QVERIFY2(edge.green() > 2 * edge.red() && edge.green() > 2 * edge.blue(), qPrintable(edge.name()));
}

// The same vault contents must show alike at the four security levels, hence one row for each.
void TestMainWindow::firstTickLoads_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level <= 3; ++level)
        QTest::newRow(levelName(level)) << level;
}

// The running timer loads the list once, at every level, with every group chosen.
void TestMainWindow::firstTickLoads()
{
    QFETCH(int, level);
    Options o;
    o.level = SecurityLevel(level);
    // The harness leaves the timer running here, so the load below comes from a real timeout and
    // not from a call to tick().
    o.manualTicks = false;
    auto h = openWindow(o);
    QVERIFY(h);
    QVERIFY(h->refreshTimer()->isActive());
    // Runs the event loop until the caption is right or the wait times out; the checks after it
    // rely on the load being finished by then.
    QTRY_COMPARE(h->counts()->text(), OfficeCounts);
    QCOMPARE(h->names(), OfficeListed);
    QCOMPARE(h->groupItems(), OfficeGroups);
    QCOMPARE(h->groups()->currentText(), u"查看全部组"_s);
    // The load has to clear the request, or the next tick would read the vault again.
    QVERIFY(!h->window->reloadRequested());

    // Found by name, since a fixed row number would tie the test to the order of the list.
    const int core = h->rowOf(u"core-router"_s);
    QStringList shown;
    for (int c = 0; c < 7; ++c)
        shown << h->cell(core, c);
    QCOMPARE(shown, (QStringList{u"core-router"_s, u"10.0.0.1:8291"_s, u"13800000000"_s, u"123456"_s, u"机房A主路由"_s,
                                 u"winbox"_s, u"无"_s}));
    // The name column is aligned left, the address column centred.
    QCOMPARE(h->model()->data(h->model()->index(core, 0), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(h->model()->data(h->model()->index(core, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void TestMainWindow::rowColours_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level <= 3; ++level)
        QTest::newRow(levelName(level)) << level;
}

// Star colours and tool tips per row, and the grey of the bin over a star, with the bin shown.
void TestMainWindow::rowColours()
{
    QFETCH(int, level);
    // One entry as stored and the look expected of its row. Star code and bin flag are text, which
    // lets the table hold codes that are not numbers.
    struct Case
    {
        QString name, star, starTime, recycled;
        QColor colour; // invalid: the default
        QString toolTip;
    };
    // Codes 1 to 5 give a colour and a tool tip with the time. Codes 0, empty, x and 7 give
    // neither, even where a time is stored. In the bin grey replaces the star's colour, but the
    // star's tool tip stays.
    const QList<Case> cases = {
        {u"red"_s, u"1"_s, u"2026-01-01 01:00:00"_s, u"0"_s, QColor(255, 0, 0), u"星标添加时间:2026-01-01 01:00:00"_s},
        {u"green"_s, u"2"_s, u"2026-01-02 02:00:00"_s, u"0"_s, QColor(0, 128, 0),
         u"星标添加时间:2026-01-02 02:00:00"_s},
        {u"blue"_s, u"3"_s, u"2026-01-03 03:00:00"_s, u"0"_s, QColor(0, 0, 255), u"星标添加时间:2026-01-03 03:00:00"_s},
        {u"purple"_s, u"4"_s, u"2026-01-04 04:00:00"_s, u"0"_s, QColor(192, 0, 192),
         u"星标添加时间:2026-01-04 04:00:00"_s},
        {u"orange"_s, u"5"_s, u"2026-01-05 05:00:00"_s, u"0"_s, QColor(255, 128, 0),
         u"星标添加时间:2026-01-05 05:00:00"_s},
        {u"code 0"_s, u"0"_s, u"2026-01-06 06:00:00"_s, u"0"_s, QColor(), QString()},
        {u"code empty"_s, u""_s, u""_s, u"0"_s, QColor(), QString()},
        {u"code x"_s, u"x"_s, u"2026-01-07 07:00:00"_s, u"0"_s, QColor(), QString()},
        {u"code 7"_s, u"7"_s, u"2026-01-08 08:00:00"_s, u"0"_s, QColor(), QString()},
        {u"red in the bin"_s, u"1"_s, u"2026-01-09 09:00:00"_s, u"1"_s, Grey, u"星标添加时间:2026-01-09 09:00:00"_s},
        {u"plain in the bin"_s, u""_s, u""_s, u"1"_s, Grey, QString()},
    };
    QList<EntryRow> entries;
    for (const Case &c : cases)
        entries << EntryBuilder(c.name, u"10.2.2.2"_s).star(c.star, c.starTime).recycled(c.recycled);
    Options o;
    o.level = SecurityLevel(level);
    o.entries = entries;
    auto h = openWindow(o);
    QVERIFY(h);
    // The bin has to be switched on before the tick; otherwise the last two cases would not be
    // loaded and the row count below would be wrong.
    QTest::mouseClick(h->button(u"回收站"_s), Qt::LeftButton);
    h->tick();
    QCOMPARE(h->model()->rowCount(), int(cases.size()));
    for (const Case &c : cases) {
        const int row = h->rowOf(c.name);
        QVERIFY2(row >= 0, qPrintable(c.name));
        // The colour applies to the whole row, so the seven columns are all checked.
        for (int column = 0; column < 7; ++column) {
            const QVariant fg = h->model()->data(h->model()->index(row, column), Qt::ForegroundRole);
            // A model that returns no value for the role yields an invalid QColor here, which
            // equals the QColor() of the cases without a colour of their own.
            QVERIFY2(fg.value<QColor>() == c.colour,
                     qPrintable(u"%1, column %2: %3"_s.arg(c.name).arg(column).arg(fg.value<QColor>().name())));
        }
        // The first and the last column stand for the row's tool tip.
        QCOMPARE(h->cell(row, 0, Qt::ToolTipRole), c.toolTip);
        QCOMPARE(h->cell(row, 6, Qt::ToolTipRole), c.toolTip);
    }
}

// Switches the bin on and off again and checks that button, list and counts return to where they
// began.
void TestMainWindow::recycleBinSwitch()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QPushButton *bin = h->button(u"回收站"_s);
    const QColor face = bin->palette().color(QPalette::Button);
    // Guards the comparisons below: if the normal face were green already, they could not tell on
    // from off.
    QVERIFY(face != Green);

    QTest::mouseClick(bin, Qt::LeftButton);
    QCOMPARE(bin->palette().color(QPalette::Button), Green);
    QCOMPARE(bin->toolTip(), u"显示不包含回收站的内容"_s);
    QCOMPARE(h->names(), OfficeListed); // nothing changes before the tick
    h->tick();
    // The bin entry takes its place in table order, third, rather than being added at the end.
    QCOMPARE(h->names(),
             (QStringList{u"core-router"_s, u"Edge-Switch"_s, u"北京防火墙"_s, u"edge-router"_s, u"Spare"_s}));
    QCOMPARE(h->model()->data(h->model()->index(h->rowOf(u"北京防火墙"_s), 3), Qt::ForegroundRole).value<QColor>(),
             Grey);
    // Only the shown figure moves, from 4 to 5; the totals for normal and bin entries don't depend
    // on the switch.
    QCOMPARE(h->counts()->text(), u"正常共5条信息,回收站共2条信息,显示共5条,读取耗时:0秒"_s);

    QTest::mouseClick(bin, Qt::LeftButton);
    QCOMPARE(bin->palette().color(QPalette::Button), face);
    QCOMPARE(bin->toolTip(), u"显示包含回收站的内容"_s);
    h->tick();
    QCOMPARE(h->names(), OfficeListed);
    QCOMPARE(h->counts()->text(), OfficeCounts);
}

// Follows a search through its three cases: a new text, the same text again, and an empty answer
// that ends it.
void TestMainWindow::searchPrompt()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QPushButton *filter = h->button(u"过滤"_s);
    const QColor face = filter->palette().color(QPalette::Button);
    // A load resets the model, so a tick that adds no reset here has loaded nothing.
    QSignalSpy resets(h->model(), &QAbstractItemModel::modelReset);

    // The answer must be queued before the click, because the scripted dialog replies during the
    // click itself.
    h->dialogs.inputAnswers << u"10.0.0"_s;
    QTest::mouseClick(filter, Qt::LeftButton);
    QCOMPARE(h->dialogs.shown.size(), 1);
    QCOMPARE(h->dialogs.shown[0].kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(h->dialogs.shown[0].text, u"输入搜索内容"_s);
    QCOMPARE(h->dialogs.shown[0].title, u"输入框"_s);
    // The prompt opened with an empty default, as no search was active yet.
    QCOMPARE(h->dialogs.inputDefaults, QStringList{QString()});
    QCOMPARE(filter->palette().color(QPalette::Button), Green);
    // The button is green at once, but the list waits for the tick.
    QCOMPARE(h->names(), OfficeListed);
    h->tick();
    QCOMPARE(h->names(), (QStringList{u"core-router"_s, u"edge-router"_s}));
    // A search narrows just the shown figure, here to 2; the totals stay at 5 and 2. Choosing a
    // group, in contrast, changes the totals as well.
    QCOMPARE(h->counts()->text(), u"正常共5条信息,回收站共2条信息,显示共2条,读取耗时:0秒"_s);

    // The same text again asks for nothing.
    h->dialogs.inputAnswers << u"10.0.0"_s;
    QTest::mouseClick(filter, Qt::LeftButton);
    // Cleared after the click, so that just what the tick does is counted.
    resets.clear();
    h->tick();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(filter->palette().color(QPalette::Button), Green);

    // Cancel gives an empty answer: the search is over.
    h->dialogs.inputAnswers << QString();
    QTest::mouseClick(filter, Qt::LeftButton);
    QCOMPARE(filter->palette().color(QPalette::Button), face);
    h->tick();
    QCOMPARE(h->names(), OfficeListed);
    QCOMPARE(h->counts()->text(), OfficeCounts);
    // Three clicks, three prompts: no message box came up in between.
    QCOMPARE(h->dialogs.shown.size(), 3);
}

// The user steps through the group box with the keyboard; each step is a choice.
void TestMainWindow::groupChoice()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QComboBox *box = h->groups();
    QCOMPARE(box->currentIndex(), 0);
    // Both steps come before any tick. The box goes from index 0 over 无 to 机房, and the tick then
    // loads for the last choice.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), u"机房"_s);
    QCOMPARE(h->names(), OfficeListed);

    QSignalSpy resets(h->model(), &QAbstractItemModel::modelReset);
    h->tick();
    QCOMPARE(h->names(), (QStringList{u"Edge-Switch"_s, u"edge-router"_s}));
    // The totals now cover the chosen group alone: 3 and 0 instead of 5 and 2.
    QCOMPARE(h->counts()->text(), u"正常共3条信息,回收站共0条信息,显示共2条,读取耗时:0秒"_s);
    // The box was refilled and shows the choice again, and refilling it asked for no second load.
    QCOMPARE(h->groupItems(), OfficeGroups);
    QCOMPARE(box->currentText(), u"机房"_s);
    QVERIFY(!h->window->reloadRequested());
    // One load may reset the model more than once, so the count after the first load is kept and
    // compared rather than assumed to be 1.
    const qsizetype oneLoad = resets.size();
    h->tick();
    QCOMPARE(resets.size(), oneLoad);

    QTest::keyClick(box, Qt::Key_Down);
    h->tick();
    QCOMPARE(box->currentText(), u"仓库"_s);
    // The group has one entry and it lies in the bin, so with the bin switched off the list is
    // empty although the group exists.
    QCOMPARE(h->names(), QStringList());
    QCOMPARE(h->counts()->text(), u"正常共0条信息,回收站共1条信息,显示共0条,读取耗时:0秒"_s);

    // Home jumps to the first item, the one that shows all groups, and so undoes the choice.
    QTest::keyClick(box, Qt::Key_Home);
    h->tick();
    QCOMPARE(box->currentText(), u"查看全部组"_s);
    QCOMPARE(h->names(), OfficeListed);
}

// Whatever asks for a reload before a tick, the running timer loads once.
void TestMainWindow::manyRequestsGiveOneLoad()
{
    Options o;
    o.manualTicks = false;
    auto h = openWindow(o);
    QVERIFY(h);
    QSignalSpy resets(h->model(), &QAbstractItemModel::modelReset);
    // Waits for the timer's own first load, whose resets then become the yardstick for one load.
    QTRY_COMPARE(h->counts()->text(), OfficeCounts);
    // Two more ticks, called rather than waited for (the timer calls nothing else), load nothing more.
    h->tick();
    h->tick();
    const qsizetype oneLoad = resets.size();
    // Without this check the comparison at the end could hold trivially with zero on both sides.
    QVERIFY(oneLoad > 0);

    // Every request made while no tick can run.
    h->refreshTimer()->stop();
    resets.clear();
    QTest::mouseClick(h->button(u"回收站"_s), Qt::LeftButton);
    h->dialogs.inputAnswers << u"10."_s;
    QTest::mouseClick(h->button(u"过滤"_s), Qt::LeftButton);
    // One step down from the first item chooses 无, so the load that follows has to combine bin
    // switch, search text and group.
    QTest::keyClick(h->groups(), Qt::Key_Down);
    h->window->requestReload();
    QCOMPARE(resets.size(), 0);
    h->refreshTimer()->start();

    QTRY_COMPARE(h->counts()->text(), u"正常共2条信息,回收站共0条信息,显示共2条,读取耗时:0秒"_s);
    h->tick();
    h->tick();
    // Four requests, one load: the resets since clear() equal those of the first load. A load per
    // request would give a multiple of it.
    QCOMPARE(resets.size(), oneLoad);
    QCOMPARE(h->names(), (QStringList{u"core-router"_s, u"Spare"_s}));
}

// A tick without a request must not read the list again, and a write made on the program's own
// connection counts as no request.
void TestMainWindow::idleTickLeavesVaultAlone()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    // Written without telling the window, so a list that still lacks the entry shows that the
    // ticks left it alone.
    h->insertBehindItsBack(EntryBuilder(u"late-comer"_s, u"10.3.3.3"_s));
    QSignalSpy resets(h->model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 3; ++i)
        h->tick();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(h->names(), OfficeListed);
    QCOMPARE(h->counts()->text(), OfficeCounts);

    // The running timer's next tick does load once asked.
    h->refreshTimer()->start();
    h->window->requestReload(); // as any window does after a change
    QTRY_VERIFY(h->names().contains(u"late-comer"_s));
    QCOMPARE(h->counts()->text(), u"正常共6条信息,回收站共2条信息,显示共5条,读取耗时:0秒"_s);
}

// Tells two kinds of write apart: one made over another connection is noticed by the next tick,
// one made over the program's own waits until somebody asks.
void TestMainWindow::reloadsWhatAnotherProgramWrote()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QSignalSpy resets(h->model(), &QAbstractItemModel::modelReset);
    clickRow(h->list(), h->rowOf(u"edge-router"_s));

    // Another program (the command line) adds an entry: the next tick shows it, with the selection kept.
    {
        // A second connection to the same database file plays the other program. The entry is
        // encrypted with this session's keys, as the window could not show it otherwise.
        auto other = VaultDatabase::open(h->dir.dbPath(), TestVault::dbPassword());
        other->insertEntry(TestVault::encrypt(h->session.keys, EntryBuilder(u"from-cli"_s, u"10.5.5.5"_s)));
    }
    h->tick();
    const qsizetype loaded = resets.size();
    QVERIFY(loaded > 0);
    // The new entry comes last because no header has been clicked and table order applies.
    QCOMPARE(h->names(), OfficeListed + QStringList{u"from-cli"_s});
    QCOMPARE(h->cell(h->list()->currentIndex().row(), 0), u"edge-router"_s);
    // Once shown, the change is not loaded again, nor is a reload of our own a change.
    for (int i = 0; i < 3; ++i)
        h->tick();
    QCOMPARE(resets.size(), loaded);

    // A write of this program's own is shown when it asks, or at F5.
    h->insertBehindItsBack(EntryBuilder(u"own-write"_s, u"10.6.6.6"_s));
    h->tick();
    QCOMPARE(resets.size(), loaded);
    // Key shortcuts reach only an active window, so F5 is sent after activation is confirmed.
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    QTest::keyClick(h->list(), Qt::Key_F5);
    // No tick in between: F5 loads at once instead of leaving a request for the timer.
    QVERIFY(resets.size() > loaded);
    QVERIFY(h->names().contains(u"own-write"_s));
}

// Each row gives the headers clicked in turn, the order expected at once, and the order after a
// further entry has been loaded.
void TestMainWindow::headerSort_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("afterInsert"); // once Alpha (10.0.0.15) is in the vault

    // Letter case is ignored: edge-router precedes Edge-Switch because r comes before s, while
    // comparing raw character codes would put the capital E first.
    const QStringList byName = {u"core-router"_s, u"edge-router"_s, u"Edge-Switch"_s, u"Spare"_s};
    const QStringList byNameWithAlpha = QStringList{u"Alpha"_s} + byName;
    const QStringList byIp = {u"core-router"_s, u"edge-router"_s, u"Spare"_s, u"Edge-Switch"_s};
    const QStringList byIpWithAlpha = QStringList{u"Alpha"_s} + byIp;
    QTest::newRow("IP地址") << QStringList{u"IP地址"_s} << byIp << byIpWithAlpha;
    // A second click on the same header does not reverse the order, unlike the usual behaviour of
    // a sortable table.
    QTest::newRow("IP地址 twice stays ascending") << QStringList{u"IP地址"_s, u"IP地址"_s} << byIp << byIpWithAlpha;
    // A click on 用户组 does not sort by group: it leaves an earlier sort as it is and, with none
    // before it, sorts by name.
    QTest::newRow("用户组 keeps IP地址") << QStringList{u"IP地址"_s, u"用户组"_s} << byIp << byIpWithAlpha;
    QTest::newRow("用户组 first sorts by 名称") << QStringList{u"用户组"_s} << byName << byNameWithAlpha;
    QTest::newRow("IP地址 then 名称") << QStringList{u"IP地址"_s, u"名称"_s} << byName << byNameWithAlpha;
    // Alpha would be first by name but goes last here, because its type, winbox4, sorts after the
    // others.
    QTest::newRow("类型") << QStringList{u"类型"_s}
                          << QStringList{u"Spare"_s, u"Edge-Switch"_s, u"core-router"_s, u"edge-router"_s}
                          << QStringList{u"Spare"_s, u"Edge-Switch"_s, u"core-router"_s, u"edge-router"_s, u"Alpha"_s};
}

void TestMainWindow::headerSort()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, order);
    QFETCH(QStringList, afterInsert);
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QCOMPARE(h->names(), OfficeListed); // table order until a header is clicked
    // No tick is needed between the clicks or after them: sorting rearranges the rows already
    // loaded.
    for (const QString &header : clicks)
        clickHeader(h->list(), header);
    QCOMPARE(h->names(), order);

    // A reload refills the model, and the chosen order has to survive that.
    h->window->requestReload();
    h->tick();
    QCOMPARE(h->names(), order);

    // Rows of a later load go into their sorted place.
    EntryRow alpha = EntryBuilder(u"Alpha"_s, u"10.0.0.15"_s).group(u"机房"_s);
    // The type is set on the finished row so that Alpha has a value of its own to be sorted by.
    alpha.type = u"winbox4"_s;
    h->insertBehindItsBack(alpha);
    h->window->requestReload();
    h->tick();
    QCOMPARE(h->names(), afterInsert);
}

// Row numbers here count from 1, as selectedIndex() does; the test subtracts 1 wherever the view
// wants a row.
void TestMainWindow::selectionFollowsTheEntry_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("clicked");    // 1-based
    QTest::addColumn<int>("shownAfter"); // 1-based row that must be in view after the reload
    QTest::addColumn<int>("hiddenAfter");
    // After the reload the list is scrolled to its end, so row 26 is in view and row 1 has moved
    // out at the top.
    QTest::newRow("26 rows or fewer: the last row comes into view") << 26 << 2 << 26 << 1;
    // The top row is 1, and 26 below it is row 27, which must be in view; row 60 staying hidden
    // shows that the list did not jump to its end.
    QTest::newRow("more than 26 rows: 26 below the top row") << 60 << 3 << 27 << 60;
}

// Checks what a reload does to scroll position and selection, then that the selection belongs to
// the entry: it moves when the entry moves and goes when the entry is deleted.
void TestMainWindow::selectionFollowsTheEntry()
{
    QFETCH(int, rows);
    QFETCH(int, clicked);
    QFETCH(int, shownAfter);
    QFETCH(int, hiddenAfter);
    Options o;
    o.entries.clear();
    for (int i = 1; i <= rows; ++i)
        o.entries << EntryBuilder(u"host-%1"_s.arg(i, 2, 10, QChar(u'0')), u"10.4.4.%1"_s.arg(i));
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    QTableView *list = h->list();
    QCOMPARE(h->model()->rowCount(), rows);
    // If every row fitted into the view, nothing could scroll and the checks on hidden rows would
    // mean nothing.
    QVERIFY2(!rowFullyVisible(list, rows - 1), "the fixture needs a list taller than its view");

    clickRow(list, clicked - 1);
    QCOMPARE(h->window->selectedIndex(), clicked);
    h->window->requestReload();
    h->tick();
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), clicked - 1);
    QVERIFY(rowFullyVisible(list, shownAfter - 1));
    QVERIFY(!rowFullyVisible(list, hiddenAfter - 1));

    // An entry, not a position: a new first row moves the entries, the selection moves with its entry, and the
    // row menu acts on it.
    clickHeader(list, u"名称"_s);
    clickRow(list, clicked - 1);
    const QString name = h->cell(clicked - 1, 0);
    h->insertBehindItsBack(EntryBuilder(u"host-00"_s, u"10.4.4.0"_s));
    h->window->requestReload();
    h->tick();
    // With clicked = 2, host-02 was at row 1 counted from 0; host-00 pushes it to row 2, so the
    // view reports 2 and selectedIndex(), which counts from 1, reports 3.
    QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), clicked);
    QCOMPARE(list->currentIndex().row(), clicked);
    QCOMPARE(h->cell(clicked, 0), name);
    QCOMPARE(h->window->selectedIndex(), clicked + 1);

    // Gone from the list, the entry leaves nothing selected: no other host takes its place.
    h->session.vault->deleteEntriesNamed(*h->session.store().key(name));
    h->window->requestReload();
    h->tick();
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!list->currentIndex().isValid());
    // 0 is the value for no selection, which is why the index counts from 1.
    QCOMPARE(h->window->selectedIndex(), 0);
}

// F1 must act whichever control has the focus and whichever modifier keys are held, so the rows
// vary both.
void TestMainWindow::knockPasswordAndF1_data()
{
    QTest::addColumn<QString>("miao");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::KeyboardModifiers>("held");
    QTest::addColumn<QStringList>("messages");
    const QStringList notSet = {u"您还没有设置喵口令！"_s};
    QTest::newRow("no knock password, list focused")
        << QString() << u"ListView1"_s << Qt::KeyboardModifiers() << notSet;
    QTest::newRow("no knock password, group box focused")
        << QString() << u"用户组"_s << Qt::KeyboardModifiers() << notSet;
    // Whatever the shift keys.
    QTest::newRow("Shift+F1") << QString() << u"ListView1"_s << Qt::KeyboardModifiers(Qt::ShiftModifier) << notSet;
    QTest::newRow("Ctrl+Alt+F1") << QString() << u"ListView1"_s
                                 << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << notSet;
    // With a knock password the script goes to the clipboard, and the user is told so.
    QTest::newRow("knock password set")
        << u"k7#Miao"_s << u"ListView1"_s << Qt::KeyboardModifiers()
        << QStringList{u"喵口令脚本已生成，请到ROS执行！如果您是用的不是公网IP直连，不建议使用本脚本。"
                       u"别把自己关外面了！别把自己关外面了！！别把自己关外面了！"_s};
}

void TestMainWindow::knockPasswordAndF1()
{
    QFETCH(QString, miao);
    QFETCH(QString, focus);
    QFETCH(Qt::KeyboardModifiers, held);
    QFETCH(QStringList, messages);
    Options o;
    // An empty value means the vault is left as the harness made it; only the other case needs the
    // external shell.
    if (!miao.isEmpty()) {
        // Skips the row instead of failing it on machines without the tool.
        if (TestVault::sqlcipherShell().isEmpty())
            QSKIP("the sqlcipher shell is not installed (scripts/install-deps installs it)");
        // Set by the knock-password window of a later build; written here from outside.
        o.alterVault = [miao](const QString &path) {
            // The key statement must come first: SQLCipher can't read an encrypted database until
            // it has been given the key.
            const TestVault::ShellResult r = TestVault::runSqlcipher(
                path, TestVault::keyPragma(TestVault::dbPassword()) + u"UPDATE login SET miao = '%1';\n"_s.arg(miao));
            if (r.exitCode != 0)
                qFatal("sqlcipher: %s", qPrintable(r.err));
        };
    }
    auto h = openWindow(o);
    QVERIFY(h);
    QPushButton *knock = h->button(u"暗门连接"_s);
    QCOMPARE(h->session.KnockPassword, miao);
    // Without a knock password the button looks like an ordinary one, so a neighbouring button
    // gives the expected colour and no theme colour is written down here.
    if (miao.isEmpty())
        QCOMPARE(knock->palette().color(QPalette::Button), h->button(u"小助手"_s)->palette().color(QPalette::Button));
    else
        QCOMPARE(knock->palette().color(QPalette::Button), Green);

    // The window has to be active before the focus is set, or F1 might not be taken as its
    // shortcut.
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    QWidget *target = h->window->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F1, held);
    // Compares the full list of messages, so an additional one would fail too.
    QCOMPARE(h->dialogs.texts(), messages);
}

// Closing the window is a request to end the program with exit code 0; the first index picks the
// signal, the second its argument.
void TestMainWindow::closeEndsProgram()
{
    auto h = openWindow();
    QVERIFY(h);
    QSignalSpy exit(h->window.get(), &MainWindow::exitRequested);
    QVERIFY(h->window->close());
    QCOMPARE(exit.size(), 1);
    QCOMPARE(exit[0][0].toInt(), 0);
    QVERIFY(h->dialogs.shown.isEmpty()); // nothing is asked on the way out
}

void TestMainWindow::worksWithoutTray()
{
    // The case can be tried only on a desktop without a tray, such as an offscreen test platform.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this platform has a system tray");
    // A trusted machine would hide a minimised window to the tray; with no tray to come back from it stays.
    Options o;
    // Having a token makes the session trusted, which the isTrusted() check below confirms before
    // the test relies on it.
    o.token = u"dG9rZW4="_s;
    o.manualTicks = false;
    auto h = openWindow(o);
    QVERIFY(h);
    QVERIFY(!h->window->trayIcon());
    QVERIFY(h->window->isTrusted());
    QTRY_COMPARE(h->counts()->text(), OfficeCounts);
    h->window->showMinimized();
    QVERIFY(h->window->isMinimized());
    // The hiding would be queued by the minimising, to run at once: it would have run before a call queued now.
    bool queuedRan = false;
    QTimer::singleShot(0, this, [&queuedRan] { queuedRan = true; });
    QVERIFY(QTest::qWaitFor([&queuedRan] { return queuedRan; }));
    // Still visible in Qt's sense: a minimised window counts as visible, a hidden one does not,
    // and a hidden one could not be brought back here.
    QVERIFY(h->window->isVisible());
}

// Needs no vault: the tray icon works on a plain window and is told through two callbacks whether
// the machine is trusted and whether a tray is there.
void TestMainWindow::trayMenuOnlyWhileTheWindowIsBehind()
{
    QWidget window;
    TrayIcon tray(
        &window, [] { return false; }, [] { return true; });
    // Joins object name and text per action. A separator would show up as a bare equals sign, so
    // the comparison also proves that there is none.
    QStringList items;
    for (const QAction *a : tray.menu()->actions())
        items << a->objectName() + u'=' + a->text();
    QCOMPARE(items, (QStringList{u"显示=显示"_s, u"隐藏=隐藏"_s, u"锁定=锁定"_s, u"退出=退出"_s}));
    QCOMPARE(tray.menu()->objectName(), u"托盘菜单"_s);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Retried, since the change of activation reaches the icon through the event loop.
    QTRY_VERIFY(!tray.offersMenu()); // a right click on the icon does nothing while the window is in front
    // A second window takes the activation, which leaves the first one visible but no longer in
    // front.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(tray.offersMenu());
}

// The last column says whether the window must be back on screen after the action.
void TestMainWindow::trayRestoresAndMinimisesToIt_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("how"); // what the user does at the icon
    QTest::addColumn<bool>("restored");
    QTest::newRow("trusted, double click") << true << u"double click"_s << true;
    // A status-notifier tray reports no double click, only its activation.
    QTest::newRow("trusted, activation") << true << u"activation"_s << true;
    QTest::newRow("trusted, 显示") << true << u"显示"_s << true;
    // A right click is for the menu and must leave the hidden window hidden.
    QTest::newRow("trusted, right click") << true << u"right click"_s << false;
    // On an untrusted machine the window was merely minimised, and a double click has to restore
    // it from that state as well.
    QTest::newRow("not trusted, double click") << false << u"double click"_s << true;
}

// Minimises the window, waits for what that does on this kind of machine, then acts on the icon
// and checks the window's state.
void TestMainWindow::trayRestoresAndMinimisesToIt()
{
    QFETCH(bool, trusted);
    QFETCH(QString, how);
    QFETCH(bool, restored);
    QWidget window;
    TrayIcon tray(
        &window, [trusted] { return trusted; }, [] { return true; });
    window.show();
    // The window must really be on screen first, so that minimising it is a change of state.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    // Minimised on a trusted machine only the icon is left; otherwise the window stays on the taskbar.
    if (trusted)
        QTRY_VERIFY(!window.isVisible());
    else
        QVERIFY(window.isVisible() && window.isMinimized());
    if (how == u"显示"_s)
        tray.menu()->findChild<QAction *>(how)->trigger();
    else
        tray.activated(how == u"double click"_s ? QSystemTrayIcon::DoubleClick
                       : how == u"activation"_s ? QSystemTrayIcon::Trigger
                                                : QSystemTrayIcon::Context);
    // Both conditions are needed: a window that is visible but still minimised has not been
    // restored.
    QCOMPARE(window.isVisible() && !window.isMinimized(), restored);
}

// Hides and ends the program from the tray menu, and checks that the icon is gone on both ways
// out, by the menu and by closing the window.
void TestMainWindow::trayHideAndExit()
{
    auto h = openWindow();
    QVERIFY(h);
    TrayIcon *tray = h->window->tray();
    QVERIFY(tray->isShown());
    tray->menu()->findChild<QAction *>(u"隐藏"_s)->trigger();
    QVERIFY(!h->window->isVisible());
    QSignalSpy exit(h->window.get(), &MainWindow::exitRequested);
    tray->menu()->findChild<QAction *>(u"退出"_s)->trigger();
    QCOMPARE(exit.size(), 1);
    QCOMPARE(exit[0][0].toInt(), 0);
    QVERIFY(!tray->isShown()); // the icon goes first
    // Closing the window takes it away too.
    auto other = openWindow();
    QVERIFY(other);
    QVERIFY(other->window->close());
    QVERIFY(!other->window->tray()->isShown());
}

// The page's path below the distribution directory, and whether the window is to be opened in
// English.
void TestMainWindow::manualExplainsEveryButtonAndMenu_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << u"/zh_CN/kestrova.1.in"_s << false;
    QTest::newRow("English") << u"/kestrova.1.in"_s << true;
}

// The manual page is the user's guide to this window: every button (信任 with both its captions) and every item of
// its menus is explained there, in bold as a heading or in the text, in the page of the window's language.
void TestMainWindow::manualExplainsEveryButtonAndMenu()
{
    QFETCH(QString, page);
    QFETCH(bool, english);
    // Optional, so that the translator exists in the English row alone. It has to be in place
    // before openWindow(), where the controls get their captions, and stays for the translate()
    // calls further down.
    std::optional<EnglishTranslation> translation;
    if (english) {
        translation.emplace();
        QVERIFY(translation->isInstalled());
    }
    const auto h = openWindow();
    QVERIFY(h);
    QFile file(QStringLiteral(KESTROVA_DIST_DIR) + page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(file.readAll());
    // The 信任 button shows one caption at a time, so the one not on display is put into the list by
    // hand.
    QStringList captions{QCoreApplication::translate("MainWindow", "注销")};
    for (const QPushButton *b : h->window->findChildren<QPushButton *>())
        captions << b->text();
    // The search goes through all descendants, which brings in the menus of the list and of the
    // tray along with any others below the window.
    for (const QMenu *menu : h->window->findChildren<QMenu *>())
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                captions << a->text();
    // Makes sure that the row menu and the tray menu were really collected; if one had not been
    // found, its items would go unchecked without a failure.
    QVERIFY(captions.contains(QCoreApplication::translate("RowActions", "导入…")) &&
            captions.contains(QCoreApplication::translate("TrayIcon", "退出")));
    for (const QString &caption : std::as_const(captions)) {
        // Accepts the two ways of setting bold in a manual page: \fB before the caption, or a line
        // starting with .B or .BR. After it must come \fR, a space or the end of the line, so a
        // caption that is just the start of a longer bold word doesn't count. The multiline option
        // lets ^ and $ match at each line.
        const QRegularExpression bold(QStringLiteral("(\\\\fB|^\\.BR? )") + QRegularExpression::escape(caption) +
                                          QStringLiteral("(\\\\fR| |$)"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(manual.contains(bold), qPrintable(caption));
    }
}

// Four ways to lock that must have the same outcome; the last row uses a simulated clock.
void TestMainWindow::lockAndUnlock_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the button") << u"button"_s;
    QTest::newRow("Ctrl+L") << u"Ctrl+L"_s;
    QTest::newRow("the tray menu") << u"tray"_s;
    QTest::newRow("idle time") << u"idle"_s;
}

// 锁定 wipes the keys and empties and hides every window; the password's sign-in brings all back as it stood: the
// group, the selection, the editor with what was typed in it and not saved.
void TestMainWindow::lockAndUnlock()
{
    QFETCH(QString, how);
    Options o;
    o.level = SecurityLevel::Level4;
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    // Sets up the state that must survive: group 机房, the second row selected, an editor and a
    // notepad holding unsaved text.
    QComboBox *box = h->groups();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    h->tick();
    QCOMPARE(h->names(), (QStringList{u"Edge-Switch"_s, u"edge-router"_s}));
    clickRow(h->list(), 1);
    QTest::mouseClick(h->button(u"编辑列表"_s), Qt::LeftButton);
    EditorWindow *editor = h->window->editor();
    QVERIFY(editor && editor->isVisible());
    auto *remark = editor->findChild<QLineEdit *>(u"备注"_s);
    QVERIFY(remark);
    remark->setText(u"未保存的备注"_s);
    // Made a child of the main window, which thereby owns it and can find it when it locks.
    auto *notepad = new NotepadWindow(h->session.store(), h->dialogs, h->window.get());
    notepad->show();
    auto *note = notepad->findChild<QPlainTextEdit *>(u"记事本内容"_s);
    QVERIFY(note);
    note->setPlainText(u"未保存的笔记"_s);

    // A secret on the clipboard goes at the lock.
    SecretClipboard clipboard(std::chrono::seconds(20), [](std::chrono::milliseconds, std::function<void()>) {});
    QVERIFY(SecretClipboard::put(u"R0uter#secret"_s));

    QSignalSpy locked(h->window.get(), &MainWindow::locked);
    // A clock in milliseconds that the test moves by hand. The watch reads it by reference, so it
    // is declared first and outlives the watch.
    qint64 now = 0;
    IdleWatch idle(std::chrono::minutes(10), [&now] { return now; });
    connect(&idle, &IdleWatch::idle, h->window.get(), &MainWindow::lock);
    if (how == u"button") {
        QTest::mouseClick(h->button(u"锁定"_s), Qt::LeftButton);
    } else if (how == u"Ctrl+L") {
        h->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
        QTest::keyClick(h->list(), Qt::Key_L, Qt::ControlModifier);
    } else if (how == u"tray") {
        QAction *item = h->window->tray()->menu()->findChild<QAction *>(u"锁定"_s);
        QVERIFY(item);
        item->trigger();
    } else {
        // Nine minutes, a key press, nine more: 18 minutes have passed but only 9 since the last
        // input, so no lock. Two more make 11, over the limit of 10, and the next check locks.
        now += 9 * 60 * 1000;
        QTest::keyClick(h->list(), Qt::Key_Down); // input: the ten minutes start again
        now += 9 * 60 * 1000;
        idle.check();
        QCOMPARE(locked.size(), 0);
        now += 2 * 60 * 1000;
        idle.check();
    }
    // One signal whichever way was taken; a second would mean that the window had locked twice.
    QCOMPARE(locked.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QVERIFY(h->window->isLocked());
    QVERIFY(h->session.isLocked());
    QVERIFY(!h->window->isVisible());
    QVERIFY(!editor->isVisible());
    QVERIFY(!notepad->isVisible());
    QCOMPARE(h->model()->rowCount(), 0);
    QCOMPARE(h->groups()->count(), 0);
    // The keys must be gone from the session, not merely the windows from the screen.
    QVERIFY(!h->session.keys.SealedValues);
    QVERIFY(h->session.keys.passwordKey().empty());
    // Called directly, as a timeout might still arrive after the lock; it must leave the model
    // empty.
    h->window->refreshTick(); // nothing is read while locked
    QCOMPARE(h->model()->rowCount(), 0);

    FixedMachineKey machineKey(SignInHarness::machineKey());
    SignInFlow flow(h->session, h->dialogs, h->trust, machineKey);
    // A wrong password leaves the flow waiting, and the same flow then accepts the right one.
    QCOMPARE(flow.unlock(u"wrong password"_s), SignInFlow::Outcome::Waiting);
    QCOMPARE(flow.unlock(Password), SignInFlow::Outcome::SignedIn);
    // The flow knows the session but not the window, so the window is told separately. The level
    // is read after SignedIn, when the flow has one to give.
    h->window->unlocked(*flow.level());
    QVERIFY(!h->window->isLocked());
    QVERIFY(h->window->isVisible());
    QCOMPARE(h->label(u"密匙状态"_s)->text(), u"密匙状态:最高安全"_s);
    QCOMPARE(h->groups()->currentText(), u"机房"_s);
    QCOMPARE(h->names(), (QStringList{u"Edge-Switch"_s, u"edge-router"_s}));
    // The same row counted two ways: selectedIndex() starts at 1, the view's row at 0.
    QCOMPARE(h->window->selectedIndex(), 2);
    QCOMPARE(h->list()->currentIndex().row(), 1);
    QVERIFY(editor->isVisible());
    // The typed text has to come back as it was, since it was saved nowhere else.
    QCOMPARE(remark->text(), u"未保存的备注"_s);
    QVERIFY(notepad->isVisible());
    QCOMPARE(note->toPlainText(), u"未保存的笔记"_s);
}

// A lock asked for while a modal dialog is open is put off, not dropped: it takes effect after the
// dialog has closed.
void TestMainWindow::lockWaitsForAnOpenDialog()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QDialog dialog(h->window.get());
    dialog.setModal(true);
    QSignalSpy locked(h->window.get(), &MainWindow::locked);
    // The zero timer fires inside the event loop that exec() runs, so the lambda acts while the
    // dialog is open.
    QTimer::singleShot(0, &dialog, [&] {
        h->window->lock(); // idle time runs out while a question waits for its answer
        QVERIFY(!h->window->isLocked());
        QVERIFY(!h->session.isLocked());
        dialog.accept();
    });
    dialog.exec();
    // Nobody calls lock() again; the signal has to come from the request made during the dialog.
    QTRY_COMPARE(locked.size(), 1);
    QVERIFY(h->session.isLocked());
}

// The group box's drop-down open at the lock (idle time ran out while it was open) does not come back on its own.
void TestMainWindow::lockClosesAMenuForGood()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    h->groups()->showPopup();
    // The drop-down must be on screen before the lock, or its absence afterwards would prove
    // nothing.
    QTRY_VERIFY(h->groups()->view()->isVisible());
    h->window->lock();
    // Checked without waiting: lock() itself has to close it.
    QVERIFY(!h->groups()->view()->isVisible());
    FixedMachineKey machineKey(SignInHarness::machineKey());
    SignInFlow flow(h->session, h->dialogs, h->trust, machineKey);
    QCOMPARE(flow.unlock(Password), SignInFlow::Outcome::SignedIn);
    h->window->unlocked(*flow.level());
    QVERIFY(h->window->isVisible());
    // Checks the top-level popup around the view, as that is the window that would reappear
    // together with the main one.
    QVERIFY(!h->groups()->view()->window()->isVisible());
}

void TestMainWindow::trayThatStartsLaterGetsTheIcon()
{
    // The desktop's panel comes up after the program: the icon appears in it, and from then on a minimised
    // window on a trusted machine leaves only the icon.
    QWidget window;
    window.setWindowIcon(QIcon(QPixmap(16, 16)));
    // Both variables are shared with the callback by reference: the test decides when the tray
    // appears and counts how often the icon asks for it.
    bool trayUp = false;
    int asked = 0;
    TrayIcon tray(
        &window, [] { return true; },
        [&] {
            ++asked;
            return trayUp;
        });
    QVERIFY(!tray.icon());
    QVERIFY(!tray.hasHost());
    // The wait is tied to the polling interval, with room for three polls, so it follows if that
    // interval changes.
    QTRY_VERIFY_WITH_TIMEOUT(asked >= 2, 3 * TrayIcon::HostPollMs); // it goes on asking
    QVERIFY(!tray.icon());
    // The next poll finds the tray and creates the icon; until then icon() is null.
    trayUp = true;
    QTRY_VERIFY_WITH_TIMEOUT(tray.icon(), 3 * TrayIcon::HostPollMs);
    QVERIFY(tray.icon()->isVisible());
    QCOMPARE(tray.icon()->toolTip(), u"Kestrova"_s);
    // Kept to show at the end that polling stops once a tray has been found.
    const int askedOnce = asked;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QTRY_VERIFY(!window.isVisible());
    tray.activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QCOMPARE(asked, askedOnce); // found once, never asked again
    // remove() takes the icon off the tray but keeps the object, so icon() can still be asked
    // afterwards.
    tray.remove();
    QVERIFY(!tray.icon()->isVisible());
}

// Supplies main() with a QApplication and runs the tests. The include after it is needed because a
// class with Q_OBJECT is defined in this source file, and its generated code has to be compiled
// along with it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

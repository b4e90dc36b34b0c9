#include "BuildSettings.h"
#include "core/hosts/Entries.h"
#include "gui/hosts/EditorWindow.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/StarWindow.h"
#include "support/MainWindowHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace MainWindowHarness;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SecurityLevel)

namespace {

// The first row with this name, as stored.
std::optional<EntryRow> stored(Harness &h, const QString &name)
{
    const std::vector<EntryRow> rows = h.session.vault->entriesNamed(*h.session.store().key(name));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

void trigger(Harness &h, const QString &action)
{
    h.window->findChild<QAction *>(action)->trigger();
}

// Stars the selected row: the menu item, an option (none for a close without a choice), the close box.
void star(Harness &h, const QString &option)
{
    trigger(h, u"高亮该用户"_s);
    StarWindow *w = h.window->starWindow();
    QVERIFY(w);
    if (!option.isEmpty())
        QTest::mouseClick(w->findChild<QRadioButton *>(option), Qt::LeftButton);
    w->close();
}

// What the platform sends for a right click (QTest's mouse clicks make no context menu event).
void rightClick(QTableView *list, const QPoint &pos)
{
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &event);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, pos);
}

} // namespace

// Records the pages the shell is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestRowActions : public QObject
{
    Q_OBJECT

private slots:
    void rowMenu();
    void starRedThenBlack_data();
    void starRedThenBlack();
    void starWithEmptyListWritesNothing();
    void starRefusedOnAnOldVault();
    void recycleTwice();
    void deleteNoThenYesOnASharedName();
    void jumpHostInUseIsNotDeleted();
    void entryDeletedMeanwhile();
    void editListButtonOpensAnEmptyEditor();
    void makerPage();
};

void TestRowActions::rowMenu()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    QMenu *menu = h->window->rowMenu();
    QCOMPARE(menu->objectName(), u"列表菜单"_s);
    QStringList captions, names;
    for (QAction *a : menu->actions()) {
        captions << a->text();
        names << a->objectName();
    }
    // The row's four, then set apart the import, which is not about the row.
    QCOMPARE(captions, (QStringList{u"星标"_s, u"编辑"_s, u"回收站"_s, u"删除"_s, QString(), u"导入…"_s}));
    QCOMPARE(names, (QStringList{u"高亮该用户"_s, u"编辑当前行数据"_s, u"放入回收站"_s, u"删除当前行数据"_s, QString(),
                                 u"导入"_s}));
    QVERIFY(menu->actions().at(4)->isSeparator());

    // A right click on a row selects it and opens the menu; on the empty area below, the selection stays.
    QTableView *list = h->list();
    const int row = h->rowOf(u"edge-router"_s);
    rightClick(list, list->visualRect(list->model()->index(row, 0)).center());
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(list->currentIndex().row(), row);
    menu->hide();
    rightClick(list, QPoint(5, list->viewport()->height() - 5));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(list->currentIndex().row(), row);
    menu->hide();
}

void TestRowActions::starRedThenBlack_data()
{
    // Starring works at every level, though the list colours rows only where names are shuffled.
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 1") << SecurityLevel::Level1;
    QTest::newRow("level 3") << SecurityLevel::Level3;
}

void TestRowActions::starRedThenBlack()
{
    QFETCH(SecurityLevel, level);
    Options o;
    o.level = level;
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), h->rowOf(u"Spare"_s));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    star(*h, u"红"_s);
    QVERIFY(h->window->reloadRequested());
    std::optional<EntryRow> r = stored(*h, u"Spare"_s);
    QVERIFY(r);
    QCOMPARE(r->star, u"1"_s);
    const QDateTime at = QDateTime::fromString(r->starTime, u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY2(at.isValid() && at >= before && at <= QDateTime::currentDateTime(), qPrintable(r->starTime));
    h->tick();
    if (level == SecurityLevel::Level3)
        QCOMPARE(h->cell(h->rowOf(u"Spare"_s), 0, Qt::ToolTipRole), u"星标添加时间:"_s + r->starTime);

    // Black, and a close without a choice, both take the star away with its time.
    for (const QString &option : {u"黑"_s, QString()}) {
        h->session.store().setStar(*h->session.store().key(u"Spare"_s), 4, QDateTime::currentDateTime());
        clickRow(h->list(), h->rowOf(u"Spare"_s));
        star(*h, option);
        r = stored(*h, u"Spare"_s);
        QCOMPARE(r->star, u"0"_s);
        QCOMPARE(r->starTime, u""_s);
    }
}

void TestRowActions::starWithEmptyListWritesNothing()
{
    Options o;
    o.entries = {EntryBuilder(u"no-address"_s, u""_s)}; // a row the list does not show
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    QCOMPARE(h->model()->rowCount(), 0);
    trigger(*h, u"高亮该用户"_s);
    StarWindow *w = h->window->starWindow();
    QVERIFY(w); // the window opens all the same
    QTest::mouseClick(w->findChild<QRadioButton *>(u"绿"_s), Qt::LeftButton);
    w->close();
    QCOMPARE(stored(*h, u"no-address"_s)->star, u"0"_s);
    QVERIFY(h->window->reloadRequested());
}

void TestRowActions::starRefusedOnAnOldVault()
{
    // A vault from before stars and the recycle bin: both actions say so and write nothing.
    Options o;
    o.alterVault = [](const QString &path) {
        const auto r = TestVault::runSqlcipher(
            path, TestVault::keyPragma(TestVault::dbPassword()) +
                      u"CREATE TABLE d2 AS SELECT \"名称\", \"IP\", \"用户名\", \"密码\", \"QQ\", \"手机\", \"备注\", "
                      u"\"类型\", \"用户组\" FROM data;\nDROP TABLE data;\nALTER TABLE d2 RENAME TO data;\n"_s);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    };
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), 0);
    trigger(*h, u"高亮该用户"_s);
    QTRY_VERIFY(!h->window->starWindow());
    trigger(*h, u"放入回收站"_s);
    QCOMPARE(h->dialogs.texts(), QStringList(2, Entries::OldVaultText));
}

void TestRowActions::recycleTwice()
{
    auto h = openWindow();
    QVERIFY(h);
    QTest::mouseClick(h->button(u"回收站"_s), Qt::LeftButton); // the bin's entries shown too
    h->tick();
    const int row = h->rowOf(u"edge-router"_s);
    clickRow(h->list(), row);
    trigger(*h, u"放入回收站"_s);
    QCOMPARE(stored(*h, u"edge-router"_s)->recycled, u"1"_s);
    h->tick();
    QCOMPARE(h->window->model()->row(h->rowOf(u"edge-router"_s)).recycled, true);
    clickRow(h->list(), h->rowOf(u"edge-router"_s));
    trigger(*h, u"放入回收站"_s);
    QCOMPARE(stored(*h, u"edge-router"_s)->recycled, u"0"_s);
    h->tick();
    QCOMPARE(h->window->model()->row(h->rowOf(u"edge-router"_s)).recycled, false);
}

void TestRowActions::deleteNoThenYesOnASharedName()
{
    Options o;
    o.entries = officeEntries();
    o.entries << o.entries[0]; // core-router twice
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), h->rowOf(u"core-router"_s));
    h->dialogs.questionAnswers = {false, true};
    trigger(*h, u"删除当前行数据"_s);
    QCOMPARE(h->dialogs.texts(), QStringList{u"确定要删除用户core-router?删除后数据将无法恢复!"_s});
    QCOMPARE(h->session.vault->entriesNamed(*h->session.store().key(u"core-router"_s)).size(), size_t(2));
    trigger(*h, u"删除当前行数据"_s);
    QVERIFY(!stored(*h, u"core-router"_s));
    QVERIFY(h->window->reloadRequested());
    h->tick();
    QVERIFY(!h->names().contains(u"core-router"_s));
}

void TestRowActions::jumpHostInUseIsNotDeleted()
{
    Options o;
    o.entries = officeEntries() << EntryBuilder(u"behind"_s, u"10.0.0.7"_s).via(u"Edge-Switch"_s);
    auto h = openWindow(o);
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), h->rowOf(u"Edge-Switch"_s));
    trigger(*h, u"删除当前行数据"_s);
    // Said before the question, which is not asked.
    QCOMPARE(h->dialogs.texts(), QStringList{u"“Edge-Switch”是behind的跳板，请先修改这些条目的跳板！取消操作！"_s});
    QVERIFY(stored(*h, u"Edge-Switch"_s));
}

void TestRowActions::entryDeletedMeanwhile()
{
    // Another program deleted the entry after the list was loaded: star and bin write nowhere, the list reloads.
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), h->rowOf(u"Spare"_s));
    h->session.store().remove(*h->session.store().key(u"Spare"_s));
    const auto before = h->session.vault->readEntries();
    QVERIFY(!h->window->reloadRequested());
    trigger(*h, u"放入回收站"_s);
    QVERIFY(h->window->reloadRequested());
    star(*h, u"红"_s);
    QCOMPARE(h->session.vault->readEntries(), before);
}

void TestRowActions::editListButtonOpensAnEmptyEditor()
{
    auto h = openWindow();
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), 0);
    QTest::mouseClick(h->button(u"编辑列表"_s), Qt::LeftButton);
    EditorWindow *w = h->window->editor();
    QVERIFY(w);
    w->activate();
    QCOMPARE(w->findChild<QComboBox *>(u"名称"_s)->currentText(), u"名称"_s);
    // A second click brings the same window to the front.
    QTest::mouseClick(h->button(u"编辑列表"_s), Qt::LeftButton);
    QCOMPARE(h->window->editor(), w);
}

void TestRowActions::makerPage()
{
    auto h = openWindow();
    QVERIFY(h);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"http"_s, &catcher, "open");
    QTest::mouseClick(h->label(u"版权说明"_s), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"http"_s);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QString::fromUtf16(BuildSettings::MakerPage))});
}

QTEST_MAIN(TestRowActions)
#include "tst_rowactions.moc"

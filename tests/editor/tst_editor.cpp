/*
 * Drives the host editor of a real main window with scripted dialogs and checks what each press
 * shows, refuses and writes to the vault. The window tests open a vault at a chosen level, act on
 * the boxes through a small helper and then read the rows back through the session. Widgets are
 * looked up by their Chinese object names, so renaming one in the window breaks the lookups here.
 * Answers to dialogs have to be queued before the press that raises them, and the texts shown are
 * compared afterwards. The jump host chains are tested on the entry store without a window, and
 * the last group covers the password generator.
 */
#include "core/hosts/Entries.h"
#include "core/hosts/EntryStore.h"
#include "core/hosts/PasswordGenerator.h"
#include "gui/hosts/EditorWindow.h"
#include "support/MainWindowHarness.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace MainWindowHarness;
using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH need the type to be known to Qt's meta type system;
// storedFormsPerLevel passes levels that way.
Q_DECLARE_METATYPE(SecurityLevel)

namespace {

// These texts are compared letter for letter with what the dialogs were asked to show, so a new
// wording in the program has to be entered here too.
const QString TooLong = u"填写内容长度不合法！取消操作！"_s;
const QString Incomplete = u"参数填写不完整！"_s;
const QString Prompt = u"请输入生成密码长度，如果随机字符需要加入特殊字符可输入(32,H)。"_s;
const QString Copied = u"生成的密码已经复制到剪切板，可以直接到设置密码的地方粘贴！"_s;

// The editor of a main window, opened by 编辑列表 (or the row menu) and brought to the front.
struct Editor
{
    // Leaves w null when the click opened no window; the helpers below need it set. activate() is
    // called directly, so the editor does its work for coming to the front without waiting for the
    // window system.
    explicit Editor(Harness &harness) : h(harness)
    {
        h.tick(); // the main window's groups are there to offer
        QTest::mouseClick(h.button(u"编辑列表"_s), Qt::LeftButton);
        w = h.window->editor();
        if (w)
            w->activate();
    }
    // Null when no line edit has this name. incomplete() relies on that to tell line edits from
    // combo boxes.
    QLineEdit *line(const QString &name) const { return w->findChild<QLineEdit *>(name); }
    QComboBox *combo(const QString &name) const { return w->findChild<QComboBox *>(name); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < combo(u"名称"_s)->count(); ++i)
            out << combo(u"名称"_s)->itemText(i);
        return out;
    }
    // Sets the boxes without key presses. Name, user and group take any text, but type and jump
    // host are picked by index: a text that is not in the list gives -1 and leaves nothing
    // selected. An empty jump host matches the first item, which is empty.
    void fill(const Entries::Fields &f)
    {
        combo(u"名称"_s)->setEditText(f.name);
        line(u"IP地址"_s)->setText(f.ip);
        combo(u"用户名"_s)->setEditText(f.user);
        line(u"密码"_s)->setText(f.password);
        line(u"QQ"_s)->setText(f.qq);
        line(u"手机"_s)->setText(f.phone);
        line(u"备注"_s)->setText(f.remark);
        combo(u"类型"_s)->setCurrentIndex(combo(u"类型"_s)->findText(f.type));
        combo(u"用户组"_s)->setEditText(f.group);
        combo(u"跳板"_s)->setCurrentIndex(combo(u"跳板"_s)->findText(f.via, Qt::MatchExactly));
    }
    QStringList items(const QString &box) const
    {
        QStringList out;
        for (int i = 0; i < combo(box)->count(); ++i)
            out << combo(box)->itemText(i);
        return out;
    }
    // The same button adds an entry whose name is new and overwrites one that exists.
    void save() { QTest::mouseClick(w->findChild<QPushButton *>(u"修改"_s), Qt::LeftButton); }
    void remove() { QTest::mouseClick(w->findChild<QPushButton *>(u"删除"_s), Qt::LeftButton); }
    // Chooses a name in the name list, as the user does.
    void choose(const QString &name)
    {
        QComboBox *c = combo(u"名称"_s);
        const int i = c->findText(name, Qt::MatchExactly);
        QVERIFY2(i >= 0, qPrintable(name));
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
        // The entry is loaded on such a choice, so the signal is sent by hand.
        emit c->activated(i);
    }
    // Brings the window to the front, as a user's click on it does, so that key presses reach its boxes.
    bool bringToFront()
    {
        w->show();
        // The main window's own activation may still be on its way: ask until the editor stays in front.
        return QTest::qWaitFor([this] {
            // activateWindow is a request that the window system may grant late. The state is read
            // again after the short wait, so a window that lost the front at once is not taken for
            // active. The result is false when the time runs out.
            if (!w->isActiveWindow())
                w->activateWindow();
            QTest::qWait(20);
            return w->isActiveWindow();
        });
    }
    // Types over what the box shows as the user does: select all, then a key press for each Latin character and
    // the input method's commit for each other one (as Chinese arrives).
    void typeOver(QWidget *box, const QString &text)
    {
        box->setFocus();
        // Selects the old text, so the first character replaces it instead of being added to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text) {
            // Below 0x80 the conversion to Latin-1 is exact and a key press can carry the
            // character. 机 is 0x673A and takes the other branch.
            if (c.unicode() < 0x80) {
                QTest::keyClick(box, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(box, &commit);
            }
        }
    }
    // key() turns the name into the form this vault stores, and that form is what the rows are
    // searched by. More than one row can come back, since names need not be unique in the table.
    // The name must be one that key() can convert.
    std::vector<EntryRow> rowsNamed(const QString &name) const
    {
        return h.session.vault->entriesNamed(*h.session.store().key(name));
    }

    Harness &h;
    // Becomes null by itself when the window is deleted, so a closed editor leaves no dangling
    // pointer.
    QPointer<EditorWindow> w;
};

// A complete entry that passes the checks and whose name is not among the office entries. The
// phone number has 11 characters, exactly its limit, and the jump host stays empty. Tests change
// one field to get the case they need.
Entries::Fields newHost()
{
    return {u"新交换机-01"_s, u"10.1.1.1"_s, u"admin"_s, u"S3cret!"_s, u"12345"_s,
            u"13900000000"_s, u"三楼机柜"_s, u"ssh"_s,   u"机房"_s};
}

// The result may be null, so the callers check it before they use it.
std::unique_ptr<Harness> openAt(SecurityLevel level, QList<EntryRow> entries = officeEntries())
{
    Options o;
    o.level = level;
    o.entries = std::move(entries);
    return openWindow(o);
}

QString repeat(int n)
{
    return QString(n, u'x');
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void firstOpening();
    void limits_data();
    void limits();
    void unstorableCharacter();
    void optionAsValue_data();
    void optionAsValue();
    void incomplete_data();
    void incomplete();
    void addThenOverwrite();
    void renameAddsASecondEntry();
    void deleteRemovesEveryRowWithTheKey();
    void deleteFollowsThisWindowsLastLoadOrSave_data();
    void deleteFollowsThisWindowsLastLoadOrSave();
    void typingStaysAsTyped_data();
    void typingStaysAsTyped();
    void nameInAnotherCaseIsAnotherEntry();
    void storedFormsPerLevel_data();
    void storedFormsPerLevel();
    void nullsAndUnknownType();
    void jumpHostBox();
    void jumpHostChains_data();
    void jumpHostChains();
    void activationReloadsAndPlaceholderName();
    void activationOnlyFromTheProgramsWindows();
    void closeRequestsReloadOnlyAfterAChange();
    void longAddressInput();
    void passwordShownOnlyWhileFocused();
    void rowMenuOpensTheEntry();

    void parse_data();
    void parse();
    void generatedCharacters();
    void extendedSetIsUniform();
    void generatorDialog_data();
    void generatorDialog();
    void generatorLeavesAFilledBoxAlone();
    void clipboardRetried();
};

void TestEditor::firstOpening()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    QVERIFY(e.w);
    QCOMPARE(e.w->windowTitle(), u"编辑管理列表"_s);
    // The name box starts with its own caption as text, so coming to the front must not take that
    // for the name of an entry.
    QCOMPARE(e.combo(u"名称"_s)->currentText(), u"名称"_s);
    QCOMPARE(e.combo(u"用户组"_s)->currentText(), u"无"_s);
    QCOMPARE(e.combo(u"类型"_s)->currentText(), u"winbox"_s);
    for (const QString &box : {u"QQ"_s, u"手机"_s, u"备注"_s})
        QCOMPARE(e.line(box)->text(), u"无"_s);
    QVERIFY(e.line(u"IP地址"_s)->text().isEmpty());
    // Every entry, the recycle bin and the rows without address included, in table order.
    QStringList all;
    for (const EntryRow &r : officeEntries())
        all << r.name;
    QCOMPARE(e.names(), all);
    // The main window's groups without "查看全部组".
    QStringList groups;
    for (int i = 0; i < e.combo(u"用户组"_s)->count(); ++i)
        groups << e.combo(u"用户组"_s)->itemText(i);
    QCOMPARE(groups, (QStringList{u"无"_s, u"机房"_s, u"仓库"_s, u"分部"_s}));
    QCOMPARE(e.combo(u"类型"_s)->count(), 4);
    QVERIFY(!e.combo(u"类型"_s)->isEditable());
    // The jump host: none, or one of the ssh entries.
    QCOMPARE(e.items(u"跳板"_s), (QStringList{u""_s, u"Edge-Switch"_s}));
    QCOMPARE(e.combo(u"跳板"_s)->currentIndex(), 0);
    QVERIFY(!e.combo(u"跳板"_s)->isEditable());
    QCOMPARE(e.w->findChild<QLabel *>(u"密码标题"_s)->toolTip(), u"内容为空时双击可生成随机密码哦！"_s);
}

void TestEditor::limits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    const struct
    {
        const char *field;
        int limit;
    } limits[] = {{"名称", 64}, {"IP地址", 128}, {"用户名", 128}, {"密码", 128},
                  {"QQ", 12},   {"手机", 11},    {"用户组", 32}};
    // Two rows for each limit, on either side of the edge: a QQ of 12 characters is accepted and
    // one of 13 is refused.
    for (const auto &l : limits) {
        QTest::addRow("%s %d", l.field, l.limit) << QString::fromUtf8(l.field) << l.limit << true;
        QTest::addRow("%s %d", l.field, l.limit + 1) << QString::fromUtf8(l.field) << l.limit + 1 << false;
    }
}

void TestEditor::limits()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    Entries::Fields f = newHost();
    // A reference into f, so the assignment below changes f itself. The filling, the lookup by
    // name and the comparison of the boxes then all work with the long text.
    QString &value = field == u"名称"_s     ? f.name
                     : field == u"IP地址"_s ? f.ip
                     : field == u"用户名"_s ? f.user
                     : field == u"密码"_s   ? f.password
                     : field == u"QQ"_s     ? f.qq
                     : field == u"手机"_s   ? f.phone
                                            : f.group;
    // A run of x passes the other checks in all the listed fields, the address included, so the
    // length alone decides.
    value = repeat(length);
    e.fill(f);
    e.save();
    QCOMPARE(e.rowsNamed(f.name).size(), size_t(accepted ? 1 : 0));
    if (accepted) {
        QVERIFY(h->dialogs.shown.isEmpty());
    } else {
        QCOMPARE(h->dialogs.texts(), QStringList{TooLong});
        // Nothing changed: the boxes keep what was typed and closing asks for no reload.
        QCOMPARE(e.w->fields(), f);
        QVERIFY(!e.w->editorChanged());
    }
}

void TestEditor::optionAsValue_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");

    const auto badAddress = [](const QString &piece) {
        return u"地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！"_s.arg(piece);
    };
    QTest::newRow("an ssh option as the address")
        << u"-oProxyCommand=nohup sh -c id"_s << u"admin"_s << badAddress(u"-oProxyCommand=nohup sh -c id"_s);
    QTest::newRow("the second address") << u"10.0.0.1,-oX=1"_s << u"admin"_s << badAddress(u"-oX=1"_s);
    // Pieces are separated by commas only, so the text with both its colons is quoted as one.
    QTest::newRow("a port that is no number") << u"foo:bar:99999"_s << u"admin"_s << badAddress(u"foo:bar:99999"_s);
    QTest::newRow("an option as the user") << u"10.0.0.1"_s << u"-oProxyCommand=x"_s << Entries::BadUserText;
}

// What PuTTY or WinBox would read as an option is refused where it is typed, and nothing is saved.
void TestEditor::optionAsValue()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, message);
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    Entries::Fields f = newHost();
    f.ip = address;
    f.user = user;
    e.fill(f);
    e.save();
    QCOMPARE(e.rowsNamed(f.name).size(), size_t(0));
    QCOMPARE(h->dialogs.texts(), QStringList{message});
    QCOMPARE(e.w->fields(), f);
}

// A character the vault would give back changed (here one without a code page form) is refused, not saved as "?".
void TestEditor::unstorableCharacter()
{
    auto h = openAt(SecurityLevel::Level2);
    QVERIFY(h);
    Editor e(*h);
    Entries::Fields f = newHost();
    // U+E831 lies in Unicode's private use area. One such character between two plain letters is
    // enough to refuse the whole entry.
    f.password = u"p\ue831w"_s;
    e.fill(f);
    e.save();
    QCOMPARE(e.rowsNamed(f.name).size(), size_t(0));
    QCOMPARE(h->dialogs.texts(), QStringList{Entries::UnstorableText});
    QCOMPARE(e.w->fields(), f);
    // Stays false, as for a text that is too long. A press refused for an empty field does set it,
    // see incomplete().
    QVERIFY(!e.w->editorChanged());
}

void TestEditor::incomplete_data()
{
    QTest::addColumn<QString>("field");
    // Group and jump host have no row, so nothing is said here about leaving those two empty.
    for (const char *f : {"名称", "IP地址", "用户名", "密码", "QQ", "手机", "备注", "类型"})
        QTest::newRow(f) << QString::fromUtf8(f);
}

void TestEditor::incomplete()
{
    QFETCH(QString, field);
    auto h = openAt(SecurityLevel::Level1);
    QVERIFY(h);
    Editor e(*h);
    Entries::Fields f = newHost();
    e.fill(f);
    // Each kind of box is emptied in its own way. The type box cannot be edited, so its selection
    // is removed; line() returns null for the name and the user, which are editable combo boxes.
    if (field == u"类型"_s)
        e.combo(field)->setCurrentIndex(-1);
    else if (e.line(field))
        e.line(field)->clear();
    else
        e.combo(field)->setEditText(QString());
    e.save();
    QCOMPARE(h->dialogs.texts(), QStringList{Incomplete});
    QVERIFY(e.rowsNamed(f.name).empty());
    QVERIFY(e.w->editorChanged()); // the press passed the length check
}

void TestEditor::addThenOverwrite()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    const Entries::Fields f = newHost();
    e.fill(f);
    e.save();
    QVERIFY(h->dialogs.shown.isEmpty());
    // Added with star, time and recycle bin left NULL; the boxes cleared but for type and group.
    const std::vector<EntryRow> rows = e.rowsNamed(f.name);
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(rows[0].star.isNull() && rows[0].starTime.isNull() && rows[0].recycled.isNull());
    // QQ, phone and remark go back to 无 and not to an empty text, so those boxes count as filled
    // for the next entry.
    QCOMPARE(e.w->fields(),
             (Entries::Fields{u""_s, u""_s, u""_s, u""_s, u"无"_s, u"无"_s, u"无"_s, u"ssh"_s, u"机房"_s}));
    QCOMPARE(e.names().count(f.name), 1);

    // The same name again: overwrite after the question; No writes nothing.
    Entries::Fields changed = f;
    changed.password = u"n3w pass'\"%"_s;
    changed.group = u"新组"_s; // typed, not in the list
    e.fill(changed);
    // Declines the one question the press will raise. After that both the stored entry and the
    // boxes must be as they were.
    h->dialogs.questionAnswers = {false};
    e.save();
    QCOMPARE(h->dialogs.texts(), QStringList{u"确定要修改用户"_s + f.name + u"?修改后数据将无法恢复!"_s});
    QCOMPARE(*h->session.store().load(*h->session.store().key(f.name)), f);
    QCOMPARE(e.w->fields(), changed);

    // Yes overwrites the row in place, keeping its star and recycle state.
    {
        const QString key = *h->session.store().key(f.name);
        // Set through the store and not the editor, which has no box for it. The overwrite
        // therefore has to keep a value that it was never given.
        h->session.store().setStar(key, 3, QDateTime::currentDateTime());
    }
    h->dialogs.questionAnswers = {true};
    e.save();
    const std::vector<EntryRow> after = e.rowsNamed(f.name);
    QCOMPARE(after.size(), size_t(1));
    QCOMPARE(after[0].star, u"3"_s);
    QCOMPARE(*h->session.store().load(*h->session.store().key(f.name)), changed);
    // The group shows 无 after this overwrite, whereas after the add above it still showed 机房.
    QCOMPARE(e.combo(u"用户组"_s)->currentText(), u"无"_s);
    // Once and not twice: overwriting must not put the name into the list again.
    QCOMPARE(e.names().count(f.name), 1);
}

void TestEditor::renameAddsASecondEntry()
{
    auto h = openAt(SecurityLevel::Level2);
    QVERIFY(h);
    Editor e(*h);
    e.choose(u"core-router"_s);
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.0.0.1:8291"_s);
    // The name decides which row is written. A changed name therefore does not rename the loaded
    // entry: core-router stays and core-router-2 is added beside it.
    e.combo(u"名称"_s)->setEditText(u"core-router-2"_s);
    e.save();
    QCOMPARE(e.rowsNamed(u"core-router"_s).size(), size_t(1));
    QCOMPARE(e.rowsNamed(u"core-router-2"_s).size(), size_t(1));
    QVERIFY(e.names().contains(u"core-router-2"_s));
}

void TestEditor::deleteRemovesEveryRowWithTheKey()
{
    QList<EntryRow> entries = officeEntries();
    // The copy comes later in the table and gets an address of its own, which shows below which of
    // the two rows was loaded.
    entries << entries[0]; // two rows share the name core-router
    entries.last().ip = u"10.0.0.99"_s;
    auto h = openAt(SecurityLevel::Level4, entries);
    QVERIFY(h);
    Editor e(*h);
    e.choose(u"core-router"_s);
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.0.0.99"_s); // the last row wins
    const Entries::Fields shown = e.w->fields();
    e.remove();
    QVERIFY(h->dialogs.shown.isEmpty()); // no question
    QVERIFY(e.rowsNamed(u"core-router"_s).empty());
    QVERIFY(!e.names().contains(u"core-router"_s));
    QCOMPARE(e.w->fields(), shown); // the boxes still show it
    QVERIFY(e.w->editorChanged());
    // Saving them again re-creates the entry.
    e.save();
    // Two rows were deleted but only one comes back, as the boxes hold a single entry.
    QCOMPARE(e.rowsNamed(u"core-router"_s).size(), size_t(1));
}

void TestEditor::deleteFollowsThisWindowsLastLoadOrSave_data()
{
    // Each step: "choose NAME" from the list, "type NAME" over the name box, "save, no" (the overwrite declined),
    // "back" from the main window, "elsewhere NAME" (another window acts on NAME last).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("deleted"); // the one entry gone afterwards; empty: none
    QTest::newRow("load, delete") << QStringList{u"choose Spare"_s} << u"Spare"_s;
    // The box no longer names the loaded entry, so delete must touch neither: zzz does not exist
    // and edge-router is not what the user sees.
    QTest::newRow("load, type another name, delete")
        << QStringList{u"choose edge-router"_s, u"type zzz"_s} << QString();
    // Once the typed name equals the loaded one again, delete works without a new load.
    QTest::newRow("load, type another name, type it back, delete")
        << QStringList{u"choose edge-router"_s, u"type zzz"_s, u"type edge-router"_s} << u"edge-router"_s;
    // The declined save counts as well. Its press makes Spare the name that delete goes by,
    // although core-router was the last entry loaded.
    QTest::newRow("load, another name, save declined, delete")
        << QStringList{u"choose core-router"_s, u"type Spare"_s, u"save, no"_s} << u"Spare"_s;
    // Coming back with an unknown name loads nothing, so Spare must not be deleted on the strength
    // of the earlier load.
    QTest::newRow("load, unknown name, back, delete")
        << QStringList{u"choose Spare"_s, u"type no such host"_s, u"back"_s} << QString();
    // Nothing was loaded or saved in this window, so what the main window did to Spare must not
    // become a target here.
    QTest::newRow("fresh window, delete") << QStringList{u"elsewhere Spare"_s} << QString();
    // The action on edge-router elsewhere must not move this window's target away from Spare.
    QTest::newRow("load, another window acts, delete")
        << QStringList{u"choose Spare"_s, u"elsewhere edge-router"_s} << u"Spare"_s;
}

void TestEditor::deleteFollowsThisWindowsLastLoadOrSave()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, deleted);
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    QVERIFY(e.bringToFront());
    for (const QString &step : steps) {
        // Takes all that follows the first space, so "type no such host" gives "no such host".
        // Steps without a name do not use the value.
        const QString name = step.section(u' ', 1);
        if (step.startsWith(u"choose "_s)) {
            e.choose(name);
        } else if (step.startsWith(u"type "_s)) {
            e.typeOver(e.combo(u"名称"_s), name);
        } else if (step == u"save, no"_s) {
            const QString typed = e.combo(u"名称"_s)->currentText();
            h->dialogs.questionAnswers = {false};
            e.save();
            QCOMPARE(h->dialogs.texts().last(), u"确定要修改用户"_s + typed + u"?修改后数据将无法恢复!"_s);
        } else if (step == u"back"_s) {
            e.w->activate();
        } else if (step.startsWith(u"elsewhere "_s)) {
            // The main window's row menu acts on its own selection.
            if (h->names().isEmpty())
                h->tick();
            clickRow(h->list(), h->rowOf(name));
            h->window->findChild<QAction *>(u"放入回收站"_s)->trigger();
            h->window->findChild<QAction *>(u"放入回收站"_s)->trigger();
        } else {
            QFAIL(qPrintable(step));
        }
    }
    const Entries::Fields shown = e.w->fields();
    e.remove();
    // An answer left over would mean that an expected question did not come up.
    QVERIFY(h->dialogs.questionAnswers.isEmpty());
    QStringList gone;
    // Looks at all the office entries, so a wrong or a second deletion shows up too.
    for (const EntryRow &r : officeEntries())
        if (e.rowsNamed(r.name).empty())
            gone << r.name;
    QCOMPARE(gone, deleted.isEmpty() ? QStringList() : QStringList{deleted});
    QCOMPARE(e.w->fields(), shown); // the boxes keep what they show
}

void TestEditor::typingStaysAsTyped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // core-router, Spare, admin/root/administrator and the group 机房 are in the lists.
    QTest::newRow("名称, start of a name") << u"名称"_s << u"core"_s;
    // The list holds Spare. The box has to keep the small letter and must not take over the
    // spelling of the item.
    QTest::newRow("名称, a name in another case") << u"名称"_s << u"spare"_s;
    QTest::newRow("名称, a whole name") << u"名称"_s << u"Spare"_s;
    QTest::newRow("用户名, start of an item") << u"用户名"_s << u"ro"_s;
    QTest::newRow("用户名, an item in another case") << u"用户名"_s << u"ADMIN"_s;
    QTest::newRow("用户组, start of a group") << u"用户组"_s << u"机"_s;
}

void TestEditor::typingStaysAsTyped()
{
    // No completion and no case folding: the box holds the keys pressed, also once the focus has left it, and
    // typing a name loads nothing over what the other boxes hold (only a choice from the list does).
    QFETCH(QString, box);
    QFETCH(QString, typed);
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    QVERIFY(e.bringToFront());
    // A marker: loading an entry would put that entry's address over 10.5.5.5.
    e.typeOver(e.line(u"IP地址"_s), u"10.5.5.5"_s);
    QComboBox *c = e.combo(box);
    e.typeOver(c, typed);
    QCOMPARE(c->currentText(), typed);
    // An editable combo box can settle on a matching item when it loses the focus, so the text is
    // compared before and after Tab.
    QTest::keyClick(c, Qt::Key_Tab);
    QTRY_VERIFY(!c->hasFocus());
    QCOMPARE(c->currentText(), typed);
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.5.5.5"_s);
    // Enter in the box neither completes nor loads.
    e.typeOver(c, typed);
    QTest::keyClick(c, Qt::Key_Return);
    QCOMPARE(c->currentText(), typed);
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.5.5.5"_s);
    QVERIFY(h->dialogs.shown.isEmpty());
}

void TestEditor::nameInAnotherCaseIsAnotherEntry()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    QVERIFY(e.bringToFront());
    const std::vector<EntryRow> spare = e.rowsNamed(u"Spare"_s);
    Entries::Fields f = newHost();
    // The name is left out of the filling and typed with key presses, since completion or case
    // folding could turn spare into Spare there. f gets its name back for the last comparison.
    f.name.clear();
    e.fill(f);
    e.typeOver(e.combo(u"名称"_s), u"spare"_s);
    e.save();
    QVERIFY(h->dialogs.shown.isEmpty()); // added, not an overwrite of Spare
    QCOMPARE(e.rowsNamed(u"Spare"_s), spare);
    QCOMPARE(e.rowsNamed(u"spare"_s).size(), size_t(1));
    f.name = u"spare"_s;
    QCOMPARE(*h->session.store().load(*h->session.store().key(f.name)), f);
}

void TestEditor::storedFormsPerLevel_data()
{
    QTest::addColumn<SecurityLevel>("level");
    for (int l = 0; l < 4; ++l)
        QTest::addRow("level %d", l) << SecurityLevel(l);
}

void TestEditor::storedFormsPerLevel()
{
    // Each value in its level's stored form, and texts outside code page 936 back exactly as typed.
    QFETCH(SecurityLevel, level);
    // Quotes, dashes and percent signs in these texts would upset a statement or a search pattern
    // put together as plain text. The yen sign and the clef lie outside code page 936, and the
    // clef takes two UTF-16 units.
    const QString jumpHost = u"跳板机 'j' ¥𝄞"_s;
    auto h = openAt(level, {EntryBuilder(jumpHost, u"10.0.0.9"_s).type(u"ssh"_s)});
    QVERIFY(h);
    Editor e(*h);
    Entries::Fields f{u"路由¥𝄞'--"_s, u"10.0.0.1,fe80::1%eth0"_s, u"ad'min"_s, u"p€ss ¥𝄞'\"%_;"_s, u"007"_s,
                      u"+86 1"_s,     u"备注 🙂"_s,           u"mstsc"_s,  u"组 'x' %"_s,      jumpHost};
    e.fill(f);
    e.save();
    QVERIFY(h->dialogs.shown.isEmpty());
    const std::vector<EntryRow> stored = h->session.vault->readEntries();
    QCOMPARE(stored.size(), size_t(2));
    FieldCipher cipher;
    // A second key scheme, set up from the same password and level but apart from the window's
    // session. It supplies the expected stored form.
    KeyScheme fresh(cipher);
    TestVault::enterLevel(fresh, Password, level);
    EntryRow plain{f.name, f.ip, f.user, f.password, f.qq, f.phone, f.remark, f.type, f.group, {}, {}, {}};
    plain.via = f.via;
    // Row 0 is the jump host and row 1 the entry just added. Comparing stored forms works because
    // a scheme turns the same text into the same form each time, which the lookup by name depends
    // on too.
    QCOMPARE(stored[1], TestVault::encrypt(fresh, plain));
    const bool shuffled = level >= SecurityLevel::Level2;
    // Below Level2 the name and the remark are stored as typed, from Level2 on they are changed
    // too. Address and password differ from the typed text at all the levels tested.
    QCOMPARE(stored[1].name == f.name, !shuffled);
    QCOMPARE(stored[1].remark == f.remark, !shuffled);
    QVERIFY(stored[1].ip != f.ip && stored[1].password != f.password);
    // The jump host is stored exactly as its own name is.
    QCOMPARE(stored[1].via, stored[0].name);
    // Read back through a fresh editor: exactly as typed.
    e.w->close();
    Editor again(*h);
    again.choose(f.name);
    QCOMPARE(again.w->fields(), f);
}

void TestEditor::nullsAndUnknownType()
{
    QList<EntryRow> entries{officeEntries()[0]};
    entries[0].qq = QString();
    entries[0].remark = QString();
    entries[0].group = QString();
    entries[0].type = u"telnet"_s;
    auto h = openAt(SecurityLevel::Level4, entries);
    QVERIFY(h);
    Editor e(*h);
    e.choose(u"core-router"_s);
    QCOMPARE(e.line(u"QQ"_s)->text(), u""_s);
    QCOMPARE(e.line(u"备注"_s)->text(), u""_s);
    QCOMPARE(e.combo(u"用户组"_s)->currentText(), u""_s);
    // telnet is not one of the four types offered, so nothing is selected and no other type is put
    // in its place. The NULL columns above show as empty boxes and not as 无.
    QCOMPARE(e.combo(u"类型"_s)->currentIndex(), -1);
    // The type must be chosen (and the empty boxes filled) before the entry can be saved.
    e.line(u"QQ"_s)->setText(u"1"_s);
    e.line(u"备注"_s)->setText(u"r"_s);
    e.save();
    QCOMPARE(h->dialogs.texts(), QStringList{Incomplete});
}

void TestEditor::jumpHostBox()
{
    QList<EntryRow> entries = officeEntries();
    entries << EntryBuilder(u"堡垒机"_s, u"10.8.8.8"_s).type(u"ssh"_s).recycled(u"1"_s);
    // Made another type by an older version after it was chosen: shown as stored, not dropped unseen.
    entries << EntryBuilder(u"behind"_s, u"10.0.0.5"_s).unfilled().via(u"Spare"_s);
    auto h = openAt(SecurityLevel::Level4, entries);
    QVERIFY(h);
    Editor e(*h);
    // Only the ssh entries, in table order, the recycle bin included.
    QCOMPARE(e.items(u"跳板"_s), (QStringList{u""_s, u"Edge-Switch"_s, u"堡垒机"_s}));
    QCOMPARE(e.w->findChild<QLabel *>(u"跳板标题"_s)->buddy(), e.combo(u"跳板"_s));

    e.choose(u"behind"_s);
    // Spare is not an ssh entry and so is not among the listed items. The box takes it in for this
    // one entry, and the list further down shows that it leaves again.
    QCOMPARE(e.combo(u"跳板"_s)->currentText(), u"Spare"_s);
    e.save(); // refused before the question whether to write over it
    QCOMPARE(h->dialogs.texts(), QStringList{u"跳板“Spare”不是 ssh 类型的条目！取消操作！"_s});
    // The refused save must not have cleared or replaced the stored value.
    QCOMPARE(h->session.store().load(*h->session.store().key(u"behind"_s))->via, u"Spare"_s);

    // Chosen, saved over the entry, loaded again.
    h->dialogs.shown.clear();
    e.choose(u"behind"_s);
    e.combo(u"跳板"_s)->setCurrentIndex(e.combo(u"跳板"_s)->findText(u"堡垒机"_s));
    h->dialogs.questionAnswers = {true};
    e.save();
    QCOMPARE(h->dialogs.shown.size(), 1);            // the question only
    QCOMPARE(e.combo(u"跳板"_s)->currentIndex(), 0); // cleared with the other boxes
    e.choose(u"core-router"_s);
    QCOMPARE(e.combo(u"跳板"_s)->currentIndex(), 0);
    e.choose(u"behind"_s);
    QCOMPARE(e.combo(u"跳板"_s)->currentText(), u"堡垒机"_s);
    QCOMPARE(e.items(u"跳板"_s), (QStringList{u""_s, u"Edge-Switch"_s, u"堡垒机"_s})); // Spare is gone from it

    // A jump host in use is not deleted.
    h->dialogs.shown.clear();
    e.choose(u"堡垒机"_s);
    e.remove();
    QCOMPARE(h->dialogs.texts(), QStringList{u"“堡垒机”是behind的跳板，请先修改这些条目的跳板！取消操作！"_s});
    QCOMPARE(e.rowsNamed(u"堡垒机"_s).size(), size_t(1));

    // Taken away: the first item.
    h->dialogs.shown.clear();
    e.choose(u"behind"_s);
    e.combo(u"跳板"_s)->setCurrentIndex(0);
    h->dialogs.questionAnswers = {true};
    e.save();
    QVERIFY(h->session.store().load(*h->session.store().key(u"behind"_s))->via.isEmpty());
    // The column goes back to NULL and does not keep an encrypted empty text. The loaded field
    // checked above would be empty either way.
    QVERIFY(e.rowsNamed(u"behind"_s)[0].via.isNull());
    // The delete that was refused before goes through now, because no entry names this one as its
    // jump host any longer.
    e.choose(u"堡垒机"_s);
    e.remove();
    QVERIFY(e.rowsNamed(u"堡垒机"_s).empty());
}

void TestEditor::jumpHostChains_data()
{
    // Stored entries as "NAME TYPE [JUMP HOST]" (written as they are, as an older version or another tool could), then
    // the entry saved, and what the save says; empty: it is saved.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("refusal");
    const QString dangling = u"跳板“%1”不存在！取消操作！"_s;
    const QString loop = u"跳板链回到了已经过的条目：%1！取消操作！"_s;
    QTest::newRow("none") << QStringList{u"J ssh"_s} << u"A winbox"_s << QString();
    QTest::newRow("one jump") << QStringList{u"J ssh"_s} << u"A mstsc J"_s << QString();
    QTest::newRow("chain of three") << QStringList{u"J1 ssh"_s, u"J2 ssh J1"_s, u"J3 ssh J2"_s} << u"A winbox J3"_s
                                    << QString();
    QTest::newRow("written over, the same jump host")
        << QStringList{u"J ssh"_s, u"A winbox J"_s} << u"A mstsc J"_s << QString();
    // The vault is empty here, and still the answer is the text for an entry that names itself,
    // not the one for a missing entry.
    QTest::newRow("itself") << QStringList{} << u"A ssh A"_s << u"条目不能做自己的跳板！取消操作！"_s;
    // Names are compared with their case: j does not find J.
    QTest::newRow("no such entry") << QStringList{u"J ssh"_s} << u"A ssh j"_s << dangling.arg(u"j"_s);
    QTest::newRow("not ssh") << QStringList{u"W winbox"_s} << u"A ssh W"_s
                             << u"跳板“W”不是 ssh 类型的条目！取消操作！"_s;
    // J itself is a valid jump host. The walk goes on to J's own jump host Z, and the message
    // names Z as the missing one.
    QTest::newRow("a jump host's own is gone") << QStringList{u"J ssh Z"_s} << u"A ssh J"_s << dangling.arg(u"Z"_s);
    QTest::newRow("back to itself over one") << QStringList{u"B ssh A"_s} << u"A ssh B"_s << loop.arg(u"A → B → A"_s);
    QTest::newRow("back to itself over two")
        << QStringList{u"B ssh C"_s, u"C ssh A"_s} << u"A ssh B"_s << loop.arg(u"A → B → C → A"_s);
    // The loop need not pass through the saved entry. A leads into B → C → B, and the walk ends at
    // the first name it meets a second time.
    QTest::newRow("a loop further on") << QStringList{u"B ssh C"_s, u"C ssh B"_s} << u"A winbox B"_s
                                       << loop.arg(u"A → B → C → B"_s);
    // Looks in the other direction: the saved entry has no jump host but serves A and C as theirs,
    // and as a winbox entry it could no longer do so.
    QTest::newRow("a jump host made another type")
        << QStringList{u"J ssh"_s, u"A winbox J"_s, u"C mstsc J"_s} << u"J winbox"_s
        << u"“J”是A、C的跳板，请先修改这些条目的跳板！取消操作！"_s;
    QTest::newRow("a jump host that stays ssh") << QStringList{u"J ssh"_s, u"A winbox J"_s} << u"J ssh"_s << QString();
}

// The chain is followed by name through the stored entries, checked where it is written as well as before.
void TestEditor::jumpHostChains()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, saved);
    QFETCH(QString, refusal);
    const auto entry = [](const QString &text) {
        // value(2) gives an empty text when there is no third word, which stands for no jump host;
        // f[2] would be out of range.
        const QStringList f = text.split(u' ');
        return EntryBuilder(f[0], u"10.0.0.1"_s).type(f[1]).via(f.value(2));
    };
    QList<EntryRow> entries;
    for (const QString &s : stored)
        entries << entry(s);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, entries);
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    TestVault::signInKeys(keys, *db, Password, SecurityLevel::Level3);
    EntryStore store(*db, keys);
    const Entries::Fields f = entry(saved);
    // Asks for the verdict without writing. The add or overwrite below has to come to the same one
    // by itself.
    QCOMPARE(store.jumpRefusal({f}), refusal);
    const bool exists = store.exists(*store.key(f.name));
    // Taken before the attempt, so that a refused save can be shown to leave the file the same
    // byte for byte.
    const std::optional<QByteArray> before = TestVault::fileBytes(dir.dbPath());
    QString text;
    if (refusal.isEmpty()) {
        exists ? store.overwrite(f) : store.add(f);
        QCOMPARE(*store.load(*store.key(f.name)), f);
    } else {
        EXPECT_VAULT_ERROR(exists ? store.overwrite(f) : store.add(f), text);
        QCOMPARE(text, refusal);
        // Closes the database before the file is read again, so nothing it still held back is
        // missed. The store works on this database and must not be used after this.
        db.reset();
        QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
    }
}

void TestEditor::activationReloadsAndPlaceholderName()
{
    QList<EntryRow> entries = officeEntries();
    entries << EntryBuilder(u"名称"_s, u"10.7.7.7"_s);
    auto h = openAt(SecurityLevel::Level4, entries);
    QVERIFY(h);
    Editor e(*h);
    // An entry literally named 名称 is not loaded by coming to the front, only by choosing it.
    QVERIFY(e.line(u"IP地址"_s)->text().isEmpty());
    e.choose(u"名称"_s);
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.7.7.7"_s);

    e.choose(u"Spare"_s);
    // An edit that was not saved. Coming back loads Spare again, which replaces it with the stored
    // empty QQ.
    e.line(u"QQ"_s)->setText(u"unsaved"_s);
    e.w->activate(); // back from the main window
    QCOMPARE(e.line(u"QQ"_s)->text(), u""_s);
    // A name not in the vault loads nothing: the boxes keep what they show.
    e.combo(u"名称"_s)->setEditText(u"no such host"_s);
    e.w->activate();
    QCOMPARE(e.line(u"IP地址"_s)->text(), u"10.9.9.9"_s);
}

void TestEditor::activationOnlyFromTheProgramsWindows()
{
    // A message box closing gives the editor the focus back without reloading over what is being typed; coming
    // back from the main window reloads.
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    QVERIFY(QTest::qWaitForWindowActive(e.w));
    e.choose(u"Spare"_s);
    e.line(u"QQ"_s)->setText(u"typing"_s);
    {
        // A real message box with the editor as its parent, since only a real window takes the
        // focus away. It is gone at the end of this block.
        QMessageBox box(QMessageBox::NoIcon, u"t"_s, u"填写内容长度不合法！取消操作！"_s, QMessageBox::Ok, e.w);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
    }
    e.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e.w));
    // A reload would have brought back the stored empty QQ.
    QCOMPARE(e.line(u"QQ"_s)->text(), u"typing"_s);
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    e.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e.w));
    // The reload follows from the activation event, which may be handled a little later, so the
    // value is waited for.
    QTRY_COMPARE(e.line(u"QQ"_s)->text(), u""_s);
}

void TestEditor::closeRequestsReloadOnlyAfterAChange()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    {
        Editor e(*h);
        h->tick();
        QVERIFY(!h->window->reloadRequested());
        e.w->close();
        QVERIFY(!h->window->reloadRequested());
    }
    // The closed window is deleted with a delay. Waiting for that makes sure the next Editor gets
    // a new window and not the one that is going away.
    QTRY_VERIFY(!h->window->editor()); // discarded
    Editor e(*h);
    e.fill(newHost());
    e.save();
    QVERIFY(!h->window->reloadRequested()); // the list waits for the editor to close
    e.w->close();
    QVERIFY(h->window->reloadRequested());
    // The tick carries out the requested reload; only then does the list show the new name.
    h->tick();
    QVERIFY(h->names().contains(newHost().name));
}

void TestEditor::longAddressInput()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    e.line(u"IP地址"_s)->setText(u"1.1.1.1"_s);
    QLabel *title = e.w->findChild<QLabel *>(u"地址标题"_s);
    const QString many = u"10.0.0.1:8291,10.0.0.2:8291,10.0.0.3:8291,10.0.0.4:8291"_s;
    // One answer for each of the three clicks: a short text, Cancel as a null text, and four
    // addresses. The first two leave the box alone, which the unchanged defaults of the later
    // prompts prove. Only the third is taken over.
    h->dialogs.inputAnswers = {u"1.2.3"_s, QString(), many};
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(title, Qt::LeftButton);
    QCOMPARE(h->dialogs.shown[0].title, u"输入框"_s);
    QCOMPARE(h->dialogs.shown[0].text, u"输入IP地址内容"_s);
    QCOMPARE(h->dialogs.inputDefaults, (QStringList{u"1.1.1.1"_s, u"1.1.1.1"_s, u"1.1.1.1"_s}));
    QCOMPARE(e.line(u"IP地址"_s)->text(), many);
}

void TestEditor::passwordShownOnlyWhileFocused()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    e.w->show();
    e.w->activateWindow();
    // The focus reaches a box only in an active window, so the test waits for that before it moves
    // the focus about.
    QVERIFY(QTest::qWaitForWindowActive(e.w));
    QLineEdit *pw = e.line(u"密码"_s);
    QCOMPARE(pw->echoMode(), QLineEdit::Password);
    pw->setFocus();
    QTRY_COMPARE(pw->echoMode(), QLineEdit::Normal);
    e.line(u"QQ"_s)->setFocus();
    QTRY_COMPARE(pw->echoMode(), QLineEdit::Password);
}

void TestEditor::rowMenuOpensTheEntry()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    h->tick();
    clickRow(h->list(), h->rowOf(u"edge-router"_s));
    h->window->findChild<QAction *>(u"编辑当前行数据"_s)->trigger();
    EditorWindow *w = h->window->editor();
    QVERIFY(w);
    w->activate();
    QCOMPARE(w->findChild<QComboBox *>(u"名称"_s)->currentText(), u"edge-router"_s);
    QCOMPARE(w->findChild<QLineEdit *>(u"QQ"_s)->text(), u"88888"_s);
    QCOMPARE(w->findChild<QComboBox *>(u"类型"_s)->currentText(), u"winbox3"_s);
    QCOMPARE(w->findChild<QComboBox *>(u"用户组"_s)->currentText(), u"机房"_s);
    // Opening the editor must leave the row selected. selectedIndex() is one higher than the row
    // number that rowOf() gives.
    QCOMPARE(h->window->selectedIndex(), h->rowOf(u"edge-router"_s) + 1);
}

void TestEditor::parse_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<bool>("extended");
    QTest::newRow("32") << u"32"_s << true << 32 << true << false;
    QTest::newRow("32,H") << u"32,H"_s << true << 32 << true << true;
    // Only a capital H directly behind the comma asks for the extended set; a small h, or a space
    // before the H, does not.
    QTest::newRow("32,h") << u"32,h"_s << true << 32 << true << false;
    QTest::newRow("32, H") << u"32, H"_s << true << 32 << true << false;
    QTest::newRow("16,6") << u"16,6"_s << true << 16 << true << false;
    QTest::newRow("1") << u"1"_s << true << 1 << true << false;
    QTest::newRow("128") << u"128"_s << true << 128 << true << false;
    QTest::newRow("129") << u"129"_s << true << 129 << false << false;
    QTest::newRow("0") << u"0"_s << true << 0 << false << false;
    // A number, but out of range. The length in this row is not compared, as parse() looks at it
    // only for answers in range.
    QTest::newRow("-5") << u"-5"_s << true << 0 << false << false;
    // The fraction is cut off and not rounded: 3.7 gives 3.
    QTest::newRow("fraction") << u"3.7"_s << true << 3 << true << false;
    QTest::newRow("letters") << u"abc"_s << false << 0 << false << false;
    QTest::newRow("empty") << u""_s << false << 0 << false << false;
    // The two parts are read apart from each other: the H is seen although there is no number
    // before it.
    QTest::newRow("H alone") << u",H"_s << false << 0 << false << true;
}

void TestEditor::parse()
{
    QFETCH(QString, answer);
    QFETCH(bool, isNumber);
    QFETCH(int, length);
    QFETCH(bool, inRange);
    QFETCH(bool, extended);
    const PasswordGenerator::Request r = PasswordGenerator::parse(answer);
    QCOMPARE(r.isNumber, isNumber);
    // Without a number neither the range nor the length has a meaning, so only the H is compared.
    if (isNumber) {
        QCOMPARE(r.inRange(), inRange);
        if (inRange)
            QCOMPARE(r.length, length);
    }
    QCOMPARE(r.extended, extended);
}

void TestEditor::generatedCharacters()
{
    QCOMPARE(PasswordGenerator::BaseSet.size(), 62);
    QCOMPARE(PasswordGenerator::ExtendedSet.size(), 84);
    for (int length : {1, 32, 128})
        QCOMPARE(PasswordGenerator::generate(length, false).size(), length);
    // Without H only the base set's characters appear, and all of them can.
    const QString many = PasswordGenerator::generate(8000, false);
    // With 8000 draws from 62 characters each one is expected about 129 times, so one that is
    // missing here can practically not be drawn at all.
    QSet<QChar> seen;
    for (QChar c : many) {
        QVERIFY2(PasswordGenerator::BaseSet.contains(c), qPrintable(QString(c)));
        seen.insert(c);
    }
    QCOMPARE(seen.size(), 62);
}

void TestEditor::extendedSetIsUniform()
{
    // Chi-square over the 84 characters: every one reachable, none favoured. With 83 degrees of freedom the
    // statistic exceeds 140 with a probability of about 1 in 30,000.
    const int perCharacter = 300;
    const QString text = PasswordGenerator::generate(84 * perCharacter, true);
    QHash<QChar, int> counts;
    for (QChar c : text) {
        QVERIFY(PasswordGenerator::ExtendedSet.contains(c));
        ++counts[c];
    }
    // Has to come before the sum: a character that was not drawn has no entry in counts and would
    // add nothing to the statistic.
    QCOMPARE(counts.size(), 84);
    // Each character adds its squared distance from 300, divided by 300. One drawn 330 times adds
    // 900 / 300 = 3.
    double chi2 = 0;
    for (int n : counts)
        chi2 += std::pow(n - perCharacter, 2) / perCharacter;
    QVERIFY2(chi2 < 140, qPrintable(QString::number(chi2)));
}

void TestEditor::generatorDialog_data()
{
    QTest::addColumn<QStringList>("answers"); // a null text is Cancel
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("length"); // 0: nothing generated
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QStringList>("messages");
    // A default QString is null, which is not the same as the empty text in the row below. Null is
    // Cancel, while the empty text is an answer that holds no number.
    const QString cancel;
    QTest::newRow("default") << QStringList{u"32"_s} << 1 << 32 << false << QStringList{Copied};
    QTest::newRow("no number, then 32,H")
        << QStringList{u"abc"_s, u""_s, u"32,H"_s} << 3 << 32 << true << QStringList{Copied};
    // A number out of range ends the matter with a message; the prompt does not come back as it
    // does for letters.
    QTest::newRow("129") << QStringList{u"129"_s} << 1 << 0 << false
                         << QStringList{u"密码合法长度为1-128，请勿超出范围！"_s};
    // The first Cancel brings the prompt up once more, the second ends it without a message.
    QTest::newRow("cancel twice") << QStringList{cancel, cancel} << 2 << 0 << false << QStringList{};
    QTest::newRow("cancel, then 16") << QStringList{cancel, u"16"_s} << 2 << 16 << false << QStringList{Copied};
}

void TestEditor::generatorDialog()
{
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(int, length);
    QFETCH(bool, extended);
    QFETCH(QStringList, messages);
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    // A known content, so that the rows in which nothing is generated can show that the clipboard
    // was left alone.
    QApplication::clipboard()->setText(u"before"_s);
    h->dialogs.inputAnswers = answers;
    QTest::mouseDClick(e.w->findChild<QLabel *>(u"密码标题"_s), Qt::LeftButton);
    QStringList shownMessages;
    int shownPrompts = 0;
    // Prompts and messages are recorded in one list. Here the prompts are counted and the message
    // texts are kept for the comparison.
    for (const auto &box : h->dialogs.shown) {
        if (box.kind == ScriptedDialogs::Kind::Input) {
            ++shownPrompts;
            QCOMPARE(box.text, Prompt);
            QCOMPARE(box.title, u"生成随机密码"_s);
        } else {
            shownMessages << box.text;
            QCOMPARE(box.icon, Dialogs::Icon::Information);
            QCOMPARE(box.title, u"注意："_s);
        }
    }
    QCOMPARE(shownPrompts, prompts);
    QCOMPARE(h->dialogs.inputDefaults.first(), u"32"_s);
    QCOMPARE(shownMessages, messages);
    const QString password = e.line(u"密码"_s)->text();
    // For a length of 0 this checks that the box stayed empty.
    QCOMPARE(password.size(), length);
    if (length == 0) {
        QCOMPARE(QApplication::clipboard()->text(), u"before"_s);
        return;
    }
    QCOMPARE(QApplication::clipboard()->text(), password);
    QCOMPARE(e.line(u"密码"_s)->echoMode(), QLineEdit::Normal); // shown in clear
    // Checks only that no character falls outside the set. Whether a special character turns up in
    // 32 draws is left to chance, so it is not asked for.
    const QString &set = extended ? PasswordGenerator::ExtendedSet : PasswordGenerator::BaseSet;
    for (QChar c : password)
        QVERIFY(set.contains(c));
}

void TestEditor::generatorLeavesAFilledBoxAlone()
{
    auto h = openAt(SecurityLevel::Level4);
    QVERIFY(h);
    Editor e(*h);
    e.line(u"密码"_s)->setText(u"typed"_s);
    QTest::mouseDClick(e.w->findChild<QLabel *>(u"密码标题"_s), Qt::LeftButton); // an input box would fail
    QVERIFY(h->dialogs.shown.isEmpty());
    QCOMPARE(e.line(u"密码"_s)->text(), u"typed"_s);
}

void TestEditor::clipboardRetried()
{
    ScriptedDialogs dialogs;
    int tries = 0;
    // The function passed in stands for one attempt to fill the clipboard. It fails twice and
    // succeeds on the third of at most five tries, so it must not be called a fourth time.
    PasswordGenerator::placeOnClipboard(
        dialogs, [&] { return ++tries == 3; }, 5, 1);
    QCOMPARE(tries, 3);
    QCOMPARE(dialogs.texts(), QStringList{Copied});
    dialogs.clear();
    tries = 0;
    // The condition is never true, so all five tries are used up and the user gets the other
    // message.
    PasswordGenerator::placeOnClipboard(
        dialogs, [&] { return ++tries < 0; }, 5, 1);
    QCOMPARE(tries, 5);
    QCOMPARE(dialogs.texts(), QStringList{u"剪切板被外部程序独占，请关闭部分程序后重试！"_s});
}

// Creates a full QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"

/*
 * Tests the notepad window on real vault files and compares three views of each action: what the
 * widgets show, which boxes came up, and what the vault's rows hold. NotepadHarness keeps the
 * vault, the session, the scripted boxes and the window together; prepare() has to succeed before
 * open(), and the helpers that click or read widgets need an open window. Notes are stored
 * encrypted, names under the data key and then shuffled, texts under the derived key. keysFor()
 * works both keys out again so the stored forms can be checked without the key scheme. Reopening
 * is tested by dropping the window and making another on the same file.
 */
#include "BuildSettings.h"
#include "core/session/Session.h"
#include "core/tools/Notepad.h"
#include "core/vault/FieldCipher.h"
#include "core/vault/Shuffles.h"
#include "gui/tools/NotepadWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace Qt::StringLiterals;

// Lets a security level be a column type for addColumn() and QFETCH.
Q_DECLARE_METATYPE(SecurityLevel)

namespace {

// Longer than the eight characters the keys are made from, so a derived key exists and the cut to
// eight is exercised.
const QString Password = u"Adm1n#2024pass"_s;
const QString FirstUse = u"这是第一次使用，正在初始化数据库。"_s;
// Shown for a cancelled name box as well, not only for a short name.
const QString TooShort = u"输入的笔记名称过短，新建笔记失败！"_s;
const QString Exists = u"该笔记名已存在！"_s;
const QString TooLong = u"记事本内容过长无法记录！"_s;
const QString NothingToSave = u"你没有选择你要保存的笔记。请先选中。"_s;
const QString Gone = u"该笔记不存在！"_s;
const QString NothingToDelete = u"没有选择需要删除的笔记！"_s;
const QString Copied = u"已将内容复制到剪切板！"_s;
const QString NoKey = u"密码少于8位，无法加密笔记。"_s;
// A text from outside code page 936 next to Chinese, the yen and euro signs and a line break.
const QString Awkward = u"机房交换机 🐱 ¥€ 𝄞\n第二行 'quote\" 100%"_s;

// A signed-in session over a vault of its own, and the notepad window on it.
struct NotepadHarness
{
    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the dialogs and session it works on, and the directory goes last.
    TempAppDir dir;
    Session session;
    ScriptedDialogs dialogs;
    std::unique_ptr<NotepadWindow> window;

    // False when the sign-in does not reach the level the vault was made at. The new vault has no
    // notepad table; the first window opened on it makes one.
    bool prepare(SecurityLevel level = SecurityLevel::Level3, const QString &password = Password)
    {
        TestVault::make(dir.dbPath(), level, password, {});
        return TestVault::signIn(session, dir.path(), password, level);
    }

    // A window as the toolbox makes it: the notes loaded, then shown.
    NotepadWindow &open()
    {
        // The assignment builds the new window before it destroys an old one. Tests that reopen
        // therefore reset the pointer first, so two windows never work on the session at once.
        window = std::make_unique<NotepadWindow>(session.store(), dialogs);
        window->show();
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that returns a reference.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("notepad window not exposed");
        return *window;
    }

    // Looked up on each call, so the result stays right after the window has been replaced.
    QListWidget *list() const { return window->findChild<QListWidget *>(u"笔记本"_s); }
    QPlainTextEdit *text() const { return window->findChild<QPlainTextEdit *>(u"记事本内容"_s); }
    QString counter() const { return window->findChild<QLabel *>(u"字数统计"_s)->text(); }

    void click(const QString &button) const
    {
        auto *b = window->findChild<QPushButton *>(button);
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Names from top to bottom, which is the order the notes have in the table and not an
    // alphabetical one.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }

    QStringList selectedNames() const
    {
        QStringList out;
        for (const QListWidgetItem *item : list()->selectedItems())
            out << item->text();
        return out;
    }

    // A click on the note's line, as the user opens it.
    void select(const QString &name) const
    {
        // Exactly one line must match, so a note listed twice fails here instead of one of the two
        // being clicked.
        const QList<QListWidgetItem *> found = list()->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(found.front()).center());
    }

    // Adds a note through 添加笔记, answering the name box.
    void add(const QString &name)
    {
        // The answer is queued before the click because the name box asks for it while the click
        // is handled. A null name stands for Cancel.
        dialogs.inputAnswers << name;
        click(u"添加"_s);
    }

    // The text box's content as the user would leave it (the way a paste puts it there).
    void setText(const QString &content) const
    {
        // Inserting over the selection is an edit like the user's; setPlainText() would load a new
        // document and drop its undo history.
        text()->selectAll();
        text()->insertPlainText(content);
    }

    // The message boxes shown so far, without the input boxes.
    QStringList messages() const
    {
        // Lets a test check that no message appeared even though add() always brings up an input
        // box.
        QStringList out;
        for (const ScriptedDialogs::Shown &s : dialogs.shown)
            if (s.kind == ScriptedDialogs::Kind::Message)
                out << s.text;
        return out;
    }

    // The rows as stored, still encrypted and read past the window, so they show what was really
    // written and not what is on display.
    std::vector<VaultDatabase::NoteRow> rows() const { return session.vault->readNotes(); }
};

// The keys of a vault at this level with this password, worked out here rather than asked of the key scheme.
struct Keys
{
    // data encrypts the note names, derived the note texts.
    QString data, derived;
};
// Gives the keys for levels 0 to 3, the ones storedFormsAtEveryLevel() goes through.
Keys keysFor(SecurityLevel level, const QString &password)
{
    FieldCipher cipher;
    const QString first8 = password.left(8);
    Keys k;
    // The derived key is the last eight characters of the encrypted password beginning. It does
    // not depend on the level, so a note's text is stored the same way at all the levels tested
    // here.
    k.derived = cipher.EncryptString(first8, QString::fromUtf16(BuildSettings::DerivationKey)).right(8);
    switch (level) {
    case SecurityLevel::Level0:
        // At level 0 the data key is a build setting, and the password plays no part in it.
        k.data = QString::fromUtf16(BuildSettings::LegacyKey);
        break;
    case SecurityLevel::Level1:
        k.data = first8;
        break;
    // Levels 2 and 3 share this form: the same eight characters as at level 1, in shuffled order.
    default:
        k.data = KeyShuffle(first8);
    }
    return k;
}

} // namespace

class TestNotepad : public QObject
{
    Q_OBJECT

private slots:
    void firstOpeningMakesTheTableOnce();
    void addNames_data();
    void addNames();
    void addExistingName();
    void saveRefusals_data();
    void saveRefusals();
    void savedTextLimit();
    void unstorableText();
    void deleteThenSave();
    void openingAnotherNoteDropsChanges();
    void counterCountsCharacters_data();
    void counterCountsCharacters();
    void doubleClickCopies();
    void awkwardTextsSurviveAReopen();
    void storedFormsAtEveryLevel_data();
    void storedFormsAtEveryLevel();
    void shortPasswordWritesNothing();
    void unreadableTextIsNotShownAsAnother();
    void openingAgainShowsTheSameWindow();
    void lineEndsStayAsStored_data();
    void lineEndsStayAsStored();
};

// The first window on a vault makes the table and says so; a second window finds the table, stays
// silent and lists the note added in between.
void TestNotepad::firstOpeningMakesTheTableOnce()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    // Proves that the table checked further down is made by opening the window and was not there
    // already.
    QVERIFY(!h.session.vault->TableExists(u"notepad"_s));
    h.open();
    QCOMPARE(h.dialogs.texts(), QStringList{FirstUse});
    QVERIFY(h.names().isEmpty());
    QVERIFY(h.session.vault->TableExists(u"notepad"_s));
    // Exactly the two columns, seen from outside the program where the shell is there.
    if (!TestVault::sqlcipherShell().isEmpty()) {
        // A separate program reads the file here, so this sees what is on disk rather than what
        // the session believes.
        const TestVault::ShellResult r = TestVault::runSqlcipher(
            h.dir.dbPath(), TestVault::keyPragma(TestVault::dbPassword()) + u"PRAGMA table_info(notepad);\n"_s);
        QCOMPARE(r.exitCode, 0);
        QStringList columns;
        // The shell prints one column per line with its fields split by bars, as in 0|笔记名|..., so
        // field 1 is the column's name.
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            columns << line.section(u'|', 1, 1);
        QCOMPARE(columns, (QStringList{u"笔记名"_s, u"笔记内容"_s}));
    }
    // These hold without the shell too, but they would not notice a column too many.
    QVERIFY(h.session.vault->ColumnExists(u"notepad"_s, u"笔记名"_s));
    QVERIFY(h.session.vault->ColumnExists(u"notepad"_s, u"笔记内容"_s));

    h.add(u"第一条笔记"_s);
    h.window.reset();
    h.dialogs.clear();
    h.open();
    QCOMPARE(h.dialogs.texts(), QStringList{});
    QCOMPARE(h.names(), QStringList{u"第一条笔记"_s});
    QCOMPARE(h.rows().size(), size_t(1));
}

// The least length is four, counted in characters: 交换机 takes six bytes in code page 936 and is
// still refused, while 核心机房 and abcd both pass.
void TestNotepad::addNames_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("added");
    QTest::newRow("cancelled") << QString() << false;
    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("3 characters") << u"abc"_s << false;
    QTest::newRow("3 Chinese characters") << u"交换机"_s << false;
    QTest::newRow("4 characters") << u"abcd"_s << true;
    QTest::newRow("4 Chinese characters") << u"核心机房"_s << true;
    // Quotes have to arrive in the table as part of the name and must not be read as SQL.
    QTest::newRow("quotes") << u"x' OR '1'='1"_s << true;
}

void TestNotepad::addNames()
{
    QFETCH(QString, answer);
    QFETCH(bool, added);
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"已有笔记"_s);
    h.setText(u"旧的内容"_s);
    // Forgets the boxes of the setup, so the positions and counts below refer to the second add()
    // alone.
    h.dialogs.clear();
    h.dialogs.inputDefaults.clear();

    h.add(answer);
    // An accepted name brings up the name box only; a refused one is followed by a message.
    QCOMPARE(h.dialogs.shown.size(), added ? 1 : 2);
    QCOMPARE(h.dialogs.shown[0].kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(h.dialogs.shown[0].text, u"输入新笔记名称"_s);
    QCOMPARE(h.dialogs.shown[0].title, u"输入框"_s);
    QCOMPARE(h.dialogs.inputDefaults, QStringList{u""_s});
    // A refusal leaves everything as it was, the unsaved text in the box included.
    if (!added) {
        QCOMPARE(h.dialogs.shown[1].text, TooShort);
        QCOMPARE(h.names(), QStringList{u"已有笔记"_s});
        QCOMPARE(h.selectedNames(), QStringList{u"已有笔记"_s});
        QCOMPARE(h.text()->toPlainText(), u"旧的内容"_s);
        QCOMPARE(h.rows().size(), size_t(1));
        return;
    }
    QCOMPARE(h.names(), (QStringList{u"已有笔记"_s, answer}));
    QCOMPARE(h.selectedNames(), QStringList{answer});
    // A new note starts with the text 无内容, three characters long, and takes the place of the other
    // note's unsaved text.
    QCOMPARE(h.text()->toPlainText(), u"无内容"_s);
    QCOMPARE(h.counter(), u"3字节"_s);
    QCOMPARE(h.rows().size(), size_t(2));
}

// A name already in use is refused without touching the note that has it or the unsaved text on
// screen.
void TestNotepad::addExistingName()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"路由器备忘"_s);
    h.setText(u"未保存的修改"_s);
    h.dialogs.clear();
    h.add(u"路由器备忘"_s);
    QCOMPARE(h.dialogs.texts(), (QStringList{u"输入新笔记名称"_s, Exists}));
    QCOMPARE(h.names(), QStringList{u"路由器备忘"_s});
    QCOMPARE(h.text()->toPlainText(), u"未保存的修改"_s);
    QCOMPARE(h.rows().size(), size_t(1));
}

void TestNotepad::saveRefusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing selected") << u"fresh window"_s << NothingToSave;
    QTest::newRow("note deleted meanwhile") << u"gone"_s << Gone;
}

// Both situations have text in the box but no row to put it in. In the second, the window still
// lists and selects the deleted note, so only the vault can tell that it is gone.
void TestNotepad::saveRefusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"交换机笔记"_s);
    h.add(u"路由器笔记"_s);
    if (situation == u"fresh window"_s) {
        h.window.reset();
        h.open();
        QVERIFY(h.selectedNames().isEmpty());
    } else {
        // Another window of the program took it away.
        QCOMPARE(h.session.vault->deleteNotes(*h.session.keys.EncryptField(Column::NoteName, u"路由器笔记"_s)), 1);
    }
    // Taken after the deletion, so a save that put the missing note back would show up as an extra
    // row.
    const auto before = h.rows();
    h.setText(u"新的内容"_s);
    h.dialogs.clear();
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{message});
    const auto after = h.rows();
    QCOMPARE(after.size(), before.size());
    // Compares the stored forms, which also catches the text landing in one of the other notes.
    for (size_t i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].text, before[i].text);
}

void TestNotepad::savedTextLimit()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"长笔记测试"_s);
    h.dialogs.clear();

    // TooLong - 2 characters and one more make 65530, the longest text accepted. The limit counts
    // characters: with Chinese text the bytes are far more.
    const QString longest = QString(Notepad::TooLong - 2, u'中') + u"x"_s;
    QCOMPARE(longest.size(), 65530);
    h.text()->setPlainText(longest);
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{});
    QCOMPARE(h.session.keys.DecryptField(Column::NoteText, h.rows().front().text), longest);

    // One character more, 65531, equals Notepad::TooLong and is refused; the row keeps the text
    // saved before.
    h.text()->setPlainText(longest + u"y"_s);
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{TooLong});
    QCOMPARE(h.session.keys.DecryptField(Column::NoteText, h.rows().front().text), longest);

    // The length rule comes first, with or without a selection.
    h.dialogs.clear();
    // Without a selection the other refusal would apply as well, so the message shows which rule
    // is checked first.
    h.list()->clearSelection();
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{TooLong});
}

// A text the note would give back changed (U+E831 has no code page form: it came back as "?") is refused, and the
// note keeps what it had.
void TestNotepad::unstorableText()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"字符测试"_s);
    h.dialogs.clear();
    // A first save that works gives the note a known text, which the refused save below must leave
    // in place.
    h.setText(u"before"_s);
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{});
    QCOMPARE(h.rows().size(), size_t(1));

    // The escape takes exactly four hex digits, so the b after it is a letter of its own: the
    // unstorable character stands between two ordinary ones.
    h.setText(u"a\ue831b"_s);
    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{u"记事本内容含有无法保存的字符！"_s});
    QCOMPARE(h.session.keys.DecryptField(Column::NoteText, h.rows().front().text), u"before"_s);
}

// After a deletion no note is selected, though the deleted note's text stays in the box. If a
// neighbour were selected instead, the next save would overwrite it with that text.
void TestNotepad::deleteThenSave()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"第一条笔记"_s);
    h.add(u"第二条笔记"_s);
    h.add(u"第三条笔记"_s);
    // Takes the middle note, so there is a neighbour on either side that could wrongly be selected
    // next.
    h.select(u"第二条笔记"_s);
    h.setText(u"第二条的内容"_s);
    h.click(u"保存"_s);
    h.dialogs.clear();

    h.click(u"删除"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{});
    QCOMPARE(h.names(), (QStringList{u"第一条笔记"_s, u"第三条笔记"_s}));
    QVERIFY(h.selectedNames().isEmpty());
    // The counter goes back to zero even though the box still shows the old text.
    QCOMPARE(h.counter(), u"0字节"_s);
    QCOMPARE(h.text()->toPlainText(), u"第二条的内容"_s);
    QCOMPARE(h.rows().size(), size_t(2));

    h.click(u"保存"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{NothingToSave});
    h.dialogs.clear();
    h.click(u"删除"_s);
    QCOMPARE(h.dialogs.texts(), QStringList{NothingToDelete});
    QCOMPARE(h.rows().size(), size_t(2));
    // Neither of the others took the deleted note's text.
    for (const auto &row : h.rows())
        QCOMPARE(h.session.keys.DecryptField(Column::NoteText, row.text), u"无内容"_s);
}

// Opening a note reads it from the vault again, so unsaved text is dropped without a question.
void TestNotepad::openingAnotherNoteDropsChanges()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"交换机笔记"_s);
    h.setText(u"交换机的内容"_s);
    h.click(u"保存"_s);
    // Adding a note selects it, so the text set next belongs to 路由器笔记 and not to the note just
    // saved.
    h.add(u"路由器笔记"_s);
    h.setText(u"没有保存"_s);
    h.select(u"交换机笔记"_s);
    QCOMPARE(h.text()->toPlainText(), u"交换机的内容"_s);
    QCOMPARE(h.counter(), u"6字节"_s);
    h.select(u"路由器笔记"_s);
    QCOMPARE(h.text()->toPlainText(), u"无内容"_s);
    // A click on the line already selected opens it again too.
    h.setText(u"又没有保存"_s);
    h.select(u"路由器笔记"_s);
    QCOMPARE(h.text()->toPlainText(), u"无内容"_s);
    QCOMPARE(h.counter(), u"3字节"_s);
    // The only message is the one from the first opening: neither switch warned about unsaved
    // text.
    QCOMPARE(h.messages(), QStringList{FirstUse});
}

// The label says 字节 but the number counts characters: 机房A gives 3, although it takes five bytes in
// code page 936.
void TestNotepad::counterCountsCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("counter");
    QTest::newRow("two Chinese characters") << u"中文"_s << u"2字节"_s;
    QTest::newRow("ASCII") << u"dis int br"_s << u"10字节"_s;
    QTest::newRow("mixed") << u"机房A"_s << u"3字节"_s;
}

void TestNotepad::counterCountsCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, counter);
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"计数测试用"_s);
    // Empties the starting text 无内容 with a key press, so the counter is also seen going down to
    // zero.
    h.text()->selectAll();
    QTest::keyClick(h.text(), Qt::Key_Delete);
    QCOMPARE(h.counter(), u"0字节"_s);
    // Chinese arrives from the input method as committed text.
    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QCoreApplication::sendEvent(h.text(), &commit);
    QCOMPARE(h.text()->toPlainText(), typed);
    QCOMPARE(h.counter(), counter);
}

void TestNotepad::doubleClickCopies()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"复制测试用"_s);
    h.setText(Awkward);
    // An old text on the clipboard, so the check fails if the double click copies nothing.
    QGuiApplication::clipboard()->setText(u"stale"_s);
    h.dialogs.clear();
    // The text box gets mouse events on its viewport. The whole text is copied, not just the word
    // under the pointer.
    QTest::mouseDClick(h.text()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(QGuiApplication::clipboard()->text(), Awkward);
    QCOMPARE(h.dialogs.texts(), QStringList{Copied});
}

// Saves texts outside code page 936 and reads them through a second session with keys of its own,
// so nothing can come from the first session's memory.
void TestNotepad::awkwardTextsSurviveAReopen()
{
    const QString name = u"笔记🐱名"_s;
    {
        NotepadHarness h;
        QVERIFY(h.prepare());
        h.open();
        // First in the table but last by alphabet, and aaaa is added at the end, so a sorted list
        // would fail the order check.
        h.add(u"zzzz 最后加的在前"_s);
        h.add(name);
        h.setText(Awkward);
        h.click(u"保存"_s);
        h.add(u"aaaa"_s);
        QCOMPARE(h.messages(), QStringList{FirstUse});

        // The same vault file, a new run of the program.
        Session again;
        QVERIFY(TestVault::signIn(again, h.dir.path(), Password, SecurityLevel::Level3));
        // The window goes first because it works on the vault closed in the next line.
        h.window.reset();
        h.session.vault.reset();
        h.window = std::make_unique<NotepadWindow>(again.store(), h.dialogs);
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        QCOMPARE(h.names(), (QStringList{u"zzzz 最后加的在前"_s, name, u"aaaa"_s}));
        h.select(name);
        QCOMPARE(h.text()->toPlainText(), Awkward);
        // QString::size() counts UTF-16 units, so the cat and the clef, outside the basic plane,
        // count as two each.
        QCOMPARE(h.counter(), QString::number(Awkward.size()) + u"字节"_s);
        // The second session was declared after the harness and is destroyed before it, so its
        // window has to go here.
        h.window.reset();
    }
}

void TestNotepad::storedFormsAtEveryLevel_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 0") << SecurityLevel::Level0;
    QTest::newRow("level 1") << SecurityLevel::Level1;
    QTest::newRow("level 2") << SecurityLevel::Level2;
    QTest::newRow("level 3") << SecurityLevel::Level3;
}

// Checks the stored bytes against keys worked out by keysFor(), so an error made the same way in
// writing and reading would still be found.
void TestNotepad::storedFormsAtEveryLevel()
{
    QFETCH(SecurityLevel, level);
    NotepadHarness h;
    QVERIFY(h.prepare(level));
    h.open();
    h.add(u"核心交换机"_s);
    // The note added last is the selected one, so the awkward text goes into this row and the
    // first row keeps 无内容.
    h.add(u"note 🐱"_s);
    h.setText(Awkward);
    h.click(u"保存"_s);

    const Keys k = keysFor(level, Password);
    FieldCipher cipher;
    const auto rows = h.rows();
    QCOMPARE(rows.size(), size_t(2));
    // Names are shuffled once more after encryption and texts are not. The name key changes with
    // the level, the text key does not.
    QCOMPARE(rows[0].name, NameShuffle(cipher.EncryptString(u"核心交换机"_s, k.data)));
    QCOMPARE(rows[0].text, cipher.EncryptString(u"无内容"_s, k.derived));
    QCOMPARE(rows[1].name, NameShuffle(cipher.EncryptString(u"note 🐱"_s, k.data)));
    QCOMPARE(rows[1].text, cipher.EncryptString(Awkward, k.derived));
    QCOMPARE(cipher.DecryptString(rows[1].text, k.derived), Awkward);
}

void TestNotepad::shortPasswordWritesNothing()
{
    // An old vault at level 1 whose password is under 8 characters: there is no derived key to encrypt under.
    NotepadHarness h;
    // Seven characters, one short of what the derived key needs; the sign-in at level 1 works all
    // the same.
    QVERIFY(h.prepare(SecurityLevel::Level1, u"short12"_s));
    QVERIFY(h.session.keys.DerivedKey.isEmpty());
    h.open();
    h.add(u"不能加密的笔记"_s);
    // The table is made and the name is asked for before the missing key is noticed, but neither
    // the list nor the vault gets the note.
    QCOMPARE(h.dialogs.texts(), (QStringList{FirstUse, u"输入新笔记名称"_s, NoKey}));
    QVERIFY(h.names().isEmpty());
    QCOMPARE(h.rows().size(), size_t(0));
}

void TestNotepad::unreadableTextIsNotShownAsAnother()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    h.open();
    h.add(u"好的笔记"_s);
    h.setText(u"好笔记的内容"_s);
    h.click(u"保存"_s);
    // A damaged text: no cipher text at all.
    h.session.vault->insertNote({*h.session.keys.EncryptField(Column::NoteName, u"坏的笔记"_s), u"not base64!"_s});
    h.window.reset();
    h.dialogs.clear();
    h.open();
    // The readable note is opened first so that its text is in the box when the damaged one is
    // clicked; a failed read that left the box alone would show it.
    h.select(u"好的笔记"_s);
    h.select(u"坏的笔记"_s);
    QCOMPARE(h.messages(), QStringList{u"该笔记无法解密。"_s});
    // Showing the other note's text here would let 保存笔记 copy it over this one.
    QCOMPARE(h.text()->toPlainText(), u""_s);
    QCOMPARE(h.counter(), u"0字节"_s);
}

void TestNotepad::openingAgainShowsTheSameWindow()
{
    NotepadHarness h;
    QVERIFY(h.prepare());
    // Goes through the program's own open() and not the harness, whose window pointer stays null
    // in this test.
    QPointer<NotepadWindow> first = NotepadWindow::open(h.session.store(), h.dialogs);
    QVERIFY(first->isVisible());
    QCOMPARE(first->objectName(), u"记事本窗口"_s);
    QCOMPARE(first->windowTitle(), u"记事本"_s);
    QCOMPARE(NotepadWindow::open(h.session.store(), h.dialogs), first.data());
    QCOMPARE(h.dialogs.texts(), QStringList{FirstUse}); // loaded once
    // Closing deletes the window, so the next open() must build a new one and not hand out the old
    // pointer.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QPointer<NotepadWindow> second = NotepadWindow::open(h.session.store(), h.dialogs);
    QVERIFY(second);
    // No harness member owns this window, so it is closed here while the session is still there.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(second.isNull());
}

// Each row gives the stored text, what is typed at its end, and the exact text the save must
// leave.
void TestNotepad::lineEndsStayAsStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // at the end of the text; "\n" is the Enter key; empty: no edit
    QTest::addColumn<QString>("saved");
    const QString windows = u"第一行\r\n第二行\r\n"_s;
    QTest::newRow("CR LF, not edited") << windows << QString() << windows;
    QTest::newRow("CR LF, edited") << windows << u"X"_s << windows + u"X"_s;
    // The Enter key gives the line end the note already uses: CR LF here, LF alone in the next
    // row.
    QTest::newRow("CR LF, a line added") << windows << u"Y\nZ"_s << windows + u"Y\r\nZ"_s;
    QTest::newRow("LF, edited") << u"a\nb"_s << u"c\nd"_s << u"a\nbc\nd"_s;
    // The text box would give the lone CR back as LF, so an unedited text has to be saved from
    // what was stored.
    QTest::newRow("a lone CR, not edited") << u"a\rb"_s << QString() << u"a\rb"_s;
}

void TestNotepad::lineEndsStayAsStored()
{
    // A note written on Windows ends its lines with CR LF; the text box shows lines and gives back LF alone.
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const QString name = u"行尾笔记"_s;
    NotepadHarness h;
    QVERIFY(h.prepare());
    // Writes the note directly, as the window could not produce these line ends. It also makes the
    // table, so opening shows no first-use message.
    TestVault::addNotes(h.dir.dbPath(), Password, SecurityLevel::Level3, {{name, stored}});
    h.open();
    h.select(name);
    // Counts what is stored and not what is shown: the CR LF text has 3 + 2 + 3 + 2 = 10
    // characters, while the box with its single LFs holds 8.
    QCOMPARE(h.counter(), QString::number(stored.size()) + u"字节"_s);
    // Typing goes in at the cursor, which has to be at the end for the expected texts to hold.
    h.text()->moveCursor(QTextCursor::End);
    for (const QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(h.text(), Qt::Key_Return);
        else
            QTest::keyClicks(h.text(), QString(c));
    }
    // The counter counts what 保存笔记 writes.
    QCOMPARE(h.counter(), QString::number(saved.size()) + u"字节"_s);
    h.click(u"保存"_s);
    QCOMPARE(h.messages(), QStringList());
    // Reads the decrypted row from the vault, where a changed line end shows; the text box would
    // hide it.
    QCOMPARE(TestVault::readNotes(*h.session.vault, h.session.keys), (QList<TestVault::Note>{{name, saved}}));
    // Saved and opened again, it reads the same.
    h.select(name);
    QCOMPARE(h.counter(), QString::number(saved.size()) + u"字节"_s);
}

QTEST_MAIN(TestNotepad)
#include "tst_notepad.moc"

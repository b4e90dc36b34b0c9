/*
 * Drives the import window through a real main window, with scripted dialogs standing in for the
 * user's answers and a vault file in a test folder. Each test builds an Import, which triggers the
 * menu item and finds the window; choose() fills the inputs, and run() presses a button and waits
 * for the reading thread to finish. The tests then compare the result text, the dialogs that were
 * shown and the vault file on disk. Scripted answers have to be set before the click that uses
 * them, and w has to be checked before any accessor is called.
 */
#include "core/interchange/ImportFormats.h"
#include "gui/interchange/ImportWindow.h"
#include "support/EntryBuilder.h"
#include "support/MainWindowHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace MainWindowHarness;
using namespace Qt::StringLiterals;

namespace {

// The macro has to expand to a string literal, since QStringLiteral builds its data at compile
// time. The slash at the end lets a test append a bare file name.
const QString Fixtures = QStringLiteral(KESTROVA_IMPORT_FIXTURES) + u'/';

const QStringList SshNotes{u"ssh_config:2：Include ~/.ssh/config.d/* 未读取，只导入本文件。"_s,
                           u"ssh_config:8：Host bastion 跳板机 有多个名称，以 bastion 导入。"_s,
                           u"ssh_config:39：Match 块未导入。"_s};
// An IPv6 host, stored bare: its password is asked like the others'.
QString sshV6(const QString &group, const QString &more = {})
{
    // The columns are tab-separated and end with the group. `more` has to bring its own leading
    // tab, as in "\t（将询问密码）"; left out, the line ends at the group, as it does after an import.
    return u"添加\tdb-v6\t2001:db8::15\tssh\t"_s + group + more;
}
// Expected only while overwriting is off. The tests that use it add no core-router themselves, so
// it has to be in the vault that openWindow() sets up; with overwriting on, the same host gives a
// 覆盖 line instead.
const QString SshExists = u"跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31"_s;
const QByteArray KeePassXcHeader = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                                   "\"Last Modified\",\"Created\"\n";

QString prompt(const QString &name)
{
    // Has to match the window's wording exactly, because the prompts shown are compared as whole
    // strings, in order.
    return u"“%1”的密码（留空则跳过）："_s.arg(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folder is made first because QFile::open does not create folders. A short write
    // counts as failure too.
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The main window's import window, opened from the list's right-click menu.
struct Import
{
    // The harness owns the main window, and w is found among that window's children, so it must
    // not be deleted here or used after h is gone.
    std::unique_ptr<Harness> h = openWindow();
    ImportWindow *w = nullptr;

    Import()
    {
        // A failed check in a constructor could not end the calling test, so failure is passed on
        // as a null w, which each test verifies first.
        if (!h)
            return;
        h->tick();
        // Looked up by object name, which is 导入 without the caption's ellipsis.
        QAction *item = h->window->rowMenu()->findChild<QAction *>(u"导入"_s);
        if (item)
            item->trigger();
        // Relies on trigger() having created the window by the time it returns; if the item was
        // missing or opened nothing, w stays null.
        w = h->window->findChild<ImportWindow *>();
    }

    // These accessors look widgets up by object name on every call and check neither w nor the
    // outcome, so renaming a widget in the window breaks the tests here.
    QComboBox *format() const { return w->findChild<QComboBox *>(u"格式"_s); }
    QLineEdit *path() const { return w->findChild<QLineEdit *>(u"文件"_s); }
    QLineEdit *group() const { return w->findChild<QLineEdit *>(u"用户组"_s); }
    QComboBox *type() const { return w->findChild<QComboBox *>(u"类型"_s); }
    QCheckBox *overwrite() const { return w->findChild<QCheckBox *>(u"覆盖同名条目"_s); }
    QString result() const { return w->findChild<QPlainTextEdit *>(u"结果"_s)->toPlainText(); }
    void click(const QString &button) const { QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton); }
    // 预览 or 导入: the file is read on another thread, and the buttons come back when all is done.
    bool run(const QString &button) const
    {
        // The window has to disable 预览 before this click returns. If it did so later, the wait
        // below would see the button still enabled and succeed before the file had been read.
        click(button);
        // Waits on 预览 even when 导入 was pressed, since both buttons come back together. Gives false
        // after 30 seconds.
        return QTest::qWaitFor([this] { return w->findChild<QPushButton *>(u"预览"_s)->isEnabled(); }, 30000);
    }

    // The choices a user makes before 预览 or 导入; an empty group and type index 0 leave both to the source.
    void choose(const QString &formatName, const QString &file, const QString &groupName = {}, int typeIndex = 0,
                bool overwriteExisting = false) const
    {
        // Has to come first: changing the format puts that format's default path into 文件 and would
        // replace a path typed earlier. The index in names() serves as the box's index because
        // both have the same order, which menuItemOpensTheWindow checks.
        format()->setCurrentIndex(int(ImportFormats::names().indexOf(formatName)));
        // keyClicks adds to what is there, so without this the file would be appended to the
        // format's default path.
        path()->clear();
        QTest::keyClicks(path(), file);
        group()->setText(groupName); // keyClicks types ASCII only
        type()->setCurrentIndex(typeIndex);
        overwrite()->setChecked(overwriteExisting);
    }

    // Reads the vault file rather than the window's list, so entries written by an import are
    // found before the list has refreshed.
    QList<EntryRow> stored() const { return TestVault::readPlain(h->dir.dbPath(), Password, SecurityLevel::Level3); }
};

} // namespace

// Lets these types be used as data columns. The macro specialises a template and so stands outside
// any namespace; QList<EntryRow> gets its metatype from the element type.
Q_DECLARE_METATYPE(Dialogs::PathKind)
Q_DECLARE_METATYPE(EntryRow)

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void menuItemOpensTheWindow();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. Each run builds its own Import, so rows do not share a window.
    void pathChooser_data();
    void pathChooser();
    void previewWritesNothing_data();
    void previewWritesNothing();
    void importAsksMissingPasswords_data();
    void importAsksMissingPasswords();
    void malformedFile_data();
    void malformedFile();
    void readsOffTheWindowsThread();
    void refusedWriteAddsNothing_data();
    void refusedWriteAddsNothing();
};

// 导入… comes after the row's four items, set apart, and opens a fixed-size window; asked again, the same one.
void TestImportWindow::menuItemOpensTheWindow()
{
    Import i;
    QVERIFY(i.w);
    QStringList captions, names;
    for (const QAction *a : i.h->window->rowMenu()->actions()) {
        // A separator has no caption of its own, so it is written as "-" to have its position
        // compared along with the items.
        captions << (a->isSeparator() ? u"-"_s : a->text());
        names << a->objectName();
    }
    QCOMPARE(captions, (QStringList{u"星标"_s, u"编辑"_s, u"回收站"_s, u"删除"_s, u"-"_s, u"导入…"_s}));
    QCOMPARE(names.last(), u"导入"_s);

    // Showing may need the event loop to turn, so this polls instead of checking once.
    QTRY_VERIFY(i.w->isVisible());
    QCOMPARE(i.w->windowTitle(), u"导入"_s);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(i.w->minimumSize(), i.w->maximumSize());
    QStringList formats;
    for (int f = 0; f < i.format()->count(); ++f)
        formats << i.format()->itemText(f);
    // The order matters as well as the names, because choose() and pathChooser() turn a position
    // in names() into an index of this box.
    QCOMPARE(formats, ImportFormats::names());
    QCOMPARE(i.path()->text(), ImportFormats::find(u"ssh-config"_s)->defaultPath());
    // The extra item is index 0, which leaves the type to the source; the type at position n of
    // Entries::Types is therefore index n + 1.
    QCOMPARE(i.type()->count(), 1 + Entries::Types.size());

    // A second trigger has to bring back the existing window. Creating another would make the
    // count below 2.
    i.h->window->rowMenu()->findChild<QAction *>(u"导入"_s)->trigger();
    QCOMPARE(i.h->window->findChildren<ImportWindow *>().size(), 1);
    QVERIFY(i.h->dialogs.shown.isEmpty());
}

void TestImportWindow::pathChooser_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Dialogs::PathKind>("kind");
    QTest::addColumn<QString>("answer"); // empty: Cancel
    QTest::addColumn<QString>("path");   // in 文件 afterwards

    // Taken from the format rather than written out, so that the cancel row holds whatever the
    // default path is.
    const QString putty = ImportFormats::find(u"putty-sessions"_s)->defaultPath();
    QTest::newRow("a folder for PuTTY's sessions")
        << u"putty-sessions"_s << Dialogs::PathKind::Folder << u"/srv/sessions"_s << u"/srv/sessions"_s;
    QTest::newRow("a file for a CSV") << u"csv"_s << Dialogs::PathKind::File << u"/srv/hosts.csv"_s
                                      << u"/srv/hosts.csv"_s;
    QTest::newRow("cancel keeps the path") << u"putty-sessions"_s << Dialogs::PathKind::Folder << QString() << putty;
}

// 浏览… chooses what the format reads, starting at the path shown (the format's default path).
void TestImportWindow::pathChooser()
{
    QFETCH(QString, format);
    QFETCH(Dialogs::PathKind, kind);
    QFETCH(QString, answer);
    QFETCH(QString, path);
    Import i;
    QVERIFY(i.w);
    i.format()->setCurrentIndex(int(ImportFormats::names().indexOf(format)));
    const QString start = ImportFormats::find(format)->defaultPath();
    QCOMPARE(i.path()->text(), start);
    // Queued before the click because the chooser is answered while the click is being handled.
    i.h->dialogs.pathAnswers << answer;
    i.click(u"浏览"_s);
    QCOMPARE(i.h->dialogs.pathStarts.size(), 1);
    // A format without a default path leaves 文件 empty, and the chooser then starts in the home
    // folder rather than at an empty path.
    QCOMPARE(i.h->dialogs.pathStarts[0].first, start.isEmpty() ? QDir::homePath() : start);
    QCOMPARE(i.h->dialogs.pathStarts[0].second, kind);
    QCOMPARE(i.path()->text(), path);
}

void TestImportWindow::previewWritesNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file"); // in the fixtures, or written from `bytes` into the test's folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("lines");

    // Six hosts reach the plan: five are added and core-router is skipped as existing, which gives
    // the 5, 0 and 1 of the last line. The notes are not counted.
    QTest::newRow("ssh_config") << u"ssh-config"_s << u"ssh_config"_s << QByteArray() << QString() << 0 << false
                                << SshNotes +
                                       QStringList{
                                           u"添加\tbastion\t203.0.113.10:2222\tssh\t无\t（将询问密码）"_s,
                                           u"添加\t北京-核心\t10.1.0.1\tssh\t无\t（将询问密码）"_s,
                                           sshV6(u"无"_s, u"\t（将询问密码）"_s),
                                           u"添加\tweb 01\tweb01.example.com\tssh\t无\t（将询问密码）"_s,
                                           u"添加\tnouser\t10.1.0.9\tssh\t无\t（将询问密码）"_s,
                                           SshExists,
                                           u"试运行，没有写入：将添加 5 个，覆盖 0 个，跳过 1 个（已存在 1）。"_s};
    // Differs from the row above in two ways: the group replaces 无 on every entry line, and
    // core-router moves from skipped to overwritten. An overwritten entry also needs its password,
    // so it carries the same remark as the added ones.
    QTest::newRow("ssh_config, overwrite, into a group")
        << u"ssh-config"_s << u"ssh_config"_s << QByteArray() << u"机房"_s << 0 << true
        << SshNotes + QStringList{u"添加\tbastion\t203.0.113.10:2222\tssh\t机房\t（将询问密码）"_s,
                                  u"添加\t北京-核心\t10.1.0.1\tssh\t机房\t（将询问密码）"_s,
                                  sshV6(u"机房"_s, u"\t（将询问密码）"_s),
                                  u"添加\tweb 01\tweb01.example.com\tssh\t机房\t（将询问密码）"_s,
                                  u"添加\tnouser\t10.1.0.9\tssh\t机房\t（将询问密码）"_s,
                                  u"覆盖\tcore-router\t10.0.0.99:8291\tssh\t机房\t（将询问密码）"_s,
                                  u"试运行，没有写入：将添加 5 个，覆盖 1 个，跳过 0 个。"_s};
    // A host's values from every block that matches its name, as ssh takes them; a jump host is named.
    QTest::newRow("ssh_config, values from several blocks")
        << u"ssh-config"_s << u"ssh_config_patterns"_s << QByteArray() << QString() << 0 << false
        << QStringList{
               u"ssh_config_patterns:12：Host db-02 db-02.lan 有多个名称，以 db-02 导入。"_s,
               u"添加\tdb-01\t10.2.0.1:2201\tssh\t无\t（将询问密码）"_s,
               u"添加\tdb-02\tdb-02.db.example.com:2201\tssh\t无\t（将询问密码）"_s,
               u"添加\tweb1\tweb1.example.net:2201\tssh\t无\t（未导入 ProxyJump bastion：没有名为“bastion”的条目，"
               u"将直接连接）\t（将询问密码）"_s,
               u"添加\tweb9\t10.2.0.9:2201\tssh\t无\t（将询问密码）"_s,
               u"添加\tWeb3\tweb3.fallback.example:2201\tssh\t无\t（将询问密码）"_s,
               u"添加\tlegacy\tlegacy.example.com:2201\tssh\t无\t（未导入 ProxyCommand ssh -W %h:%p "
               u"bastion：没有名为“bastion”的条目，将直接连接）\t（将询问密码）"_s,
               u"添加\tdirect\tdirect.fallback.example:2201\tssh\t无\t（将询问密码）"_s,
               u"跳过\tbroken\t值无效：HostName %d.example.com 含有 ssh 不能展开的 %d\tssh_config_patterns:36"_s,
               u"试运行，没有写入：将添加 7 个，覆盖 0 个，跳过 1 个（值无效 1）。"_s};
    // The type box decides only where the source leaves the type open.
    const QByteArray keePassXc = KeePassXcHeader + "\"Root\",\"sw\",\"admin\",\"p w\",\"10.0.0.5:8291\",\"\",\"\","
                                                   "\"0\",\"\",\"\"\n"
                                                   "\"Root\",\"jump\",\"admin\",\"p w\",\"ssh://10.0.0.6\",\"\",\"\","
                                                   "\"0\",\"\",\"\"\n";
    // The + 1 steps over the box's first item. sw has no scheme in its URL, so it takes the chosen
    // winbox, while jump stays ssh because its URL says so. The CSV holds both passwords, so
    // neither line says one will be asked.
    QTest::newRow("type chosen") << u"keepassxc-csv"_s << u"k.csv"_s << keePassXc << QString()
                                 << int(Entries::Types.indexOf(u"winbox"_s)) + 1 << false
                                 << QStringList{u"添加\tsw\t10.0.0.5:8291\twinbox\t无"_s,
                                                u"添加\tjump\t10.0.0.6\tssh\t无"_s,
                                                u"试运行，没有写入：将添加 2 个，覆盖 0 个，跳过 0 个。"_s};
    QTest::newRow("type left to the source")
        << u"keepassxc-csv"_s << u"k.csv"_s << keePassXc << QString() << 0 << false
        << QStringList{u"跳过\tsw\t值无效：类型“”不是 winbox、winbox3、ssh、mstsc 之一（用 --type 指定）\tk.csv:2"_s,
                       u"添加\tjump\t10.0.0.6\tssh\t无"_s,
                       u"试运行，没有写入：将添加 1 个，覆盖 0 个，跳过 1 个（值无效 1）。"_s};
}

// 预览 shows the plan as the command's dry run says it, with what was left out of the file on purpose first, asks
// for no password and leaves the vault file as it was.
void TestImportWindow::previewWritesNothing()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, group);
    QFETCH(int, typeIndex);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, lines);
    Import i;
    QVERIFY(i.w);
    QString path = Fixtures + file;
    // Empty bytes mean the file is a fixture, so a row cannot use this column to test an empty
    // file.
    if (!bytes.isEmpty()) {
        path = i.h->dir.path() + u"source/"_s + file;
        QVERIFY(writeFile(path, bytes));
    }
    // Bytes are compared rather than entries, so a rewrite that left the entries equal but changed
    // the file would be noticed as well.
    const auto before = TestVault::fileBytes(i.h->dir.dbPath());
    i.choose(format, path, group, typeIndex, overwrite);
    QVERIFY(i.run(u"预览"_s));
    // Comparing whole lists checks the order and the number of lines too; a newline at the end of
    // the result would show up as an extra empty line.
    QCOMPARE(i.result().split(u'\n'), lines);
    QVERIFY(i.h->dialogs.shown.isEmpty());
    QCOMPARE(TestVault::fileBytes(i.h->dir.dbPath()), before);
    QVERIFY(!i.h->window->reloadRequested());
}

void TestImportWindow::importAsksMissingPasswords_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("answers"); // a null text: Cancel
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("lines"); // none: nothing written
    QTest::addColumn<QList<EntryRow>>("added");

    // In the plan's order. core-router is missing because a skipped entry is not asked for; the
    // overwrite row appends its prompt.
    const QStringList all{prompt(u"bastion"_s), prompt(u"北京-核心"_s), prompt(u"db-v6"_s), prompt(u"web 01"_s),
                          prompt(u"nouser"_s)};
    // The fourth answer belongs to web 01, so that host is skipped for want of a password. With
    // core-router already existing, that makes 4 added and 2 skipped.
    QTest::newRow("one left empty is skipped")
        << QString() << false << QStringList{u"pa ss\"word'1"_s, u"中文 密码"_s, u"v6 pw"_s, u""_s, u"x y"_s} << all
        << SshNotes + QStringList{u"添加\tbastion\t203.0.113.10:2222\tssh\t无"_s,
                                  u"添加\t北京-核心\t10.1.0.1\tssh\t无"_s,
                                  sshV6(u"无"_s),
                                  u"跳过\tweb 01\t没有密码：没有给出密码\tssh_config:24"_s,
                                  u"添加\tnouser\t10.1.0.9\tssh\t无"_s,
                                  SshExists,
                                  u"已添加 4 个，覆盖 0 个，跳过 2 个（没有密码 1，已存在 1）。"_s}
        << QList<EntryRow>{imported(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"pa ss\"word'1"_s).type(u"ssh"_s),
                           imported(u"北京-核心"_s, u"10.1.0.1"_s, u"root"_s, u"中文 密码"_s).type(u"ssh"_s),
                           imported(u"db-v6"_s, u"2001:db8::15"_s, u"postgres"_s, u"v6 pw"_s).type(u"ssh"_s),
                           imported(u"nouser"_s, u"10.1.0.9"_s, u"admin"_s, u"x y"_s).type(u"ssh"_s)};
    // Six answers for six prompts, the last being core-router's. The list of added entries is a
    // sample of three, while the number stored is checked against all five 添加 lines.
    QTest::newRow("overwrite, into a group")
        << u"机房"_s << true
        << QStringList{u"密码 一"_s, u"密码 二"_s, u"密码 v6"_s, u"密码 三"_s, u"密码 四"_s, u"密码 五"_s}
        << all + QStringList{prompt(u"core-router"_s)}
        << SshNotes + QStringList{u"添加\tbastion\t203.0.113.10:2222\tssh\t机房"_s,
                                  u"添加\t北京-核心\t10.1.0.1\tssh\t机房"_s,
                                  sshV6(u"机房"_s),
                                  u"添加\tweb 01\tweb01.example.com\tssh\t机房"_s,
                                  u"添加\tnouser\t10.1.0.9\tssh\t机房"_s,
                                  u"覆盖\tcore-router\t10.0.0.99:8291\tssh\t机房"_s,
                                  u"已添加 5 个，覆盖 1 个，跳过 0 个。"_s}
        << QList<EntryRow>{
               imported(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"密码 一"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"web 01"_s, u"web01.example.com"_s, u"admin"_s, u"密码 三"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"core-router"_s, u"10.0.0.99:8291"_s, u"admin"_s, u"密码 五"_s)
                   .type(u"ssh"_s)
                   .group(u"机房"_s)};
    // The third host is never asked about, and the password already given for bastion is dropped
    // with the rest. The result is the single sentence, without the notes on the file.
    QTest::newRow("cancel at the second stops it all")
        << QString() << false << QStringList{u"pw one"_s, QString()} << all.mid(0, 2)
        << QStringList{u"没有导入任何内容。"_s} << QList<EntryRow>{};
}

// 导入 asks each missing password in the plan's order with a box that hides it, writes what the plan says, shows
// the result without a password and has the list reload; Cancel writes nothing.
void TestImportWindow::importAsksMissingPasswords()
{
    QFETCH(QString, group);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, lines);
    QFETCH(QList<EntryRow>, added);
    Import i;
    QVERIFY(i.w);
    const auto before = TestVault::fileBytes(i.h->dir.dbPath());
    // Counted beforehand so that the test does not depend on how many entries the vault starts
    // with.
    const qsizetype entriesBefore = i.stored().size();
    i.choose(u"ssh-config"_s, Fixtures + u"ssh_config"_s, group, 0, overwrite);
    i.h->dialogs.secretAnswers = answers;
    QVERIFY(i.run(u"导入"_s));
    QCOMPARE(i.h->dialogs.texts(), prompts);
    for (const ScriptedDialogs::Shown &s : std::as_const(i.h->dialogs.shown)) {
        QCOMPARE(s.kind, ScriptedDialogs::Kind::SecretInput);
        QCOMPARE(s.title, u"导入"_s);
    }
    QCOMPARE(i.result().split(u'\n'), lines);
    // Empty answers are left out because every string contains the empty string.
    for (const QString &answer : answers)
        QVERIFY(answer.isEmpty() || !i.result().contains(answer));

    // An empty list stands for a run that writes nothing, so the vault has to be byte for byte the
    // same and the checks on new entries are passed over.
    if (added.isEmpty()) {
        QCOMPARE(TestVault::fileBytes(i.h->dir.dbPath()), before);
        QVERIFY(!i.h->window->reloadRequested());
        return;
    }
    const QList<EntryRow> after = i.stored();
    // The anchor and the tab keep out other lines that mention 覆盖, such as the summary and the
    // hint about --overwrite.
    const qsizetype overwritten = lines.filter(QRegularExpression(u"^覆盖\t"_s)).size();
    // Only added entries make the vault grow: by 4 in the first row, and by 5 in the overwrite
    // row, where core-router replaces an entry already counted.
    QCOMPARE(after.size(), entriesBefore + lines.filter(QRegularExpression(u"^添加\t"_s)).size());
    for (const EntryRow &want : added) {
        const auto got =
            std::find_if(after.begin(), after.end(), [&want](const EntryRow &e) { return e.name == want.name; });
        QVERIFY2(got != after.end(), qPrintable(want.name));
        // Collected into lists so that one comparison covers all fields and a failure gives the
        // index of the first that differs. Fields the source does not supply have to match what
        // imported() fills in.
        const QStringList gotValues{got->ip,    got->user,   got->password, got->qq,
                                    got->phone, got->remark, got->type,     got->group};
        const QStringList wantValues{want.ip,    want.user,   want.password, want.qq,
                                     want.phone, want.remark, want.type,     want.group};
        QCOMPARE(gotValues, wantValues);
    }
    // Both sides come from the table, so this guards the row's own data: overwriting expects
    // exactly one 覆盖 line, and otherwise there is none.
    QCOMPARE(overwritten, overwrite ? 1 : 0);
    // The list shows the new entries at its next refresh.
    QVERIFY(i.h->window->reloadRequested());
    // Has to follow the check above, as the tick is what carries out the requested reload.
    i.h->tick();
    for (const EntryRow &want : added)
        QVERIFY2(i.h->names().contains(want.name), qPrintable(want.name));
}

void TestImportWindow::malformedFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file"); // written into the test's folder; a folder is read for its first part
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("ssh_config") << u"ssh-config"_s << u"ssh_config"_s << "Host a\n    HostName \"10.0.0.1\n"_ba
                                << u"ssh_config:2：引号没有闭合。"_s;
    // The format reads a folder, and the message names the session file inside it, not the folder
    // that was chosen.
    QTest::newRow("PuTTY session") << u"putty-sessions"_s << u"sessions/router"_s
                                   << "HostName=10.0.0.1\nPortNumber=2two\n"_ba
                                   << u"router:2：PortNumber 的值 2two 不是端口号。"_s;
    QTest::newRow("KeePassXC CSV, passwords in it")
        << u"keepassxc-csv"_s << u"k.csv"_s
        << KeePassXcHeader + "\"Root\",\"a\",\"u\",\"secret\",\"ssh://h\",\"\",\"\",\"0\",\"\",\"\"\n"
                             "\"Root\",\"b\"x,\"u\",\"p\",\"ssh://h\",\"\",\"\",\"0\",\"\",\"\"\n"_ba
        << u"k.csv:3：引号闭合之后还有字符。"_s;
    // 7 bytes and then 4 MiB of '#' make 4194311 bytes, just over the limit of 4194304.
    QTest::newRow("larger than any real config")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n"_ba + QByteArray(4 * 1024 * 1024, '#')
        << u"ssh_config：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
}

// A file that is not what its format writes: its message with the file and line, for 预览 and 导入 alike, no
// password asked and nothing written.
void TestImportWindow::malformedFile()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Import i;
    QVERIFY(i.w);
    const QString folder = i.h->dir.path() + u"source/"_s;
    QVERIFY(writeFile(folder + file, bytes));
    const auto before = TestVault::fileBytes(i.h->dir.dbPath());
    // Keeps what stands before the first slash: "sessions/router" gives the folder "sessions",
    // while "k.csv" stays as it is.
    i.choose(format, folder + file.section(u'/', 0, 0));
    // Both buttons are pressed in the same window, so a failed 预览 also has to leave it ready for
    // another run.
    for (const QString &button : {u"预览"_s, u"导入"_s}) {
        // Without this the second round would count the first round's message too, and the check
        // for exactly one dialog would fail.
        i.h->dialogs.clear();
        QVERIFY(i.run(button));
        QCOMPARE(i.h->dialogs.shown.size(), 1);
        const ScriptedDialogs::Shown &shown = i.h->dialogs.shown[0];
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::Message);
        QVERIFY2(shown.text.contains(message), qPrintable(shown.text));
        QVERIFY2(shown.text.endsWith(u"没有导入任何内容。"_s), qPrintable(shown.text));
        QVERIFY(i.result().isEmpty());
    }
    QCOMPARE(TestVault::fileBytes(i.h->dir.dbPath()), before);
    QVERIFY(!i.h->window->reloadRequested());
}

// The file is read on another thread: while a source keeps it waiting (a pipe no one has written yet, a slow
// share) the window answers, its inputs wait, and the plan comes when the file does.
void TestImportWindow::readsOffTheWindowsThread()
{
    Import i;
    QVERIFY(i.w);
    const QString fifo = i.h->dir.path() + u"config"_s;
    // Opening a pipe for reading blocks until someone opens it for writing, so the read stays
    // pending for as long as the test needs, without timed delays.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    i.choose(u"ssh-config"_s, fifo);
    // click() rather than run(), which would wait for buttons that cannot come back before the
    // pipe is written. A read on this thread would block here for good, as the writer is only
    // opened further down.
    i.click(u"预览"_s);
    // Back here with the read still blocked on the pipe.
    QCOMPARE(i.result(), u"正在读取 %1 …"_s.arg(fifo));
    for (const QString &input : {u"预览"_s, u"导入"_s})
        QVERIFY(!i.w->findChild<QPushButton *>(input)->isEnabled());
    QVERIFY(!i.path()->isEnabled());
    QVERIFY(i.w->findChild<QPushButton *>(u"取消"_s)->isEnabled());

    QFile writer(fifo);
    // Releases the blocked reader. If the reading thread has not opened its end yet, this call
    // waits for it in turn.
    QVERIFY(writer.open(QIODevice::WriteOnly));
    writer.write("Host pipe-host\n    HostName 10.3.0.1\n    User ops\n");
    // Closing flushes the buffered text and gives the reader its end of file; until then the read
    // could not finish.
    writer.close();
    QTRY_VERIFY(i.w->findChild<QPushButton *>(u"预览"_s)->isEnabled());
    QCOMPARE(i.result(), u"添加\tpipe-host\t10.3.0.1\tssh\t无\t（将询问密码）\n"
                         "试运行，没有写入：将添加 1 个，覆盖 0 个，跳过 0 个。"_s);
    QVERIFY(i.path()->isEnabled());
}

void TestImportWindow::refusedWriteAddsNothing_data()
{
    QTest::addColumn<bool>("passwordChanged"); // else a name of the plan is added by another program
    QTest::addColumn<QString>("message");

    // nouser is the last host to be added, and the names before it are still free, so this row
    // shows that one clash holds back all five.
    QTest::newRow("a name added meanwhile") << false << u"导入期间这些名称已被添加，没有导入任何内容：nouser"_s;
    QTest::newRow("the master password changed meanwhile")
        << true << u"主密码已被修改，请重新启动程序。没有导入任何内容。"_s;
}

// Something changes the vault while the passwords are asked: the write is refused as a whole, and the window says
// that nothing was added instead of a plan of entries that never were.
void TestImportWindow::refusedWriteAddsNothing()
{
    QFETCH(bool, passwordChanged);
    QFETCH(QString, message);
    Import i;
    QVERIFY(i.w);
    i.choose(u"ssh-config"_s, Fixtures + u"ssh_config"_s);
    // One answer for each of the five hosts without a password, so that the run gets as far as the
    // write.
    i.h->dialogs.secretAnswers = QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    // Serves both as the mark that the change has been made and as the bytes the vault must still
    // have at the end.
    std::optional<QByteArray> changed;
    // Called while a dialog is up, when the plan already exists but nothing has been written. Only
    // the first call changes the vault; later ones return at once.
    i.h->dialogs.whileShown = [&] {
        if (changed)
            return;
        if (passwordChanged)
            TestVault::changePassword(i.h->dir.dbPath(), Password, u"N3w-Secret!99"_s);
        else
            i.h->insertBehindItsBack(EntryBuilder(u"nouser"_s, u"10.0.0.7"_s));
        // Taken after the test's own change, so the comparison at the end sees only what the
        // import itself might write.
        changed = TestVault::fileBytes(i.h->dir.dbPath());
    };
    QVERIFY(i.run(u"导入"_s));
    // If the hook had never run, there would have been no change to refuse and the checks below
    // would mean nothing.
    QVERIFY(changed);
    QCOMPARE(i.result(), u"没有导入任何内容。"_s);
    // The last dialog is the one that matters, since the password prompts were recorded before it.
    QCOMPARE(i.h->dialogs.shown.last().kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(i.h->dialogs.shown.last().text, message);
    QCOMPARE(TestVault::fileBytes(i.h->dir.dbPath()), changed);
    QVERIFY(!i.h->window->reloadRequested());
}

// Supplies main() with an application object and runs the slots. The Q_OBJECT class is defined in
// a .cpp file, so its moc output has to be included after it, as done below.
QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"

/*
 * Runs the import command end to end and checks the vault file it leaves behind, not just what it
 * prints. A table-driven test takes its rows from the function of the same name ending in _data.
 * It then builds a fresh vault in a temporary folder, writes or picks a source file, runs the
 * import as a user would and compares exit code, output and stored entries. The real keepassxc-cli
 * and ssh serve as references: one makes an export to import, the other says how a host name
 * resolves. The tests share one temporary home, made before the first of them, so a file left in
 * its settings folder is seen by later rows. For refused imports the usual check is that the
 * vault's bytes are the same before and after.
 */
#include "core/connect/Connection.h"
#include "support/CliHarness.h"
#include "support/EntryBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace CliTest;

// addColumn and QFETCH carry these types through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(SecurityLevel)
Q_DECLARE_METATYPE(Entries::Fields)

// import --from: the hosts other tools keep.
class TestCliImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here, with initTestCase once before them. A
    // slot ending in _data is not a test itself: it fills the table for the slot named without
    // that ending, which then runs once for each row.
    void initTestCase();
    void importFromOtherTools_data();
    void importFromOtherTools();
    void importFromDryRunWritesNothing();
    void importRefusesOptions_data();
    void importRefusesOptions();
    void importResolvesHostsAsSshDoes_data();
    void importResolvesHostsAsSshDoes();
    void importRefusesSourcesNoRealOneReaches_data();
    void importRefusesSourcesNoRealOneReaches();
    void importRefusesAConfigMadeToTakeHours();
    void importOfANameAddedMeanwhileAddsNothing();
    void csvExportImportsBack();
    void importOverwritesTheFirstOfTwins();
    void importOverwriteKeepsTheJumpHost();
    void importTakesJumpHosts_data();
    void importTakesJumpHosts();
    void importFromRejectsDamagedFiles_data();
    void importFromRejectsDamagedFiles();

private:
    // Held by the test object rather than by initTestCase, because the temporary home has to last
    // until the final test has run.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliImport::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    // When initTestCase fails, Qt Test runs none of the test functions, so no test goes on without
    // a valid temporary home.
    QVERIFY(m_home->isValid());
}

namespace {

// The macro has to expand to a string literal. The slash at the end lets file names be appended
// directly, and importFromOtherTools also uses the whole string as a prefix to tell a finished
// path from one still to be completed.
const QString ImportFixtures = QStringLiteral(KESTROVA_IMPORT_FIXTURES) + u'/';

// Runs the real keepassxc-cli; false (and the test failed) when it does not do as asked.
bool keePassXc(const QStringList &arguments, const QByteArray &input)
{
    // Passwords go through standard input and not through the arguments, which is why the warning
    // further down can print the arguments.
    QProcess p;
    p.start(u"keepassxc-cli"_s, arguments);
    // Starting is checked apart from the result, so that a machine without the tool gets the hint
    // about installing it instead of an empty error text.
    if (!p.waitForStarted(10000)) {
        qWarning("keepassxc-cli did not start: scripts/install-deps installs it (Debian keepassxc)");
        return false;
    }
    p.write(input);
    // Closing the channel gives the tool an end of input. If it asks for more than was written, it
    // gets that end instead of waiting for text that never comes.
    p.closeWriteChannel();
    // The order matters: the exit code means something only once the process has finished, and
    // waitForFinished also returns false when the minute runs out.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("keepassxc-cli %s: %s", qPrintable(arguments.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A database made, filled and exported as CSV by keepassxc-cli itself: the file the password manager writes.
QString keePassXcExport(const QString &folder)
{
    // The folder has to end in a slash, since file names are appended to it as they are. The
    // result is the path of the CSV file, or an empty string when a step failed, which the caller
    // checks.
    const QString db = folder + u"hosts.kdbx"_s;
    // The line break belongs to the constant because each password is read as a line of its own.
    // The space and the Chinese characters make sure that neither is lost on the way in.
    const QByteArray dbPassword = "库 密码\n";
    struct Entry
    {
        QString path, user, password, url, notes;
    };
    const QList<Entry> entries{
        {u"win-跳板"_s, u"admin"_s, u"abc def"_s, u"rdp://win.example:3389"_s, {}},
        {u"router"_s, u"admin"_s, u"r0uter"_s, u"10.0.0.1:8291"_s, {}},
        {u"website"_s, u"me"_s, u"pw"_s, u"https://example.com/login"_s, {}},
        {u"no url"_s, u"me"_s, u"pw"_s, {}, {}},
        {u"服务器/北京/核心交换机"_s, u""_s, uR"(S3 "pw" 'x')"_s, u"ssh://root@10.0.0.5:2222"_s, u"多行\n备注"_s},
        {u"服务器/北京/v6"_s, u"root"_s, u"pw"_s, u"ssh://[2001:db8::2]:2222"_s, {}},
        {u"服务器/router"_s, u"root"_s, u"other"_s, u"ssh://10.0.0.6"_s, {}},
    };
    // The new password is given twice, once to set it and once to repeat it.
    if (!keePassXc({u"db-create"_s, u"-q"_s, u"-p"_s, db}, dbPassword + dbPassword))
        return {};
    // The outer group is made before the one inside it, and both before the entries whose paths
    // name them.
    for (const QString &group : {u"服务器"_s, u"服务器/北京"_s})
        if (!keePassXc({u"mkdir"_s, u"-q"_s, db, group}, dbPassword))
            return {};
    // The options are collected first and the two positional arguments, database and entry path,
    // are put after them.
    for (const Entry &e : entries) {
        QStringList arguments{u"add"_s, u"-q"_s, u"-p"_s};
        // An empty value leaves its option out altogether, so the entry is made without that field
        // instead of with an empty argument.
        if (!e.user.isEmpty())
            arguments << u"-u"_s << e.user;
        if (!e.url.isEmpty())
            arguments << u"--url"_s << e.url;
        if (!e.notes.isEmpty())
            arguments << u"--notes"_s << e.notes;
        // Two lines are read here: the first opens the database, the second is the new entry's
        // password, asked for by -p. Only the second needs a line break added, as dbPassword
        // brings its own.
        if (!keePassXc(arguments + QStringList{db, e.path}, dbPassword + e.password.toUtf8() + '\n'))
            return {};
    }
    // The helper above keeps nothing of standard output, and here that output is the export
    // itself, so the process is run directly.
    QProcess p;
    p.start(u"keepassxc-cli"_s, {u"export"_s, u"-q"_s, u"-f"_s, u"csv"_s, db});
    p.write(dbPassword);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // This file name appears in the expected plan lines, as in hosts-keepassxc.csv:4, so the two
    // have to change together.
    const QString csv = folder + u"hosts-keepassxc.csv"_s;
    QFile f(csv);
    // Testing for zero as well as for a negative result turns an empty export into a failure here,
    // rather than a puzzling mismatch in the plan later.
    if (!f.open(QIODevice::WriteOnly) || f.write(p.readAllStandardOutput()) <= 0)
        return {};
    // The file object goes out of scope on return, which closes it and flushes the content before
    // the import opens the path.
    return csv;
}

} // namespace

// Each row gives a source, the options, the passwords to type and the complete standard output
// expected. The output is compared as a whole, so a change to any wording, order or count in the
// plan shows up here.
void TestCliImport::importFromOtherTools_data()
{
    QTest::addColumn<QString>("format");
    // in the fixtures; "<keepassxc>": made by keepassxc-cli; "<remmina…>": the remmina folder
    QTest::addColumn<QString>("path");
    // Appended after the source path on the command line.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answers"); // the lines after the master password
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("out");
    // The entries the import writes, whether added or written over. They are looked up by name, so
    // their order here does not matter.
    QTest::addColumn<QList<Entries::Fields>>("stored");

    // Five answers for six hosts: core-router is already in the vault and is skipped without a
    // question. The fourth answer is the empty line, so web 01 is left out as having no password,
    // and the fifth, x y, goes to nouser.
    QTest::newRow("ssh-config, passwords asked")
        << u"ssh-config"_s << u"ssh_config"_s << QStringList{u"--ask-missing"_s}
        << "pa ss\"word'1\n中文 密码\nv6 密码\n\nx y\n"_ba << SecurityLevel::Level4
        << u"添加\tbastion\t203.0.113.10:2222\tssh\t无\n"
           "添加\t北京-核心\t10.1.0.1\tssh\t无\n"
           "添加\tdb-v6\t2001:db8::15\tssh\t无\n"
           "跳过\tweb 01\t没有密码：没有给出密码\tssh_config:24\n"
           "添加\tnouser\t10.1.0.9\tssh\t无\n"
           "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
           "已添加 4 个，覆盖 0 个，跳过 2 个（没有密码 1，已存在 1）。\n"_s
        << QList<Entries::Fields>{
               imported(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"pa ss\"word'1"_s).type(u"ssh"_s),
               imported(u"北京-核心"_s, u"10.1.0.1"_s, u"root"_s, u"中文 密码"_s).type(u"ssh"_s),
               imported(u"db-v6"_s, u"2001:db8::15"_s, u"postgres"_s, u"v6 密码"_s).type(u"ssh"_s),
               imported(u"nouser"_s, u"10.1.0.9"_s, u"admin"_s, u"x y"_s).type(u"ssh"_s)};
    // With --overwrite the existing core-router is asked for too, so six answers are needed and
    // the sixth replaces its password. The group given on the command line applies to the entry
    // written over as well as to the five added.
    QTest::newRow("ssh-config, overwrite, into a group")
        << u"ssh-config"_s << u"ssh_config"_s
        << QStringList{u"--ask-missing"_s, u"--overwrite"_s, u"--group"_s, u"机房"_s}
        << "密码 一\n密码 二\n密码 三\n密码 四\n密码 五\n密码 六\n"_ba << SecurityLevel::Level1
        << u"添加\tbastion\t203.0.113.10:2222\tssh\t机房\n"
           "添加\t北京-核心\t10.1.0.1\tssh\t机房\n"
           "添加\tdb-v6\t2001:db8::15\tssh\t机房\n"
           "添加\tweb 01\tweb01.example.com\tssh\t机房\n"
           "添加\tnouser\t10.1.0.9\tssh\t机房\n"
           "覆盖\tcore-router\t10.0.0.99:8291\tssh\t机房\n"
           "已添加 5 个，覆盖 1 个，跳过 0 个。\n"_s
        << QList<Entries::Fields>{
               imported(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"密码 一"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"北京-核心"_s, u"10.1.0.1"_s, u"root"_s, u"密码 二"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"db-v6"_s, u"2001:db8::15"_s, u"postgres"_s, u"密码 三"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"web 01"_s, u"web01.example.com"_s, u"admin"_s, u"密码 四"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"nouser"_s, u"10.1.0.9"_s, u"admin"_s, u"密码 五"_s).type(u"ssh"_s).group(u"机房"_s),
               imported(u"core-router"_s, u"10.0.0.99:8291"_s, u"admin"_s, u"密码 六"_s)
                   .type(u"ssh"_s)
                   .group(u"机房"_s)};
    // Without --ask-missing nothing is asked, and five hosts are skipped for want of a password.
    // core-router also has none in the file, but the reason given is that it exists already. The
    // list of stored entries is empty, so the test then checks only that the vault has as many
    // entries as before.
    QTest::newRow("ssh-config, no passwords: nothing to store")
        << u"ssh-config"_s << u"ssh_config"_s << QStringList{} << QByteArray() << SecurityLevel::Level4
        << u"跳过\tbastion\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:8\n"
           "跳过\t北京-核心\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:14\n"
           "跳过\tdb-v6\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:20\n"
           "跳过\tweb 01\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:24\n"
           "跳过\tnouser\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:28\n"
           "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
           "已添加 0 个，覆盖 0 个，跳过 6 个（没有密码 5，已存在 1）。\n"_s
        << QList<Entries::Fields>{};

    // Only the four sessions that can be stored use up an answer; the three skipped ones are not
    // asked about. A session's place is its file name as it is on disk, so the plan shows the name
    // bad v6 but points to bad%20v6.
    QTest::newRow("putty-sessions")
        << u"putty-sessions"_s << u"putty/sessions"_s << QStringList{u"--ask-missing"_s}
        << "web pw\n路由 密码\"\nedge'pw\nv6 pw\n"_ba << SecurityLevel::Level2
        << u"添加\t北京 web\tweb.example.cn:22022\tssh\t无\n"
           "添加\t机房 路由器\t192.168.88.1\tssh\t无\n"
           "跳过\tbad v6\t值无效：地址 10:0:0:1:8291 含有冒号，但不是 IPv6 地址\tbad%20v6\n"
           "添加\tedge-sw\t10.2.0.2:2200\tssh\t无\n"
           "跳过\tserial-console\t不支持的协议：协议 serial 不能连接\tserial-console\n"
           "跳过\ttelnet-box\t不支持的协议：协议 telnet 不能连接\ttelnet-box\n"
           "添加\tv6 host\tfe80::1\tssh\t无\n"
           "已添加 4 个，覆盖 0 个，跳过 3 个（值无效 1，不支持的协议 2）。\n"_s
        << QList<Entries::Fields>{
               imported(u"北京 web"_s, u"web.example.cn:22022"_s, u"deploy"_s, u"web pw"_s).type(u"ssh"_s),
               imported(u"机房 路由器"_s, u"192.168.88.1"_s, u"admin"_s, u"路由 密码\""_s).type(u"ssh"_s),
               imported(u"edge-sw"_s, u"10.2.0.2:2200"_s, u"root"_s, u"edge'pw"_s).type(u"ssh"_s),
               imported(u"v6 host"_s, u"fe80::1"_s, u"root"_s, u"v6 pw"_s).type(u"ssh"_s)};

    // The passwords come from the file, so no answers are given and no-password is skipped. Of two
    // records with the same name the first is taken, and the second counts as existing, as does
    // core-router from the vault. The reasons add up to the total skipped: 2 + 1 + 3 + 1 = 7.
    QTest::newRow("our own csv")
        << u"csv"_s << u"hosts.csv"_s << QStringList{} << QByteArray() << SecurityLevel::Level0
        << u"跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\thosts.csv:2\n"
           "添加\t北京-核心交换机\t192.168.1.2,192.168.1.3\tssh\t机房\n"
           "添加\t远程桌面\twin.example.cn:3390\tmstsc\t办公室\n"
           "跳过\tno-password\t没有密码：来源里没有密码（用 --ask-missing 提供）\thosts.csv:6\n"
           "跳过\ttelnet-box\t值无效：类型“telnet”不是 winbox、winbox3、ssh、mstsc 之一（用 --type "
           "指定）\thosts.csv:7\n"
           "跳过\tv6-in-csv\t没有地址：没有地址\thosts.csv:8\n"
           "跳过\t北京-核心交换机\t已存在：与前面的一条同名，只导入第一条\thosts.csv:9\n"
           "跳过\tpua-box\t值无效：填写内容含有无法保存的字符！取消操作！\thosts.csv:10\n"
           "跳过\tbad-star\t值无效：星标“9”不是 0 到 5\thosts.csv:11\n"
           "已添加 2 个，覆盖 0 个，跳过 7 个（已存在 2，没有密码 1，值无效 3，没有地址 1）。\n"_s
        << QList<Entries::Fields>{{u"北京-核心交换机"_s, u"192.168.1.2,192.168.1.3"_s, u"root"_s, u"中文密码¥€𝄞"_s,
                                   u"无"_s, u"无"_s, u"remark with\nnew line"_s, u"ssh"_s, u"机房"_s},
                                  imported(u"远程桌面"_s, u"win.example.cn:3390"_s, u"administrator"_s, u"P@ss, word"_s)
                                      .type(u"mstsc"_s)
                                      .group(u"办公室"_s)};

    QTest::newRow("keepassxc-csv")
        << u"keepassxc-csv"_s << u"<keepassxc>"_s << QStringList{u"--type"_s, u"winbox"_s} << QByteArray()
        << SecurityLevel::Level4
        << u"添加\twin-跳板\twin.example\tmstsc\t无\n"
           "添加\trouter\t10.0.0.1:8291\twinbox\t无\n"
           "跳过\twebsite\t不支持的协议：协议 https 不能连接\thosts-keepassxc.csv:4\n"
           "跳过\tno url\t没有地址：没有地址\thosts-keepassxc.csv:5\n"
           "跳过\trouter\t已存在：与前面的一条同名，只导入第一条\thosts-keepassxc.csv:6\n"
           "添加\t核心交换机\t10.0.0.5:2222\tssh\t服务器/北京\n"
           "添加\tv6\t[2001:db8::2]:2222\tssh\t服务器/北京\n"
           "已添加 4 个，覆盖 0 个，跳过 3 个（不支持的协议 1，没有地址 1，已存在 1）。\n"_s
        << QList<Entries::Fields>{
               imported(u"win-跳板"_s, u"win.example"_s, u"admin"_s, u"abc def"_s).type(u"mstsc"_s),
               imported(u"router"_s, u"10.0.0.1:8291"_s, u"admin"_s, u"r0uter"_s).type(u"winbox"_s),
               imported(u"核心交换机"_s, u"10.0.0.5:2222"_s, u"root"_s, uR"(S3 "pw" 'x')"_s)
                   .type(u"ssh"_s)
                   .group(u"服务器/北京"_s)
                   .remark(u"多行\n备注"_s),
               imported(u"v6"_s, u"[2001:db8::2]:2222"_s, u"root"_s, u"pw"_s).type(u"ssh"_s).group(u"服务器/北京"_s)};

    // Profiles Remmina 1.4.29 saved (its editor driven under Xvfb, or --update-profile), their passwords encrypted
    // with the remmina.pref beside them, rdp-old's with another machine's; keyring's while the desktop keyring ran.
    const QString vnc = u"跳过\tvnc-box\t不支持的协议：协议 VNC 不能连接\tvnc-box.remmina:4\n"_s;
    // Both Remmina rows below expect this reason, for different profiles, depending on which
    // remmina.pref is used.
    const QString notThisSecret = u"值无效：密码无法用 remmina.pref 的密钥解密（不是用这个密钥加密的）"_s;
    // One answer is enough, because only the keyring profile has no password in its file. The
    // password of rdp-old is there but cannot be decrypted, which counts as an invalid value;
    // --ask-missing does not ask for a replacement.
    QTest::newRow("remmina, keyring password asked")
        << u"remmina"_s << u"<remmina>"_s << QStringList{u"--ask-missing"_s} << "堡垒 \"密码\"\n"_ba
        << SecurityLevel::Level2
        << u"添加\t堡垒机\tbastion.example.cn\tmstsc\t无\n"
           "添加\t财务-PC\t10.0.0.7\tmstsc\t无\n"
           "添加\t远程桌面-北京 办公室\twin.example.cn:3390\tmstsc\t办公室\n"
           "跳过\t旧机器\t"_s +
               notThisSecret +
               u"\trdp-old.remmina:2\n"
               "添加\tv6-桌面\t[2001:db8::5]:3390\tmstsc\t无\n"
               "添加\t北京-核心\t10.1.0.1:2222\tssh\t机房/北京\n"
               "添加\tv6-ssh\tfe80::1\tssh\t无\n"_s +
               vnc + u"已添加 6 个，覆盖 0 个，跳过 2 个（值无效 1，不支持的协议 1）。\n"_s
        << QList<Entries::Fields>{
               imported(u"堡垒机"_s, u"bastion.example.cn"_s, u"ops"_s, u"堡垒 \"密码\""_s).type(u"mstsc"_s),
               imported(u"财务-PC"_s, u"10.0.0.7"_s, uR"(FIN\张三)"_s, u"12345678"_s).type(u"mstsc"_s),
               imported(u"远程桌面-北京 办公室"_s, u"win.example.cn:3390"_s, u"administrator"_s, uR"(P@ss "x" 'y' z)"_s)
                   .type(u"mstsc"_s)
                   .group(u"办公室"_s),
               imported(u"v6-桌面"_s, u"[2001:db8::5]:3390"_s, u"admin"_s, u"v6pw"_s).type(u"mstsc"_s),
               imported(u"北京-核心"_s, u"10.1.0.1:2222"_s, u"root"_s, uR"(中文 密码"')"_s)
                   .type(u"ssh"_s)
                   .group(u"机房/北京"_s),
               imported(u"v6-ssh"_s, u"fe80::1"_s, u"root"_s, u"v6sshpw"_s).type(u"ssh"_s)};
    // The mirror image of the row before: now only rdp-old can be decrypted and five others fail,
    // which with the keyring profile and VNC makes 7 skipped. Keep this row after the other
    // Remmina ones. It puts a remmina.pref into the settings folder and does not remove it, and
    // that file would be used instead of the one beside the profiles.
    QTest::newRow("remmina, the settings' remmina.pref comes first")
        << u"remmina"_s << u"<remmina, another secret>"_s << QStringList{} << QByteArray() << SecurityLevel::Level4
        << u"跳过\t堡垒机\t没有密码：来源里没有密码（用 --ask-missing 提供）\tkeyring.remmina:2\n"
           "跳过\t财务-PC\t"_s +
               notThisSecret + u"\trdp-default-port.remmina:2\n跳过\t远程桌面-北京 办公室\t"_s + notThisSecret +
               u"\trdp-office.remmina:12\n添加\t旧机器\t10.0.0.8\tmstsc\t无\n跳过\tv6-桌面\t"_s + notThisSecret +
               u"\trdp-v6.remmina:2\n跳过\t北京-核心\t"_s + notThisSecret + u"\tssh-core.remmina:4\n跳过\tv6-ssh\t"_s +
               notThisSecret + u"\tssh-v6.remmina:4\n"_s + vnc +
               u"已添加 1 个，覆盖 0 个，跳过 7 个（没有密码 1，值无效 5，不支持的协议 1）。\n"_s
        << QList<Entries::Fields>{
               imported(u"旧机器"_s, u"10.0.0.8"_s, u"admin"_s, u"old machine pw"_s).type(u"mstsc"_s)};
}

// Each format's realistic file into a vault that has entries already: the plan and summary as the user reads
// them, then every stored value read back at the vault's level. No password appears in what is shown.
void TestCliImport::importFromOtherTools()
{
    QFETCH(QString, format);
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answers);
    QFETCH(SecurityLevel, level);
    QFETCH(QString, out);
    QFETCH(QList<Entries::Fields>, stored);
    TempAppDir dir;
    // The vault is made anew for each row and at the row's own level, so the imports are stored
    // and read back at different levels. The office entries include core-router, the name the
    // sources collide with.
    TestVault::make(dir.dbPath(), level, Password, officeEntries());
    // Remmina's profiles are read with the remmina.pref of the user's settings if there is one (HOME is the test
    // case's own, without one).
    QString prefUsed;
    // For the other formats prefUsed stays empty, and the check of standard error below is then
    // left out.
    if (path.startsWith(u"<remmina"_s)) {
        prefUsed = ImportFixtures + u"remmina/remmina.pref"_s;
        if (path.contains(u"another secret"_s)) {
            const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/remmina/"_s;
            QVERIFY(QDir().mkpath(settings));
            // From here on prefUsed is the copy in the settings, so the message checked below has
            // to name that file and not the one beside the profiles.
            prefUsed = settings + u"remmina.pref"_s;
            QVERIFY(QFile::copy(ImportFixtures + u"remmina-other.pref"_s, prefUsed));
        }
        // The path now begins with the fixtures folder, so the branches below leave it alone and
        // do not put the prefix on a second time.
        path = ImportFixtures + u"remmina"_s;
    }
    if (path == u"<keepassxc>"_s) {
        // Made inside this row's temporary folder, so the database and its export go away with it.
        path = keePassXcExport(dir.path());
        QVERIFY(!path.isEmpty());
    } else if (!path.startsWith(ImportFixtures)) {
        path = ImportFixtures + path;
    }
    CliUser user(dir.path());
    // The master password is sent first and the row's answers follow it on the same standard
    // input.
    const Result r = user.withPassword(QStringList{u"import"_s, u"--from"_s, format, path} + options, answers);
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, out);
    // Nothing may be left on standard input. This ties the number of questions to the number of
    // answers: an entry that should have been asked about but was not would leave its line behind.
    QCOMPARE(r.unread, qint64(0));
    if (!prefUsed.isEmpty())
        QCOMPARE(r.err, u"密码用 %1 里的密钥解密。\n"_s.arg(prefUsed));
    for (const Entries::Fields &f : stored) {
        // Both streams are searched, since a password could slip into a message as easily as into
        // the plan.
        QVERIFY2(!r.out.contains(f.password) && !r.err.contains(f.password), qPrintable(f.password));
        OpenVault v(dir.dbPath(), Password, level);
        // An entry that was not written gives an empty optional, which is not equal to any fields,
        // so this also checks that the entry exists.
        QCOMPARE(v.load(f.name), f);
        // Exactly one row: an overwrite that added a second entry beside the old one would pass
        // the comparison above but not this.
        QCOMPARE(v.rows(f.name).size(), size_t(1));
    }
    const QList<EntryRow> after = TestVault::readPlain(dir.dbPath(), Password, level);
    // Counts the plan lines of entries written over. The tab matters, because the summary has the
    // same word followed by a space. The first line has no line break before it and is checked on
    // its own.
    const qsizetype overwritten = r.out.count(u"\n覆盖\t"_s) + (r.out.startsWith(u"覆盖\t"_s) ? 1 : 0);
    // An entry written over is in the stored list but adds no row. In the row with --overwrite six
    // are stored and one of them replaces core-router, so the vault grows by five.
    QCOMPARE(after.size(), officeEntries().size() + stored.size() - overwritten);
    // An overwrite changes what the editor edits; the star stays.
    const auto core =
        std::find_if(after.begin(), after.end(), [](const EntryRow &e) { return e.name == u"core-router"_s; });
    // Looked up in every row, not only in the one that overwrites, so core-router has to survive
    // the plain imports too.
    QVERIFY(core != after.end());
    QCOMPARE(core->star, u"1"_s);
}

// Each file holds a harmless entry and one whose value starts with a dash. The test expects the
// first to be stored and the second to be refused, which shows that one bad entry does not stop
// the rest.
void TestCliImport::importRefusesOptions_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("skipped"); // the plan line of the hostile entry

    // Written without a space, so the ssh config keeps it as one value. The CSV rows can use
    // spaces, as only commas separate their fields.
    const QString option = u"-oProxyCommand=nohup${IFS}id>/tmp/out"_s;
    // The two places are filled by one call with two arguments. That replaces both in a single
    // pass, so a percent sign in the address would not be taken for a place of its own.
    const QString badAddress = u"跳过\tevil\t值无效：地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！\t%2"_s;
    QTest::newRow("ssh-config, an option as the host name")
        << u"ssh-config"_s
        << ("Host good\n  HostName 10.0.0.1\n  User root\nHost evil\n  User root\n  HostName " + option.toUtf8() + "\n")
        << badAddress.arg(option.toLower(), u"ssh_config:4"_s); // ssh writes a host name in lower case
    QTest::newRow("csv, an option as the address")
        << u"csv"_s
        << ("name,address,user,password,qq,phone,remark,type,group\n"
            "good,10.0.0.1,root,pw,无,无,无,ssh,无\n"
            "evil,-oProxyCommand=nohup sh -c id>/tmp/o,root,pw,无,无,无,ssh,无\n"_ba)
        << badAddress.arg(u"-oProxyCommand=nohup sh -c id>/tmp/o"_s, u"hosts.csv:3"_s);
    // The address is fine here. The user name alone is enough to refuse the entry, with a message
    // of its own.
    QTest::newRow("csv, an option as the user")
        << u"csv"_s
        << ("name,address,user,password,qq,phone,remark,type,group\n"
            "good,10.0.0.1,root,pw,无,无,无,ssh,无\n"
            "evil,10.0.0.2,-oProxyCommand=id,pw,无,无,无,ssh,无\n"_ba)
        << u"跳过\tevil\t值无效：用户名不能以“-”开头！取消操作！\thosts.csv:3"_s;
}

// A file written to hurt: a value that ssh, PuTTY or WinBox would read as an option is skipped with its reason,
// and the rest is imported.
void TestCliImport::importRefusesOptions()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, skipped);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    // The base name has to be the one in the expected plan line, such as hosts.csv:3.
    const QString path = dir.path() + (format == u"csv"_s ? u"hosts.csv"_s : u"ssh_config"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // Closing flushes the buffer; the import opens the same path right after this and has to find
    // the whole text.
    f.close();
    CliUser user(dir.path());
    // The one answer is for the good host of the ssh config. The CSV files bring their passwords
    // along and leave it unread, which is why the unread bytes are not checked in this test.
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, path, u"--ask-missing"_s}, "pw\n");
    QCOMPARE(r.code, int(Cli::Done));
    // The output is split first, so the expected text has to be a complete line and not merely
    // part of one.
    QVERIFY2(r.out.split(u'\n').contains(skipped), qPrintable(r.out));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    // The plan says the entry was skipped; this makes sure that the vault agrees.
    QCOMPARE(v.rows(u"evil"_s).size(), size_t(0));
    QCOMPARE(v.rows(u"good"_s).size(), size_t(1));
}

// The dry run lists what the real run would do, asks for no entry password and leaves the file as it was.
void TestCliImport::importFromDryRunWritesNothing()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    // Taken before the run, so that the comparison at the end covers the whole file and not just
    // its entries.
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    const QStringList arguments{u"import"_s,        u"--from"_s,   u"ssh-config"_s, ImportFixtures + u"ssh_config"_s,
                                u"--ask-missing"_s, u"--dry-run"_s};
    // The text after the master password is bait: it is there to be found unread at the end.
    const Result r = user.withPassword(arguments, "never read\n"_ba);
    QCOMPARE(r.code, int(Cli::Done));
    // web 01 is planned as added here, whereas the real run may still skip it if its password is
    // left empty. The note in the last column says that the password is yet to be asked for.
    // core-router is skipped already in the plan.
    QCOMPARE(r.out, u"添加\tbastion\t203.0.113.10:2222\tssh\t无\t（将询问密码）\n"
                    "添加\t北京-核心\t10.1.0.1\tssh\t无\t（将询问密码）\n"
                    "添加\tdb-v6\t2001:db8::15\tssh\t无\t（将询问密码）\n"
                    "添加\tweb 01\tweb01.example.com\tssh\t无\t（将询问密码）\n"
                    "添加\tnouser\t10.1.0.9\tssh\t无\t（将询问密码）\n"
                    "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
                    "试运行，没有写入：将添加 5 个，覆盖 0 个，跳过 1 个（已存在 1）。\n"_s);
    // What was left out on purpose is said, on standard error.
    QCOMPARE(r.err, u"ssh_config:2：Include ~/.ssh/config.d/* 未读取，只导入本文件。\n"
                    "ssh_config:8：Host bastion 跳板机 有多个名称，以 bastion 导入。\n"
                    "ssh_config:39：Match 块未导入。\n"_s);
    // The length of the bait line with its line break: 10 characters and 1. The master password
    // was used, but no entry password was.
    QCOMPARE(r.unread, qint64(11));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Each row names a file, the hosts that should end up in the vault and two kinds of exception. A
// host in sshRefusesName is imported but cannot be compared with ssh; one in invalid has to be
// refused by both.
void TestCliImport::importResolvesHostsAsSshDoes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("imported");       // in the plan's order
    QTest::addColumn<QStringList>("sshRefusesName"); // a name ssh takes from no command line; the vault keeps it
    QTest::addColumn<QStringList>("invalid");        // left out as invalid, ssh refuses them too

    // web 01 has a space in its name. The vault can hold that, but ssh does not accept it as a
    // host on its command line.
    QTest::newRow("a block for each host")
        << u"ssh_config"_s
        << QStringList{u"bastion"_s, u"北京-核心"_s, u"db-v6"_s, u"web 01"_s, u"nouser"_s, u"core-router"_s}
        << QStringList{u"web 01"_s} << QStringList{};
    // Here a host's values are gathered from several blocks, so a mistake in matching patterns or
    // in which value wins shows up as a difference from ssh.
    QTest::newRow("values from every block that matches")
        << u"ssh_config_patterns"_s
        << QStringList{u"db-01"_s, u"db-02"_s, u"web1"_s, u"web9"_s, u"Web3"_s, u"legacy"_s, u"direct"_s}
        << QStringList{} << QStringList{u"broken"_s};
}

// Each imported host has the address, port and user the real `ssh -G` prints for its name, and its plan line
// names the jump host or proxy command ssh would go through.
void TestCliImport::importResolvesHostsAsSshDoes()
{
    QFETCH(QString, file);
    QFETCH(QStringList, imported);
    QFETCH(QStringList, sshRefusesName);
    QFETCH(QStringList, invalid);
    const QString path = ImportFixtures + file;
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    CliUser user(dir.path());
    // One answer for each host expected. With nothing left unread further down, no host was passed
    // over without a question.
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"ssh-config"_s, path, u"--ask-missing"_s},
                                       QByteArray("pw\n").repeated(imported.size()));
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.unread, qint64(0));
    const QList<EntryRow> stored = TestVault::readPlain(dir.dbPath(), Password, SecurityLevel::Level4);
    QStringList names;
    for (const EntryRow &e : stored)
        names << e.name;
    // Compares the order too: the entries are stored in the order in which the plan lists them.
    QCOMPARE(names, imported);

    // Asks the real ssh for its settings for a name; -G prints them and does not connect. The
    // double dash keeps a name from being read as an option. The result is the exit code, or -1
    // when ssh did not start, took too long or crashed, so the callers can tell a refusal, which
    // is above zero, from a run that failed.
    const auto sshG = [&path](const QString &name, QHash<QString, QString> &said) {
        QProcess ssh;
        ssh.start(u"ssh"_s, {u"-G"_s, u"-F"_s, path, u"--"_s, name});
        ssh.closeWriteChannel();
        if (!ssh.waitForFinished(10000))
            return -1;
        // Each line is a keyword, a space and the value. Splitting at the first space only keeps
        // values with spaces whole, as a proxy command has. If a keyword is repeated, the last
        // line wins.
        for (const QString &line : QString::fromUtf8(ssh.readAllStandardOutput()).split(u'\n'))
            said.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
        return ssh.exitStatus() == QProcess::NormalExit ? ssh.exitCode() : -1;
    };
    const QStringList lines = r.out.split(u'\n');
    for (const EntryRow &e : stored) {
        QHash<QString, QString> said;
        const int code = sshG(e.name, said);
        // ssh has to refuse such a name outright. There is then nothing to compare it with, so the
        // loop goes on to the next host.
        if (sshRefusesName.contains(e.name)) {
            QVERIFY2(code > 0, qPrintable(e.name));
            continue;
        }
        QCOMPARE(code, 0);
        const Connection::Address address = Connection::parseAddress(e.ip, u"22"_s);
        QCOMPARE(address.host, said.value(u"hostname"_s));
        QCOMPARE(address.port, said.value(u"port"_s));
        QCOMPARE(e.user, said.value(u"user"_s));
        // The name is escaped, as it may hold characters special to a pattern, and the tab after
        // it stops web1 from matching a longer name that starts the same way.
        const QStringList line =
            lines.filter(QRegularExpression(u"^添加\\t"_s + QRegularExpression::escape(e.name) + u"\\t"_s));
        QCOMPARE(line.size(), 1);
        // The jump host these files name is no host of theirs, nor in the vault: the line says what ssh goes through.
        QString note;
        // Follows what ssh itself reports: a note is expected only when ssh names a jump host or a
        // proxy command, and it has to quote the same value.
        if (said.contains(u"proxyjump"_s))
            note = u"（未导入 ProxyJump %1："_s.arg(said.value(u"proxyjump"_s));
        else if (said.contains(u"proxycommand"_s))
            note = u"（未导入 ProxyCommand %1："_s.arg(said.value(u"proxycommand"_s));
        // Counted from zero, field 5 follows the action, name, address, type and group. It has to
        // be empty without a note. With one, only the beginning is compared, because the reason
        // after the colon is the import's own wording.
        QVERIFY2(note.isEmpty() ? line[0].section(u'\t', 5).isEmpty() : line[0].section(u'\t', 5).startsWith(note),
                 qPrintable(line[0]));
    }
    // Invalid hosts are checked from both sides: the plan has one line skipping the name, and ssh
    // ends with an error for it. Requiring a code above zero keeps a run of ssh that failed for
    // other reasons from counting as agreement.
    for (const QString &name : invalid) {
        QVERIFY2(lines.filter(QRegularExpression(u"^跳过\\t"_s + name + u"\\t值无效："_s)).size() == 1,
                 qPrintable(r.out));
        QHash<QString, QString> said;
        QVERIFY2(sshG(name, said) > 0, qPrintable(name));
    }
}

// The rows sit right at the limits, some just beyond and one exactly on it, so moving a limit by a
// single byte or file is noticed.
void TestCliImport::importRefusesSourcesNoRealOneReaches_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");    // the file, or the folder's files are file1, file2, ...
    QTest::addColumn<int>("files");       // 0: a single file
    QTest::addColumn<int>("bytes");       // each file's size
    QTest::addColumn<QString>("message"); // %1: the folder; none: the source is read

    const int mib = 1024 * 1024;
    // 4 MiB are 4194304 bytes; one byte more is the smallest file that has to be refused.
    QTest::newRow("ssh config of more than 4 MiB")
        << u"ssh-config"_s << u"config"_s << 0 << 4 * mib + 1
        << u"config：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    // Exactly at the limit the file is still read. The empty message marks the row that is
    // expected to succeed.
    QTest::newRow("ssh config of 4 MiB is read") << u"ssh-config"_s << u"config"_s << 0 << 4 * mib << QString();
    QTest::newRow("csv of more than 4 MiB") << u"csv"_s << u"hosts.csv"_s << 0 << 4 * mib + 1
                                            << u"hosts.csv：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    // The limit for a single file holds inside a folder too, and the message names the file, not
    // the folder.
    QTest::newRow("a PuTTY session of more than 4 MiB")
        << u"putty-sessions"_s << u"sessions"_s << 1 << 4 * mib + 1
        << u"file1：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    // With 20 bytes each, the 5001 files come to about 100 kB, so neither size limit is reached
    // and only their number can be the reason.
    QTest::newRow("more than 5000 PuTTY sessions")
        << u"putty-sessions"_s << u"sessions"_s << 5001 << 20
        << u"%1：文件夹里的文件多于 5000 个，不像是真实的会话文件夹，没有读取。"_s;
    // Each file is exactly at the limit for one file and so passes it, but nine of them make 36
    // MiB. Eight would come to just 32.
    QTest::newRow("Remmina profiles of more than 32 MiB together")
        << u"remmina"_s << u"remmina"_s << 9 << 4 * mib
        << u"%1：文件夹里的文件合计大于 32 MiB，不像是真实的会话文件夹，没有读取。"_s;
}

// A source no real tool writes (a file of many MB, a folder of thousands of files) is refused before it is read
// whole, naming the file or folder; nothing is asked or written. Just under the limits a source is read.
void TestCliImport::importRefusesSourcesNoRealOneReaches()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(int, files);
    QFETCH(int, bytes);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    // For the formats that take a folder this is the folder's path, otherwise the path of the file
    // itself.
    const QString source = dir.path() + file;
    // Files of comment lines: what the reader would take for a real one but for its size.
    const QByteArray comment = format == u"remmina"_s ? "[remmina]\n" : format == u"csv"_s ? "" : "#\n";
    // Makes a file of exactly the given size: the format's opening text, then # up to the end. For
    // 20 bytes of a PuTTY session that is # and a line break, then 18 more. The size must not be
    // smaller than the opening text, which for Remmina is 10 bytes.
    const auto fill = [&](const QString &path, qsizetype size) {
        QByteArray content = comment + QByteArray(size - comment.size(), '#');
        writeFile(path, content);
    };
    if (files == 0) {
        fill(source, bytes);
    } else {
        // The folder has to exist before the files can be written into it.
        QVERIFY(QDir().mkpath(source));
        for (int n = 1; n <= files; ++n)
            fill(source + u"/file%1%2"_s.arg(n).arg(format == u"remmina"_s ? u".remmina"_s : QString()), bytes);
    }
    CliUser user(dir.path());
    // A dry run is enough, as the source is read for it in the same way, and the row that succeeds
    // then needs no further answers.
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, source, u"--dry-run"_s});
    // The file at the limit holds nothing but comments. It is read without error and leads to a
    // plan with no entries.
    if (message.isEmpty()) {
        QCOMPARE(r.code, int(Cli::Done));
        QCOMPARE(r.out, u"试运行，没有写入：将添加 0 个，覆盖 0 个，跳过 0 个。\n"_s);
        return;
    }
    QCOMPARE(r.code, int(Cli::Usage));
    // Only the messages about a whole folder have a place for its path. The others start with a
    // file name and are left alone, since arg() on a text without a place prints a warning.
    if (message.startsWith(u"%1"_s))
        message = message.arg(source);
    QCOMPARE(r.err, message + u"没有导入任何内容。\n"_s);
    QVERIFY(r.out.isEmpty());
    // Even the master password is still unread: the source is checked before the user is asked for
    // anything.
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Every host of an ssh config is matched against every wildcard block: a small file of many hosts each under
// a wildcard block of its own would take hours. It is refused as no real config, after a bounded effort.
void TestCliImport::importRefusesAConfigMadeToTakeHours()
{
    // The vault can be empty here, since the import has to give up while it is still reading the
    // source.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    QByteArray config;
    // With 50000 hosts and as many wildcard patterns there would be 2.5 billion comparisons. None
    // of the names contains a z or a y, so no pattern ever matches. A block takes at most 27
    // bytes, which keeps the file under 1.4 MB: the limit on file size does not catch it, and the
    // effort itself has to be limited.
    for (int n = 0; n < 50000; ++n)
        config += "Host h" + QByteArray::number(n) + " *z*y*\n  User u\n";
    const QString path = dir.path() + u"config"_s;
    writeFile(path, config);
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"ssh-config"_s, path, u"--dry-run"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    // The message names the reason, which tells this refusal apart from the one for a file that is
    // too large.
    QCOMPARE(r.err, u"config：主机和 Host 模式多得不像是真实的配置，没有读取。没有导入任何内容。\n"_s);
    QVERIFY(r.out.isEmpty());
}

// Another program adds a name while the import asks for the passwords: the write is refused as a whole, and what
// the user reads says so instead of a plan of entries that were never added.
void TestCliImport::importOfANameAddedMeanwhileAddsNothing()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    CliUser user(dir.path());
    // The questions have to come one at a time through a terminal, because the test needs a moment
    // between two of them in which to change the vault.
    user.hasTerminal = true;
    // The master password comes first, then one password for each of the six hosts. The vault
    // starts out empty, so none is skipped as existing.
    user.terminal.answers =
        QStringList{Password, u"pw one"_s, u"pw two"_s, u"pw three"_s, u"pw four"_s, u"pw five"_s, u"pw six"_s};
    // Set only inside the hook. Being empty at the end therefore means that the hook never ran or
    // that its own import of a name failed.
    std::optional<QByteArray> changed;
    user.terminal.whileAsking = [&](const QString &prompt) {
        // db-v6 is the third host. By the time it is asked for, the plan already counts bastion as
        // new, and its password has been given.
        if (prompt != u"“db-v6”的密码（留空则跳过）："_s)
            return;
        CliUser other(dir.path());
        const Result added = other.withPassword(
            {u"add"_s, u"bastion"_s, u"--address"_s, u"10.0.0.1"_s, u"--user"_s, u"root"_s, u"--type"_s, u"ssh"_s},
            "pw\n");
        // A failed comparison in here leaves only the lambda, not the test. changed then stays
        // empty, and the check after the run stops the test.
        QCOMPARE(added.code, int(Cli::Done));
        // Taken after the other program has written, because this is the state that the refused
        // import has to leave in place.
        changed = TestVault::fileBytes(dir.dbPath());
    };
    const Result r =
        user.run({u"import"_s, u"--from"_s, u"ssh-config"_s, ImportFixtures + u"ssh_config"_s, u"--ask-missing"_s});
    // Without this a prompt that was reworded would let the test go on although nothing had been
    // added in between.
    QVERIFY(changed);
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.out.isEmpty());
    // Only the end of standard error is compared, as the prompts and notes about the source may
    // come before it.
    QVERIFY2(r.err.endsWith(u"导入期间这些名称已被添加，没有导入任何内容：bastion\n"_s), qPrintable(r.err));
    // The vault holds what the other program wrote and nothing of the import, not even the hosts
    // that did not clash.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
}

// Our CSV export read back into another vault at another level: what the editor edits arrives unchanged, and so
// do the star and the recycle bin.
void TestCliImport::csvExportImportsBack()
{
    // Source and target are separate folders with different levels, so the entries have to be
    // decrypted for the export and encrypted anew on import.
    TempAppDir source;
    TestVault::make(source.dbPath(), SecurityLevel::Level1, Password, officeEntries());
    CliUser owner(source.path());
    const Result exported = owner.withPassword({u"export"_s, u"--format"_s, u"csv"_s});
    QCOMPARE(exported.code, int(Cli::Done));
    const QString file = source.path() + u"hosts.csv"_s;
    writeFile(file, exported.outBytes);

    TempAppDir target;
    TestVault::make(target.dbPath(), SecurityLevel::Level4, Password, {});
    CliUser user(target.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file});
    QCOMPARE(r.code, int(Cli::Done));
    // One of the five exported entries has no address. The export writes it, but the import cannot
    // take it; the last check makes sure that it did not arrive.
    QVERIFY2(r.out.endsWith(u"已添加 4 个，覆盖 0 个，跳过 1 个（没有地址 1）。\n"_s), qPrintable(r.out));
    OpenVault from(source.dbPath(), Password, SecurityLevel::Level1);
    OpenVault to(target.dbPath(), Password, SecurityLevel::Level4);
    for (const QString &name : {u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s, u"北京防火墙"_s}) {
        // Checked first because two empty optionals are equal: an entry absent from both vaults
        // would otherwise pass the comparison.
        QVERIFY(to.load(name).has_value());
        QCOMPARE(to.load(name), from.load(name));
        // The star, its time and the recycle bin come along (none stays none).
        const EntryRow was = from.rows(name).front(), is = to.rows(name).front();
        // These three are compared as they stand in the rows, without decryption, although the two
        // vaults differ in level.
        QCOMPARE(is.star, was.star);
        QCOMPARE(is.starTime, was.starTime);
        QCOMPARE(is.recycled, was.recycled);
    }
    QVERIFY(!to.load(u"no-address"_s));
}

// A name the vault holds twice: --overwrite writes over the first row, as an edit does; the second stays.
void TestCliImport::importOverwritesTheFirstOfTwins()
{
    // Both rows have the same name and different addresses, and the address is what later tells
    // which of the two was written over.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level2, Password,
                    {host(u"twin"_s, u"10.0.0.1"_s), host(u"twin"_s, u"10.0.0.2"_s)});
    const QString file = dir.path() + u"twin.csv"_s;
    // The file has nine columns and leaves out star, starTime and recycled, which the import
    // accepts. The three empty fields are qq, phone and remark.
    writeFile(file, "name,address,user,password,qq,phone,remark,type,group\r\ntwin,10.9.9.9,root,new pw,,,,ssh,无\r\n");
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file, u"--overwrite"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.out.endsWith(u"已添加 0 个，覆盖 1 个，跳过 0 个。\n"_s), qPrintable(r.out));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level2);
    const std::vector<EntryRow> rows = v.rows(u"twin"_s);
    // Still two: the import neither merged the twins nor added a third.
    QCOMPARE(rows.size(), size_t(2));
    // The rows hold the address as it is stored, so it is decrypted first. The comparison is with
    // an optional, which means that a failed decryption fails the test as well.
    QCOMPARE(v.keys.DecryptField(Column::IP, rows[0].ip), std::optional(u"10.9.9.9"_s));
    QCOMPARE(v.keys.DecryptField(Column::IP, rows[1].ip), std::optional(u"10.0.0.2"_s));
}

// Another tool's file names no jump host: an entry written over keeps its own, and a jump host in use stays ssh.
void TestCliImport::importOverwriteKeepsTheJumpHost()
{
    // Starts with an entry called behind that is reached through bastion. The two imports then
    // each write over one end of that link.
    TempAppDir dir;
    TestVault::make(
        dir.dbPath(), SecurityLevel::Level4, Password,
        {host(u"bastion"_s, u"10.0.0.1"_s).type(u"ssh"_s), host(u"behind"_s, u"10.0.0.2"_s).via(u"bastion"_s)});
    const QString file = dir.path() + u"hosts.csv"_s;
    const QByteArray header = "name,address,user,password,qq,phone,remark,type,group\r\n";
    CliUser user(dir.path());
    // Opened before both imports and used after the second, so its load has to see what another
    // process has written to the file since.
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);

    // Changes bastion from ssh to winbox, which would leave behind with a jump host that is not an
    // ssh entry.
    writeFile(file, header + "bastion,10.9.9.1,root,pw,,,,winbox,无\r\n");
    const auto before = TestVault::fileBytes(dir.dbPath());
    Result r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file, u"--overwrite"_s});
    // A different exit code from that for a damaged source: the file was read without trouble, but
    // the vault's rules refuse the result.
    QCOMPARE(r.code, int(Cli::Failed));
    QCOMPARE(r.err, u"“bastion”是behind的跳板，请先修改这些条目的跳板！取消操作！没有导入任何内容。\n"_s);
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    // The same path is written again, replacing the content of the first attempt.
    writeFile(file, header + "behind,10.9.9.2,root,pw,,,,mstsc,无\r\n");
    r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file, u"--overwrite"_s});
    QCOMPARE(r.code, int(Cli::Done));
    const std::optional<Entries::Fields> behind = v.load(u"behind"_s);
    QCOMPARE(behind->ip, u"10.9.9.2"_s);
    QCOMPARE(behind->type, u"mstsc"_s);
    // The CSV has no column for a jump host, and that is taken as saying nothing about it, not as
    // removing it. The address and type above do change.
    QCOMPARE(behind->via, u"bastion"_s);
}

namespace {

// A Remmina profile of these settings, as its editor writes the tunnel's keys.
QByteArray remminaProfile(const QByteArray &name, const QByteArray &protocol, const QByteArray &server,
                          const QByteArray &user, const QByteArray &tunnel = {})
{
    // No password key is written for the host itself, so with --ask-missing each of these profiles
    // takes one answer.
    QByteArray profile = "[remmina]\nname=" + name + "\nprotocol=" + protocol + "\nserver=" + server +
                         "\nusername=" + user + "\nssh_tunnel_auth=0\nssh_tunnel_password=\nssh_tunnel_loopback=0\n";
    // Without a tunnel text the profile says that the tunnel is off. A tunnel text is appended as
    // it is, so it has to be made of complete lines, each with its line break.
    if (tunnel.isEmpty())
        return profile + "ssh_tunnel_enabled=0\nssh_tunnel_server=\nssh_tunnel_username=\n";
    return profile + tunnel;
}

} // namespace

// The rows rely on the three entries that the test stores first: gw, inner behind gw, and win,
// which is not an ssh entry.
void TestCliImport::importTakesJumpHosts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArrayList>("files"); // the ssh config; the Remmina profiles, in this order
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answers"); // the passwords asked, after the master password
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("vias"); // "name=jump host" of every entry written ("name=": none)

    // None of the sources below contains passwords, so the rows depend on this option and give one
    // answer for each entry to be written.
    const QStringList askMissing{u"--ask-missing"_s};
    // Goes at the end of a config: ssh keeps the first value it finds, so this gives a user only
    // to the hosts that have none and leaves, for example, ops on bastion.
    const QByteArray everyone = "Host *\n  User admin\n";
    // Six ways of naming the same bastion. The second name of its Host line works like the first,
    // a user and port are accepted because they equal the entry's own, and a ProxyCommand that
    // only runs ssh with -W counts as a jump host. web stands before bastion in the file and still
    // finds it.
    QTest::newRow("ssh-config: hosts of the same file, named as ssh is given them")
        << u"ssh-config"_s
        << QByteArrayList{"Host web\n  HostName 10.0.0.2\n  ProxyJump bastion\n"
                          "Host bastion 跳板机\n  HostName 10.0.0.1\n  User ops\n  Port 2222\n"
                          "Host db\n  HostName 10.0.0.3\n  ProxyJump ops@跳板机:2222\n"
                          "Host api\n  HostName 10.0.0.4\n  ProxyCommand ssh -q -W [%h]:%p 跳板机\n"
                          "Host mail\n  HostName 10.0.0.5\n  ProxyCommand exec /usr/bin/ssh bastion -W %h:%p\n"
                          "Host ftp\n  HostName 10.0.0.6\n  ProxyCommand ssh -W %h:%p -p 2222 ops@bastion\n" +
                          everyone}
        << askMissing << QByteArray("pw\n").repeated(6)
        << u"添加\tweb\t10.0.0.2\tssh\t无\t（经跳板 bastion 连接）\n"
           "添加\tbastion\t10.0.0.1:2222\tssh\t无\n"
           "添加\tdb\t10.0.0.3\tssh\t无\t（经跳板 bastion 连接）\n"
           "添加\tapi\t10.0.0.4\tssh\t无\t（经跳板 bastion 连接）\n"
           "添加\tmail\t10.0.0.5\tssh\t无\t（经跳板 bastion 连接）\n"
           "添加\tftp\t10.0.0.6\tssh\t无\t（经跳板 bastion 连接）\n"
           "已添加 6 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"web=bastion"_s, u"bastion="_s,     u"db=bastion"_s,
                       u"api=bastion"_s, u"mail=bastion"_s, u"ftp=bastion"_s};
    // gw is stored with user root and no port. A bare gw therefore matches, while admin@gw and
    // gw:2200 each differ in one value and are not taken. A jump host that is not taken never
    // stops the host itself from being imported; the line says that it will connect directly.
    QTest::newRow("ssh-config: stored entries, and what is no jump host")
        << u"ssh-config"_s
        << QByteArrayList{"Host a\n  HostName 10.0.1.1\n  ProxyJump gw\n"
                          "Host b\n  HostName 10.0.1.2\n  ProxyJump nowhere\n"
                          "Host c\n  HostName 10.0.1.3\n  ProxyJump win\n"
                          "Host d\n  HostName 10.0.1.4\n  ProxyJump admin@gw\n"
                          "Host e\n  HostName 10.0.1.5\n  ProxyJump gw:2200\n"
                          "Host f\n  HostName 10.0.1.6\n  ProxyCommand nc -X 5 -x proxy:1080 %h %p\n"
                          "Host g\n  HostName 10.0.1.7\n  ProxyJump gw extra\n" +
                          everyone}
        << askMissing << QByteArray("pw\n").repeated(7)
        << u"添加\ta\t10.0.1.1\tssh\t无\t（经跳板 gw 连接）\n"
           "添加\tb\t10.0.1.2\tssh\t无\t（未导入 ProxyJump nowhere：没有名为“nowhere”的条目，将直接连接）\n"
           "添加\tc\t10.0.1.3\tssh\t无\t（未导入 ProxyJump win：“win”不是 ssh 类型的条目，将直接连接）\n"
           "添加\td\t10.0.1.4\tssh\t无\t（未导入 ProxyJump admin@gw：条目“gw”的用户名或端口与之不同，将直接连接）\n"
           "添加\te\t10.0.1.5\tssh\t无\t（未导入 ProxyJump gw:2200：条目“gw”的用户名或端口与之不同，将直接连接）\n"
           "添加\tf\t10.0.1.6\tssh\t无\t（未导入 ProxyCommand nc -X 5 -x proxy:1080 %h "
           "%p：本程序不运行代理命令，将直接连接）\n"
           "添加\tg\t10.0.1.7\tssh\t无\t（未导入 ProxyJump gw extra：“gw extra”不是 "
           "[用户@]主机[:端口]，将直接连接）\n"
           "已添加 7 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"a=gw"_s, u"b="_s, u"c="_s, u"d="_s, u"e="_s, u"f="_s, u"g="_s};
    // An entry holds a single jump host, so a chain is kept as its last hop, provided that hop's
    // own jump hosts make up the rest. gw,inner works because inner is stored behind gw. inner,gw
    // does not, because gw has no jump host. hop1,hop2 works through the link between the two in
    // the same file.
    QTest::newRow("ssh-config: chains, the entry's jump host the last hop")
        << u"ssh-config"_s
        << QByteArrayList{"Host t1\n  HostName 10.0.2.1\n  ProxyJump gw,inner\n"
                          "Host t2\n  HostName 10.0.2.2\n  ProxyJump inner,gw\n"
                          "Host t3\n  HostName 10.0.2.5\n  ProxyJump hop1,hop2\n"
                          "Host hop1\n  HostName 10.0.2.3\n"
                          "Host hop2\n  HostName 10.0.2.4\n  ProxyJump hop1\n" +
                          everyone}
        << askMissing << QByteArray("pw\n").repeated(5)
        << u"添加\tt1\t10.0.2.1\tssh\t无\t（经跳板 inner 连接）\n"
           "添加\tt2\t10.0.2.2\tssh\t无\t（未导入 ProxyJump inner,gw：“gw”的跳板不是“inner”，将直接连接）\n"
           "添加\tt3\t10.0.2.5\tssh\t无\t（经跳板 hop2 连接）\n"
           "添加\thop1\t10.0.2.3\tssh\t无\n"
           "添加\thop2\t10.0.2.4\tssh\t无\t（经跳板 hop1 连接）\n"
           "已添加 5 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"t1=inner"_s, u"t2="_s, u"t3=hop2"_s, u"hop1="_s, u"hop2=hop1"_s};
    // ssh itself gives up on these; the vault would refuse them: the first of a loop goes direct, the rest is written.
    QTest::newRow("ssh-config: loops")
        << u"ssh-config"_s
        << QByteArrayList{"Host x\n  HostName 10.0.3.1\n  ProxyJump y\n"
                          "Host y\n  HostName 10.0.3.2\n  ProxyJump x\n"
                          "Host self\n  HostName 10.0.3.3\n  ProxyJump self\n"
                          "Host behind\n  HostName 10.0.3.4\n  ProxyJump y\n" +
                          everyone}
        << askMissing << QByteArray("pw\n").repeated(4)
        << u"添加\tx\t10.0.3.1\tssh\t无\t（未导入 ProxyJump y：跳板链 x → y → x 回到了已经过的条目，将直接连接）\n"
           "添加\ty\t10.0.3.2\tssh\t无\t（经跳板 x 连接）\n"
           "添加\tself\t10.0.3.3\tssh\t无\t（未导入 ProxyJump self：跳板链 self → self "
           "回到了已经过的条目，将直接连接）\n"
           "添加\tbehind\t10.0.3.4\tssh\t无\t（经跳板 y 连接）\n"
           "已添加 4 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"x="_s, u"y=x"_s, u"self="_s, u"behind=y"_s};
    // Written over, a stored entry keeps its jump host where the source's cannot be taken, and the loop that one
    // makes is seen.
    QTest::newRow("ssh-config: written over, through the stored jump hosts")
        << u"ssh-config"_s
        << QByteArrayList{"Host gw\n  HostName 10.9.0.1\n  User root\n  ProxyJump inner\n"
                          "Host inner\n  HostName 10.9.0.3\n  User root\n  ProxyJump nowhere\n"}
        << QStringList{u"--ask-missing"_s, u"--overwrite"_s} << QByteArray("pw\n").repeated(2)
        << u"覆盖\tgw\t10.9.0.1\tssh\t无\t（未导入 ProxyJump inner：跳板链 gw → inner → gw "
           "回到了已经过的条目，将直接连接）\n"
           "覆盖\tinner\t10.9.0.3\tssh\t无\t（未导入 ProxyJump nowhere：没有名为“nowhere”的条目，仍经原有的跳板 gw "
           "连接）\n"
           "已添加 0 个，覆盖 2 个，跳过 0 个。\n"_s
        << QStringList{u"gw="_s, u"inner=gw"_s};
    // The jump host is judged again at the write: one left out when its password is not given is no jump host.
    QTest::newRow("ssh-config: the jump host's password not given")
        << u"ssh-config"_s
        << QByteArrayList{"Host web\n  HostName 10.0.0.2\n  ProxyJump bastion\nHost bastion\n  HostName 10.0.0.1\n" +
                          everyone}
        << askMissing << QByteArray("pw\n\n")
        << u"添加\tweb\t10.0.0.2\tssh\t无\t（未导入 ProxyJump bastion：没有名为“bastion”的条目，将直接连接）\n"
           "跳过\tbastion\t没有密码：没有给出密码\tconfig:4\n"
           "已添加 1 个，覆盖 0 个，跳过 1 个（没有密码 1）。\n"_s
        << QStringList{u"web="_s};

    // A Remmina tunnel gives a server and a user, not the name of an entry, so the jump host has
    // to be found by comparing address, port and user.
    const QByteArray toCore = "ssh_tunnel_enabled=1\nssh_tunnel_server=10.1.0.1:2222\nssh_tunnel_username=root\n";
    QTest::newRow("remmina: tunnels through ssh entries of the folder and stored")
        << u"remmina"_s
        << QByteArrayList{remminaProfile("核心", "SSH", "10.1.0.1:2222", "root"),
                          remminaProfile("桌面", "RDP", "10.1.0.9", "administrator", toCore),
                          remminaProfile("财务", "RDP", "10.9.0.7", "admin",
                                         "ssh_tunnel_enabled=1\nssh_tunnel_server=10.9.0.1\nssh_tunnel_username=\n"),
                          remminaProfile("同机", "RDP", "10.9.0.1:3390", "admin",
                                         "ssh_tunnel_enabled=1\nssh_tunnel_server=\nssh_tunnel_username=root\n"),
                          remminaProfile("关闭", "RDP", "10.1.0.8", "admin",
                                         "ssh_tunnel_enabled=0\nssh_tunnel_server=10.1.0.1:2222\n")}
        << askMissing << QByteArray("pw\n").repeated(5)
        << u"添加\t核心\t10.1.0.1:2222\tssh\t无\n"
           "添加\t桌面\t10.1.0.9\tmstsc\t无\t（经跳板 核心 连接）\n"
           "添加\t财务\t10.9.0.7\tmstsc\t无\t（经跳板 gw 连接）\n"
           "添加\t同机\t10.9.0.1:3390\tmstsc\t无\t（经跳板 gw 连接）\n"
           "添加\t关闭\t10.1.0.8\tmstsc\t无\n"
           "已添加 5 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"核心="_s, u"桌面=核心"_s, u"财务=gw"_s, u"同机=gw"_s, u"关闭="_s};
    // The first profile has the same address and user as the stored gw, so the tunnel of 两个 fits
    // two entries and neither is chosen. Port 22 written out equals no port at all. The loopback
    // profile also names that shared address, but the reason given is the loopback, not the two
    // matches.
    QTest::newRow("remmina: tunnels not taken")
        << u"remmina"_s
        << QByteArrayList{remminaProfile("gw-副本", "SSH", "10.9.0.1", "root"),
                          remminaProfile(
                              "两个", "RDP", "10.1.0.9", "admin",
                              "ssh_tunnel_enabled=1\nssh_tunnel_server=10.9.0.1:22\nssh_tunnel_username=root\n"),
                          remminaProfile("别的用户", "RDP", "10.1.0.10", "admin",
                                         "ssh_tunnel_enabled=1\nssh_tunnel_server=10.9.0.1\nssh_tunnel_username=ops\n"),
                          remminaProfile("未知", "RDP", "10.1.0.11", "admin",
                                         "ssh_tunnel_enabled=1\nssh_tunnel_server=unknown.example\n"),
                          remminaProfile("环回", "RDP", "10.1.0.12", "admin",
                                         "ssh_tunnel_enabled=1\nssh_tunnel_server=10.9.0.1\nssh_tunnel_loopback=1\n")}
        << askMissing << QByteArray("pw\n").repeated(5)
        << u"添加\tgw-副本\t10.9.0.1\tssh\t无\n"
           "添加\t两个\t10.1.0.9\tmstsc\t无\t（未导入 SSH 隧道 root@10.9.0.1:22：有多个 ssh 条目与之相符：gw、gw-副本，"
           "将直接连接）\n"
           "添加\t别的用户\t10.1.0.10\tmstsc\t无\t（未导入 SSH 隧道 ops@10.9.0.1：没有与之相符的 ssh "
           "条目，将直接连接）\n"
           "添加\t未知\t10.1.0.11\tmstsc\t无\t（未导入 SSH 隧道 unknown.example：没有与之相符的 ssh "
           "条目，将直接连接）\n"
           "添加\t环回\t10.1.0.12\tmstsc\t无\t（未导入 SSH 隧道 10.9.0.1：隧道通往 SSH "
           "服务器自己的环回地址，将直接连接）\n"
           "已添加 5 个，覆盖 0 个，跳过 0 个。\n"_s
        << QStringList{u"gw-副本="_s, u"两个="_s, u"别的用户="_s, u"未知="_s, u"环回="_s};
}

// The jump hosts an ssh config or Remmina's tunnels name, taken where the vault can have them: an ssh entry of the
// same import or a stored one, found as the source names it. Every line says what was taken, or why not, and the
// whole import is written, jump hosts and all, whatever order the file has them in.
void TestCliImport::importTakesJumpHosts()
{
    QFETCH(QString, format);
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answers);
    QFETCH(QString, out);
    QFETCH(QStringList, vias);
    TempAppDir dir;
    // The order shows the links: gw stands alone, inner is reached through gw, and win is there to
    // be refused as a jump host because of its type.
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password,
                    {host(u"gw"_s, u"10.9.0.1"_s).user(u"root"_s).type(u"ssh"_s),
                     host(u"inner"_s, u"10.9.0.3"_s).user(u"root"_s).type(u"ssh"_s).via(u"gw"_s),
                     host(u"win"_s, u"10.9.0.5"_s).type(u"mstsc"_s)});
    // The base name config is part of the expected output wherever a host is skipped, as in
    // config:4.
    QString source = dir.path() + u"config"_s;
    if (format == u"remmina"_s) {
        source = dir.path() + u"remmina"_s;
        QVERIFY(QDir().mkpath(source));
        // Numbering the files from 1 gives names that follow the order of the list, which is the
        // order the expected plan has.
        for (qsizetype i = 0; i < files.size(); ++i)
            writeFile(source + u"/%1.remmina"_s.arg(i + 1), files[i]);
    } else {
        writeFile(source, files.value(0));
    }
    CliUser user(dir.path());
    const Result r = user.withPassword(QStringList{u"import"_s, u"--from"_s, format, source} + options, answers);
    // Shows standard error on failure, which says why an import was refused where a bare exit code
    // would not.
    QVERIFY2(r.code == int(Cli::Done), qPrintable(r.err));
    QCOMPARE(r.out, out);
    QCOMPARE(r.unread, qint64(0));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    // An expectation such as db=bastion is split at the equals sign to find the entry, then put
    // together again from what the vault holds. Nothing after the sign means that there must be no
    // jump host.
    for (const QString &expected : vias) {
        const std::optional<Entries::Fields> f = v.load(expected.section(u'=', 0, 0));
        QVERIFY2(f, qPrintable(expected));
        QCOMPARE(f->name + u'=' + f->via, expected);
    }
    // Three entries were there before and one written over adds none. The first row gives 3 + 6 -
    // 0 = 9, the one that writes over gw and inner 3 + 2 - 2 = 3. A host that was skipped is not
    // in vias and so is not counted.
    QCOMPARE(TestVault::readPlain(dir.dbPath(), Password, SecurityLevel::Level4).size(),
             3 + vias.size() - r.out.count(u"覆盖\t"_s));
}

// Each row is one damaged source with the message it has to cause. Where the fault is in a line,
// the message gives file and line number, counted from 1 with blank lines and comments included.
void TestCliImport::importFromRejectsDamagedFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file"); // written into a fresh folder; the import reads its first part for a folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("ssh: quote not closed")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n    HostName \"10.0.0.1\n"_ba
        << u"ssh_config:2：引号没有闭合。"_s;
    // Port is on the fourth line because the blank one before it counts. 99999 is a number, but
    // above 65535, the highest port.
    QTest::newRow("ssh: port not a number")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  HostName b\n\n  Port 99999\n"_ba
        << u"ssh_config:4：Port 的值 99999 不是端口号。"_s;
    QTest::newRow("ssh: keyword without value")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\nHostName\n"_ba << u"ssh_config:2：HostName 后面没有值。"_s;
    QTest::newRow("ssh: a terminal escape in a value is not passed on")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  Port \x1b]0;owned\x07\n"_ba
        << u"ssh_config:2：Port 的值 \\u001b]0;owned\\u0007 不是端口号。"_s;
    QTest::newRow("ssh: not UTF-8") << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  User \xff\xfe\n"_ba
                                    << u"ssh_config:2：不是 UTF-8 文本。"_s;
    QTest::newRow("putty: a line without =")
        << u"putty-sessions"_s << u"sessions/router"_s << "HostName=10.0.0.1\nPortNumber=22\n\x01\x02garbage\n"_ba
        << u"router:3：不是“键=值”的行。"_s;
    QTest::newRow("putty: port not a number")
        << u"putty-sessions"_s << u"sessions/router"_s << "HostName=10.0.0.1\nPortNumber=2two\n"_ba
        << u"router:2：PortNumber 的值 2two 不是端口号。"_s;
    // A percent sign has to be followed by two hexadecimal digits, and here there is only one. The
    // fault is in the file's name, so the message has no line number.
    QTest::newRow("putty: name not encoded as PuTTY does")
        << u"putty-sessions"_s << u"sessions/my%2"_s << "HostName=10.0.0.1\n"_ba
        << u"my%2：文件名不是 PuTTY 会话的名称（% 编码无效）。"_s;
    // The expected text is only a fragment without the path, which is why the test looks for the
    // message within standard error instead of comparing the whole.
    QTest::newRow("putty: a file, not the folder")
        << u"putty-sessions"_s << u"sessions"_s << "HostName=10.0.0.1\n"_ba << u"不是文件夹"_s;
    // The full header of twelve columns. A record that is cut short is reported against this
    // number.
    const QByteArray header = "name,address,user,password,qq,phone,remark,type,group,star,starTime,recycled\r\n";
    QTest::newRow("csv: quote not closed")
        << u"csv"_s << u"hosts.csv"_s << header + "a,10.0.0.1,u,p,,,,ssh,无,0,,0\r\nb,\"10.0.0.2,u,p\r\n"_ba
        << u"hosts.csv:3：引号没有闭合。"_s;
    QTest::newRow("csv: fields missing") << u"csv"_s << u"hosts.csv"_s << header + "a,10.0.0.1,u\r\n"_ba
                                         << u"hosts.csv:2：有 3 个字段，表头有 12 个。"_s;
    // The message names the first column that was not found, which tells the user what kind of
    // file is expected.
    QTest::newRow("csv: another header") << u"csv"_s << u"hosts.csv"_s << "名称,地址\r\na,b\r\n"_ba
                                         << u"hosts.csv:1：不是本程序 CSV 导出的表头：缺少列“name”。"_s;
    // The file's name goes into the message as it is, never read as a placeholder of it.
    QTest::newRow("csv: a name with %1 and %2") << u"csv"_s << u"h%2 %1.csv"_s << header + "a,10.0.0.1,u\r\n"_ba
                                                << u"h%2 %1.csv:2：有 3 个字段，表头有 12 个。"_s;
    // An empty file has no line to point to, so only its name is given.
    QTest::newRow("csv: empty") << u"csv"_s << u"hosts.csv"_s << QByteArray() << u"hosts.csv：文件是空的，没有表头。"_s;
    // All ten columns, so that the row below fails for its quotes and not for its header.
    const QByteArray kpHeader = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                                "\"Last Modified\",\"Created\"\n";
    // In the second field the quote closes after a and is followed by a b; a quote inside a field
    // would have to be doubled.
    QTest::newRow("keepassxc: text after a closing quote")
        << u"keepassxc-csv"_s << u"k.csv"_s
        << kpHeader + "\"Root\",\"a\"b,\"u\",\"p\",\"ssh://h\",\"\",\"\",\"0\",\"\",\"\"\n"_ba
        << u"k.csv:2：引号闭合之后还有字符。"_s;
    // The first four columns are right, so the check has to go through the header to the one that
    // is lacking, URL.
    QTest::newRow("keepassxc: not its header")
        << u"keepassxc-csv"_s << u"k.csv"_s << "\"Group\",\"Title\",\"Username\",\"Password\"\n"_ba
        << u"k.csv:1：不是 KeePassXC CSV 导出的表头：缺少列“URL”。"_s;
    QTest::newRow("remmina: a line that is no setting")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=a\n# ok\n\nserver 10.0.0.1\n"_ba
        << u"a.remmina:5：不是“键=值”、“[组名]”或注释的行。"_s;
    QTest::newRow("remmina: no [remmina] group")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina_pref]\nname=a\n"_ba
        << u"a.remmina：没有 [remmina] 组，不是 Remmina 的连接配置。"_s;
    QTest::newRow("remmina: a setting before the group")
        << u"remmina"_s << u"remmina/a.remmina"_s << "name=a\n[remmina]\n"_ba
        << u"a.remmina:1：第一个“[组名]”之前就有设置。"_s;
    QTest::newRow("remmina: an escape GLib does not know")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=a\\sb\nserver=h\\q\n"_ba
        << u"a.remmina:3：值中的转义“\\q”无效。"_s;
    QTest::newRow("remmina: not UTF-8") << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=\xff\n"_ba
                                        << u"a.remmina:2：不是 UTF-8 文本。"_s;
    // The Remmina counterpart of the PuTTY row above: the content would be a valid profile, but a
    // folder is expected.
    QTest::newRow("remmina: a file, not the folder")
        << u"remmina"_s << u"remmina"_s << "[remmina]\nname=a\n"_ba << u"不是文件夹"_s;
}

// A file that is not what its format writes: the file and line named, exit 1, nothing asked and nothing written.
void TestCliImport::importFromRejectsDamagedFiles()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    // A folder of its own keeps the source apart from the vault, which lies in the folder above.
    const QString folder = dir.path() + u"source/"_s;
    // Makes the folder that holds the file, including the inner one for names such as
    // sessions/router.
    QVERIFY(QDir().mkpath(QFileInfo(folder + file).path()));
    writeFile(folder + file, bytes);
    CliUser user(dir.path());
    // Only the first part of the name is passed on. For sessions/router that is the folder
    // sessions, for hosts.csv the file itself.
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, folder + file.section(u'/', 0, 0)});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"没有导入任何内容"_s), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // The line with the master password was never read, so the source is found to be damaged
    // before the user is asked for it.
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Needs no display, as it sets up a QCoreApplication only. The include below it brings in what moc
// generates for the class, which is required because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cliimport.moc"

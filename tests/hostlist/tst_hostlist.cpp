/*
 * Checks the host list that HostList::LoadHostList builds from an encrypted vault: which rows are
 * listed, in what order, with which texts, stars and tooltips, and what is counted. Fixture rows
 * go into a temporary vault, openVault signs in to it, and the test compares a loaded
 * HostListResult with expectations written out by hand or derived from the same fixture. The _data
 * functions multiply the cases by security level, so one expectation has to hold however the rows
 * are stored. Tests that only read share vaults cached by entry set and level; those that insert
 * rows or rebuild the table open their own.
 */
#include "core/hosts/EntryStore.h"
#include "core/hosts/HostList.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"
#include "support/EntryBuilder.h"
#include "support/TestVault.h"

#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Password = u"Adm1n#Kestrova"_s;

// A small office: every group, star and recycle-bin case the list treats differently, in table order.
//   仓库 first appears on a recycled row without an address; 分部 only on a recycled row.
QList<EntryRow> officeEntries()
{
    // null is a default-constructed QString. The last row uses it for its password, its contact
    // fields, its remark and its star and bin columns; such a row must still count as normal and
    // be listed.
    const QString e = u""_s, null;
    // clang-format off
    return {
        EntryBuilder::columns({u"core-router"_s, u"10.0.0.1:8291"_s, u"admin"_s, u"pw1"_s, u"123456"_s, u"13800000000"_s,
               u"机房A主路由"_s, u"winbox"_s, u"无"_s, u"1"_s, u"2026-01-02 03:04:05"_s, u"0"_s}),
        EntryBuilder::columns({u"Edge-Switch"_s, u"192.168.1.2"_s, u"root"_s, u"pw2"_s, e, e,
               u"ssh backup"_s, u"ssh"_s, u"机房"_s, u"0"_s, e, u"0"_s}),
        EntryBuilder::columns({u"old-nas"_s, e, e, e, e, e,
               e, u"winbox"_s, u"仓库"_s, e, e, u"1"_s}),
        EntryBuilder::columns({u"北京防火墙"_s, u"172.16.0.1"_s, u"fw"_s, u"pw4"_s, e, u"01012345678"_s,
               e, u"mstsc"_s, u"分部"_s, u"2"_s, u"2026-02-03 04:05:06"_s, u"1"_s}),
        EntryBuilder::columns({u"no-address"_s, e, e, e, u"555"_s, e,
               e, u"winbox"_s, u"机房"_s, u"3"_s, e, u"0"_s}),
        EntryBuilder::columns({u"edge-router"_s, u"10.0.0.2"_s, u"admin"_s, u"pw6"_s, u"88888"_s, e,
               e, u"winbox3"_s, u"机房"_s, u"0"_s, e, u"0"_s}),
        EntryBuilder::columns({u"Spare"_s, u"10.9.9.9"_s, null, null, null, null,
               null, u"mstsc"_s, u"无"_s, null, null, null}),
    };
    // clang-format on
}

// The expected group box: the entry for all groups first, then the groups in order of first
// appearance in officeEntries. Reordering those rows can therefore change this list, and the names
// compared in order elsewhere.
const QStringList OfficeGroups = {u"查看全部组"_s, u"无"_s, u"机房"_s, u"仓库"_s, u"分部"_s};

// One star/recycle-bin case per row; each row has a group of its own (its tag), so the group filter picks it out.
struct CodeCase
{
    // Serves as test row name, end of the host name and group of the row. It must stay unique, or
    // the group filter would pick out two rows and the counts of 0 or 1 would fail. It is read as
    // Latin-1, so keep it to that range.
    const char *tag;
    QString star, starTime, recycled;
    bool showRecycled;
    bool listed;
    // Compared only when listed is true, as are toolTip and the recycled flag; the values in an
    // unlisted case are fillers.
    int expectedStar;
    QString toolTip;
    bool inBin; // counted as recycled (and flagged when listed)
};

const QList<CodeCase> &codeCases()
{
    // Stars 1 to 5 are taken as they are; 0, 7, x, empty and NULL all become 0 and lose the
    // tooltip even when a time is stored. A valid star without a time keeps the tooltip label with
    // nothing after it. Only the code 1 puts a row in the bin: 0, 2, x, empty and NULL all count
    // as normal.
    static const QList<CodeCase> cases = {
        {"star 1", u"1"_s, u"2026-01-02 03:04:05"_s, u"0"_s, false, true, 1, u"星标添加时间:2026-01-02 03:04:05"_s,
         false},
        {"star 2", u"2"_s, u"2026-02-02 02:02:02"_s, u"0"_s, false, true, 2, u"星标添加时间:2026-02-02 02:02:02"_s,
         false},
        {"star 3", u"3"_s, u"2026-03-03 03:03:03"_s, u"0"_s, false, true, 3, u"星标添加时间:2026-03-03 03:03:03"_s,
         false},
        {"star 4", u"4"_s, u"2026-04-04 04:04:04"_s, u"0"_s, false, true, 4, u"星标添加时间:2026-04-04 04:04:04"_s,
         false},
        {"star 5", u"5"_s, u"2026-05-05 05:05:05"_s, u"0"_s, false, true, 5, u"星标添加时间:2026-05-05 05:05:05"_s,
         false},
        {"star with an empty time", u"3"_s, u""_s, u"0"_s, false, true, 3, u"星标添加时间:"_s, false},
        {"star with a NULL time", u"4"_s, QString(), u"0"_s, false, true, 4, u"星标添加时间:"_s, false},
        {"star 0", u"0"_s, u"2026-01-01 00:00:00"_s, u"0"_s, false, true, 0, QString(), false},
        {"star empty", u""_s, u"2026-01-01 00:00:00"_s, u"0"_s, false, true, 0, QString(), false},
        {"star NULL", QString(), QString(), u"0"_s, false, true, 0, QString(), false},
        {"star x", u"x"_s, u"2026-01-01 00:00:00"_s, u"0"_s, false, true, 0, QString(), false},
        {"star 7", u"7"_s, u"2026-01-01 00:00:00"_s, u"0"_s, false, true, 0, QString(), false},
        {"recycled, bin hidden", u"1"_s, u"2026-01-01 00:00:00"_s, u"1"_s, false, false, 0, QString(), true},
        {"recycled, bin shown", u"1"_s, u"2026-06-06 06:06:06"_s, u"1"_s, true, true, 1,
         u"星标添加时间:2026-06-06 06:06:06"_s, true},
        {"recycled 0, bin shown", u""_s, u""_s, u"0"_s, true, true, 0, QString(), false},
        {"recycled empty", u""_s, u""_s, u""_s, true, true, 0, QString(), false},
        {"recycled NULL", u""_s, u""_s, QString(), true, true, 0, QString(), false},
        {"recycled x", u""_s, u""_s, u"x"_s, true, true, 0, QString(), false},
        {"recycled 2", u""_s, u""_s, u"2"_s, false, true, 0, QString(), false},
    };
    return cases;
}

// Gives each case a full address, so that a missing row can only be due to its codes and not to
// the rule that rows without an address stay unlisted.
QList<EntryRow> codeEntries()
{
    QList<EntryRow> entries;
    for (const CodeCase &c : codeCases())
        entries << EntryBuilder::columns({u"host "_s + QLatin1String(c.tag), u"10.1.1.1"_s, u"u"_s, u"p"_s, u""_s,
                                          u""_s, u""_s, u"winbox"_s, QLatin1String(c.tag), c.star, c.starTime,
                                          c.recycled});
    return entries;
}

// A vault signed in as the program does it: the level recognised from the check value, then entered.
struct OpenVault
{
    // Member order matters: keys is constructed from cipher, so cipher has to come first.
    // Destruction runs in reverse, so db is gone before the keys and before the directory its file
    // lies in.
    TempAppDir dir;
    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> db;
    // Dereferences db, so call it only on a vault that openVault has returned.
    EntryStore store() { return {*db, keys}; }
};

// Builds the vault file, lets alter change it while no VaultDatabase has it open, then opens it
// and signs in. Returns null when there is no login record or when the password is recognised as
// belonging to another level than the one asked for; callers check this with QVERIFY before use.
std::unique_ptr<OpenVault> openVault(SecurityLevel level, const QList<EntryRow> &entries,
                                     const std::function<void(const QString &path)> &alter = {})
{
    auto v = std::make_unique<OpenVault>();
    TestVault::make(v->dir.dbPath(), level, Password, entries);
    if (alter)
        alter(v->dir.dbPath());
    v->db = VaultDatabase::open(v->dir.dbPath(), TestVault::dbPassword());
    const auto login = v->db->readLogin();
    if (!login || v->keys.SignIn(Password, login->passwd).level != level)
        return nullptr;
    // Entering the level and setting the row format both come before the first store() call, so
    // that entries are read with the keys and layout they were written with. Only level 4 uses
    // sealed rows.
    v->keys.EnterLevel(level);
    v->db->useSealedRows(level == SecurityLevel::Level4);
    return v;
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// selection.
QStringList names(const HostListResult &r)
{
    QStringList out;
    for (const HostRow &row : r.rows)
        out << row.name;
    return out;
}

// The first five positions match the field numbers in undecryptableValueShowsEmpty, which
// overwrites expected[field] by index. Keep the two in step.
QStringList texts(const HostRow &r)
{
    return {r.name, r.ip, r.phone, r.qq, r.remark, r.type, r.group};
}

// Returns the first match or null. The pointer leads into r.rows, so it is valid only while that
// result lives unchanged.
const HostRow *findRow(const HostListResult &r, const QString &name)
{
    for (const HostRow &row : r.rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

// Indexes the array directly, so level must be 0 to 4.
const char *levelName(int level)
{
    static const char *const names[] = {"level 0", "level 1", "level 2", "level 3", "level 4"};
    return names[level];
}

} // namespace

// Qt Test runs each slot once for every row its _data partner adds; emptyVault has no partner and
// runs once. The fixture object lives through the whole run, which lets m_vaults carry opened
// vaults from one data row and test to the next.
class TestHostList : public QObject
{
    Q_OBJECT

    // Vaults are only read here: one per entry set and level, made on first use.
    std::map<std::pair<int, int>, std::unique_ptr<OpenVault>> m_vaults;
    OpenVault *vault(int set, int level);

private slots:
    void groupFilterAndCounts_data();
    void groupFilterAndCounts();
    void shownTexts_data();
    void shownTexts();
    void search_data();
    void search();
    void starAndRecycleCodes_data();
    void starAndRecycleCodes();
    void undecryptableValueShowsEmpty_data();
    void undecryptableValueShowsEmpty();
    void vaultWithoutOptionalColumns_data();
    void vaultWithoutOptionalColumns();
    void emptyVault();
    void manyRowsListAsOne_data();
    void manyRowsListAsOne();
    void countsText_data();
    void countsText();
};

enum EntrySet { Office, Codes };

// The map entry starts as a null pointer and is filled on first use. If opening fails it stays
// null, so the caller's QVERIFY fails and the next call tries again. m_vaults keeps ownership, so
// callers must neither delete the vault nor write to it, as later tests count its rows.
OpenVault *TestHostList::vault(int set, int level)
{
    auto &v = m_vaults[{set, level}];
    if (!v)
        v = openVault(SecurityLevel(level), set == Office ? officeEntries() : codeEntries());
    return v.get();
}

void TestHostList::groupFilterAndCounts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("showRecycled");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("recycled");

    // The counts follow the group filter but ignore the bin switch: 分部 gives 0 normal and 1
    // recycled whether or not its row is listed. They also include rows without an address, so 机房
    // counts 3 but lists 2.
    struct Case
    {
        const char *tag;
        QString group;
        bool showRecycled;
        QStringList listed;
        int normal, recycled;
    };
    // Rows without an address (old-nas, no-address) are counted but never listed.
    const Case cases[] = {
        {"every group",
         u"查看全部组"_s,
         false,
         {u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s, u"Spare"_s},
         5,
         2},
        {"every group, bin shown",
         u"查看全部组"_s,
         true,
         {u"core-router"_s, u"Edge-Switch"_s, u"北京防火墙"_s, u"edge-router"_s, u"Spare"_s},
         5,
         2},
        {"机房", u"机房"_s, false, {u"Edge-Switch"_s, u"edge-router"_s}, 3, 0},
        {"无", u"无"_s, true, {u"core-router"_s, u"Spare"_s}, 2, 0},
        {"仓库: only a recycled row without address", u"仓库"_s, true, {}, 0, 1},
        {"分部, bin hidden", u"分部"_s, false, {}, 0, 1},
        {"分部, bin shown", u"分部"_s, true, {u"北京防火墙"_s}, 0, 1},
        {"a group no row has", u"总部"_s, true, {}, 0, 0},
        {"no group chosen: only rows without a group", QString(), true, {}, 0, 0},
    };
    // Nine cases at five levels make 45 test rows, each named after its level and case so that a
    // failure shows both.
    for (int level = 0; level <= 4; ++level)
        for (const Case &c : cases)
            QTest::addRow("%s, %s", levelName(level), c.tag)
                << level << c.group << c.showRecycled << c.listed << c.normal << c.recycled;
}

void TestHostList::groupFilterAndCounts()
{
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(bool, showRecycled);
    QFETCH(QStringList, listed);
    QFETCH(int, normal);
    QFETCH(int, recycled);

    OpenVault *v = vault(Office, level);
    QVERIFY(v);
    const HostListResult r = HostList::LoadHostList(v->store(), {group, QString(), showRecycled});
    QCOMPARE(names(r), listed);
    // The group box always offers every group of the vault, whatever the filters.
    QCOMPARE(r.groups, OfficeGroups);
    QCOMPARE(r.normal, normal);
    QCOMPARE(r.recycled, recycled);
    QCOMPARE(r.shown, int(listed.size()));
    // 北京防火墙 is the only recycled office row with an address, so it is the only listed row that may
    // carry the flag.
    for (const HostRow &row : r.rows)
        QCOMPARE(row.recycled, row.name == u"北京防火墙"_s);
}

void TestHostList::shownTexts_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level <= 4; ++level)
        QTest::newRow(levelName(level)) << level;
}

// What is shown is the plain text, whatever the level stored.
void TestHostList::shownTexts()
{
    QFETCH(int, level);
    OpenVault *v = vault(Office, level);
    QVERIFY(v);
    const HostListResult r = HostList::LoadHostList(v->store(), {HostList::AllGroups, QString(), true});
    // With all groups and the bin shown, just the address rule is left to drop rows, so the
    // expectation can be derived from the fixture: five of the seven rows. The null fields of
    // Spare compare equal to empty ones, because QString's == makes no difference between them.
    QList<QStringList> expected;
    for (const EntryRow &e : officeEntries())
        if (!e.ip.isEmpty())
            expected << QStringList{e.name, e.ip, e.phone, e.qq, e.remark, e.type, e.group};
    QList<QStringList> shown;
    for (const HostRow &row : r.rows)
        shown << texts(row);
    QCOMPARE(shown, expected);
}

void TestHostList::search_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("showRecycled");
    QTest::addColumn<QStringList>("listed");

    struct Case
    {
        const char *tag;
        QString search;
        bool showRecycled;
        QStringList listed;
    };
    // The search is a substring match in any case over name, address, phone, QQ and remark. Group
    // and type are left out: mstsc is the type of two rows with an address, yet finds nothing even
    // with the bin shown.
    const Case cases[] = {
        {"part of an address", u"10.0.0"_s, false, {u"core-router"_s, u"edge-router"_s}},
        {"a whole address", u"10.0.0.1:8291"_s, false, {u"core-router"_s}},
        {"address of a recycled row, bin shown", u"172.16"_s, true, {u"北京防火墙"_s}},
        {"name, case as written", u"Edge-S"_s, false, {u"Edge-Switch"_s}},
        {"name, in any case", u"edge"_s, false, {u"Edge-Switch"_s, u"edge-router"_s}},
        {"upper case finds lower-case text", u"EDGE-R"_s, false, {u"edge-router"_s}},
        {"mixed case in a remark", u"a主"_s, false, {u"core-router"_s}},
        {"phone", u"138000"_s, false, {u"core-router"_s}},
        {"QQ", u"88888"_s, false, {u"edge-router"_s}},
        {"remark", u"主路由"_s, false, {u"core-router"_s}},
        {"a group name is not searched", u"机房"_s, false, {u"core-router"_s}}, // only core-router's remark has it
        {"type is not searched", u"mstsc"_s, true, {}},
        {"recycled row, bin hidden", u"北京"_s, false, {}},
        {"recycled row, bin shown", u"北京"_s, true, {u"北京防火墙"_s}},
        {"row without address", u"no-address"_s, true, {}},
    };
    for (int level = 0; level <= 4; ++level)
        for (const Case &c : cases)
            QTest::addRow("%s, %s", levelName(level), c.tag) << level << c.search << c.showRecycled << c.listed;
}

void TestHostList::search()
{
    QFETCH(int, level);
    QFETCH(QString, search);
    QFETCH(bool, showRecycled);
    QFETCH(QStringList, listed);

    OpenVault *v = vault(Office, level);
    QVERIFY(v);
    const HostListResult r = HostList::LoadHostList(v->store(), {HostList::AllGroups, search, showRecycled});
    QCOMPARE(names(r), listed);
    // The search narrows what is shown, never what is counted.
    QCOMPARE(r.normal, 5);
    QCOMPARE(r.recycled, 2);
    QCOMPARE(r.shown, int(listed.size()));
    QCOMPARE(r.groups, OfficeGroups);
}

// Passes an index into codeCases() instead of one column per field; 19 cases at five levels give
// 95 rows.
void TestHostList::starAndRecycleCodes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("index");
    for (int level = 0; level <= 4; ++level)
        for (int i = 0; i < codeCases().size(); ++i)
            QTest::addRow("%s, %s", levelName(level), codeCases()[i].tag) << level << i;
}

void TestHostList::starAndRecycleCodes()
{
    QFETCH(int, level);
    QFETCH(int, index);
    const CodeCase &c = codeCases()[index];

    OpenVault *v = vault(Codes, level);
    QVERIFY(v);
    // The vault holds the rows of all cases together. Filtering by the tag as group leaves one,
    // which is why the counts below are 0 or 1.
    const HostListResult r = HostList::LoadHostList(v->store(), {QLatin1String(c.tag), QString(), c.showRecycled});
    // A row in the bin is counted there even when hidden: "recycled, bin hidden" expects 0 normal,
    // 1 recycled and 0 shown.
    QCOMPARE(r.normal, c.inBin ? 0 : 1);
    QCOMPARE(r.recycled, c.inBin ? 1 : 0);
    QCOMPARE(r.shown, c.listed ? 1 : 0);
    QCOMPARE(int(r.rows.size()), c.listed ? 1 : 0);
    // Without a listed row there is nothing more to compare, and front() on an empty container
    // would be undefined behaviour.
    if (!c.listed)
        return;
    const HostRow &row = r.rows.front();
    QCOMPARE(row.star, c.expectedStar);
    QCOMPARE(row.toolTip, c.toolTip);
    QCOMPARE(row.recycled, c.inBin);
}

void TestHostList::undecryptableValueShowsEmpty_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("field"); // 0 name, 1 address, 2 phone, 3 QQ, 4 remark
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    const QString notBase64 = u"not base64!"_s;
    const QString shortBlock = u"QUJD"_s; // Base64 of three bytes: not whole cipher blocks
    // The address is encrypted at each of the levels 0 to 3, so text that cannot be decrypted must
    // show as empty at all four.
    for (int level = 0; level <= 3; ++level) {
        QTest::addRow("%s, address not Base64", levelName(level)) << level << 1 << notBase64 << QString();
        QTest::addRow("%s, address not whole blocks", levelName(level)) << level << 1 << shortBlock << QString();
    }
    // From level 2 on, name, phone, QQ and remark are encrypted as well, so the same damage blanks
    // them too.
    for (int level = 2; level <= 3; ++level) {
        QTest::addRow("%s, name", levelName(level)) << level << 0 << notBase64 << QString();
        QTest::addRow("%s, phone", levelName(level)) << level << 2 << shortBlock << QString();
        QTest::addRow("%s, QQ", levelName(level)) << level << 3 << notBase64 << QString();
        QTest::addRow("%s, remark", levelName(level)) << level << 4 << shortBlock << QString();
    }
    // Below level 2 these texts are stored plain: shown as they are.
    QTest::newRow("level 0, name stored plain") << 0 << 0 << notBase64 << notBase64;
    QTest::newRow("level 1, remark stored plain") << 1 << 4 << shortBlock << shortBlock;
}

void TestHostList::undecryptableValueShowsEmpty()
{
    QFETCH(int, level);
    QFETCH(int, field);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    // Opens a vault of its own instead of using the cached one, because the row inserted below
    // would upset the counts of other tests.
    std::unique_ptr<OpenVault> v = openVault(SecurityLevel(level), officeEntries());
    QVERIFY(v);
    const EntryRow plain =
        EntryBuilder::columns({u"damaged"_s, u"10.7.7.7"_s, u"u"_s, u"p"_s, u"7777"_s, u"13900000000"_s, u"修过的"_s,
                               u"ssh"_s, u"坏"_s, u"5"_s, u"t"_s, u"0"_s});
    // Encrypts the whole row first and only then overwrites one field, so the damaged text reaches
    // the database as it stands while the other fields still decrypt.
    EntryRow row = TestVault::encrypt(v->keys, plain);
    QString *const fields[] = {&row.name, &row.ip, &row.phone, &row.qq, &row.remark};
    *fields[field] = stored;
    v->db->insertEntry(row);

    const HostListResult r = HostList::LoadHostList(v->store(), {u"坏"_s, QString(), false});
    // The row is listed even when its address is the damaged field. An address that fails to
    // decrypt shows empty, but does not count as a row without an address.
    QCOMPARE(r.shown, 1);
    QStringList expected = {plain.name, plain.ip, plain.phone, plain.qq, plain.remark, plain.type, plain.group};
    expected[field] = shown;
    QCOMPARE(texts(r.rows.front()), expected);
    QCOMPARE(r.rows.front().star, 5);

    // The rest of the vault still loads around it.
    const HostListResult all = HostList::LoadHostList(v->store(), {HostList::AllGroups, QString(), false});
    // Four office rows are listed while the bin is hidden, and the damaged row makes five.
    QCOMPARE(all.shown, 5);
}

void TestHostList::vaultWithoutOptionalColumns_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("recycled");
    QTest::addColumn<QString>("coreToolTip"); // core-router: star 1, with a time

    const QStringList withAddress = {u"core-router"_s, u"Edge-Switch"_s, u"北京防火墙"_s, u"edge-router"_s, u"Spare"_s};
    const QStringList outsideBin = {u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s, u"Spare"_s};
    // Without 回收站 both counts are 0, not 7 and 0, and the formerly recycled 北京防火墙 is listed
    // although the bin is hidden. Without 星标时间 the star stays but the tooltip is empty, unlike a
    // NULL time in an existing column, which still gives the label.
    for (int level : {0, 3}) {
        QTest::addRow("%s, no 星标 星标时间 回收站", levelName(level))
            << level << QStringList{u"星标"_s, u"星标时间"_s, u"回收站"_s} << withAddress << 0 << 0 << QString();
        QTest::addRow("%s, no 星标时间", levelName(level))
            << level << QStringList{u"星标时间"_s} << outsideBin << 5 << 2 << QString();
        QTest::addRow("%s, no 回收站", levelName(level))
            << level << QStringList{u"回收站"_s} << withAddress << 0 << 0 << u"星标添加时间:2026-01-02 03:04:05"_s;
    }
}

void TestHostList::vaultWithoutOptionalColumns()
{
    QFETCH(int, level);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, listed);
    QFETCH(int, normal);
    QFETCH(int, recycled);
    QFETCH(QString, coreToolTip);
    if (TestVault::sqlcipherShell().isEmpty())
        QSKIP("the sqlcipher shell is not installed (scripts/install-deps installs it)");

    // An older vault: the table rebuilt without the columns later builds added.
    QString shellError;
    // Runs as openVault's alter step, after the file is written and before it is opened. A failure
    // is kept in shellError, as the callback returns nothing.
    const auto dropColumns = [&](const QString &path) {
        QStringList kept;
        for (const QString &c : {u"名称"_s, u"IP"_s, u"用户名"_s, u"密码"_s, u"QQ"_s, u"手机"_s, u"备注"_s, u"类型"_s,
                                 u"用户组"_s, u"星标"_s, u"星标时间"_s, u"回收站"_s})
            if (!dropped.contains(c))
                kept << u'"' + c + u'"';
        const TestVault::ShellResult res = TestVault::runSqlcipher(
            path, TestVault::keyPragma(TestVault::dbPassword()) + u"CREATE TABLE old AS SELECT "_s +
                      kept.join(u", "_s) + u" FROM data;\nDROP TABLE data;\nALTER TABLE old RENAME TO data;\n"_s);
        if (res.exitCode != 0)
            shellError = res.err;
    };
    std::unique_ptr<OpenVault> v = openVault(SecurityLevel(level), officeEntries(), dropColumns);
    // Checked before the vault pointer, so that a failed rebuild is reported with the shell's own
    // message.
    QVERIFY2(shellError.isEmpty(), qPrintable(shellError));
    QVERIFY(v);
    // Makes sure the columns are really gone; otherwise the test could run against an unaltered
    // table.
    for (const QString &c : dropped)
        QVERIFY(!v->db->ColumnExists(u"data"_s, c));

    const HostListResult r = HostList::LoadHostList(v->store(), {HostList::AllGroups, QString(), false});
    QCOMPARE(names(r), listed);
    QCOMPARE(r.normal, normal);
    QCOMPARE(r.recycled, recycled);
    QCOMPARE(r.shown, int(listed.size()));
    const bool hasStars = !dropped.contains(u"星标"_s);
    const HostRow *core = findRow(r, u"core-router"_s);
    QVERIFY(core);
    QCOMPARE(core->star, hasStars ? 1 : 0);
    QCOMPARE(core->toolTip, coreToolTip);
    // No listed row may be flagged: with the bin column, recycled rows are hidden here, and
    // without it no row counts as recycled.
    for (const HostRow &row : r.rows) {
        QVERIFY(!row.recycled);
        if (!hasStars)
            QCOMPARE(row.star, 0);
    }
}

// Even without entries the group box offers the entry for all groups and 无, and a search over
// nothing yields zero counts.
void TestHostList::emptyVault()
{
    std::unique_ptr<OpenVault> v = openVault(SecurityLevel::Level3, {});
    QVERIFY(v);
    const HostListResult r = HostList::LoadHostList(v->store(), {HostList::AllGroups, u"x"_s, true});
    QCOMPARE(r.groups, (QStringList{u"查看全部组"_s, u"无"_s}));
    QVERIFY(r.rows.empty());
    QCOMPARE(HostList::countsText(r, 0), u"正常共0条信息,回收站共0条信息,显示共0条,读取耗时:0秒"_s);
}

void TestHostList::manyRowsListAsOne_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("showRecycled");
    for (int level : {3, 4}) {
        QTest::addRow("%s, every row", levelName(level)) << level << HostList::AllGroups << QString() << true;
        QTest::addRow("%s, a group", levelName(level)) << level << u"机房"_s << QString() << false;
        QTest::addRow("%s, a search", levelName(level)) << level << HostList::AllGroups << u"router"_s << false;
    }
}

// The office's rows 700 times over: the list reads, opens and lists rows a chunk at a time (at level 4 opening one
// chunk while reading the next), and must give the office's list 700 times over, in order, with its counts.
void TestHostList::manyRowsListAsOne()
{
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(QString, search);
    QFETCH(bool, showRecycled);
    const int copies = 700;
    // Static, so that the three data rows of a level share one vault of 4900 entries instead of
    // building it each time.
    static std::map<int, std::unique_ptr<OpenVault>> manyOffices;
    auto &many = manyOffices[level];
    if (!many) {
        QList<EntryRow> entries;
        for (int i = 0; i < copies; ++i) {
            for (EntryRow r : officeEntries()) {
                // The suffix tells the copies apart, so a lost, repeated or swapped chunk shows up
                // in the names. It holds only # and digits, so it does not affect the search for
                // "router".
                r.name += u'#' + QString::number(i);
                entries << r;
            }
        }
        many = openVault(SecurityLevel(level), entries);
    }
    QVERIFY(many);
    HostListFilter filter{group, search, showRecycled, true};
    const HostListResult one = HostList::LoadHostList(vault(Office, level)->store(), filter);
    const HostListResult all = HostList::LoadHostList(many->store(), filter);
    // If the single office listed nothing, the multiplied comparisons below would hold without
    // testing anything.
    QVERIFY(!one.rows.empty());
    QCOMPARE(all.groups, one.groups);
    // Counts scale with the copies while the groups do not: for every row, 5 normal and 2 recycled
    // become 3500 and 1400.
    QCOMPARE(all.normal, one.normal * copies);
    QCOMPARE(all.recycled, one.recycled * copies);
    QCOMPARE(all.shown, one.shown * copies);
    QCOMPARE(all.tampered, 0);
    QCOMPARE(all.rows.size(), one.rows.size() * copies);
    for (std::size_t i = 0; i < all.rows.size(); ++i) {
        const HostRow &a = all.rows[i];
        const HostRow &b = one.rows[i % one.rows.size()];
        // The remainder gives the row within the office and the quotient the copy. With five rows
        // listed per office, i = 12 is row 2 of copy 2, so 北京防火墙#2.
        QCOMPARE(a.name, b.name + u'#' + QString::number(i / one.rows.size()));
        // mid(1) skips the name, which differs by its suffix and was compared above.
        QCOMPARE(texts(a).mid(1), texts(b).mid(1));
        QCOMPARE(a.user, b.user);
        QCOMPARE(a.star, b.star);
        QCOMPARE(a.toolTip, b.toolTip);
        QCOMPARE(a.recycled, b.recycled);
        QCOMPARE(a.starCode, b.starCode);
        QCOMPARE(a.recycledCode, b.recycledCode);
    }
}

void TestHostList::countsText_data()
{
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("recycled");
    QTest::addColumn<int>("shown");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // The seconds are cast to qint64 because Qt Test requires the streamed type to match the
    // column type exactly; a plain 0 would be an int.
    QTest::newRow("12 normal, 3 recycled, 12 shown")
        << 12 << 3 << 12 << qint64(0) << u"正常共12条信息,回收站共3条信息,显示共12条,读取耗时:0秒"_s;
    QTest::newRow("large counts are plain decimals")
        << 100000 << 2500 << 99999 << qint64(3)
        << u"正常共100000条信息,回收站共2500条信息,显示共99999条,读取耗时:3秒"_s;
}

void TestHostList::countsText()
{
    QFETCH(int, normal);
    QFETCH(int, recycled);
    QFETCH(int, shown);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // Filled by hand, with no vault and no rows: the text has to come from the three counters, not
    // from the size of rows.
    HostListResult r;
    r.normal = normal;
    r.recycled = recycled;
    r.shown = shown;
    QCOMPARE(HostList::countsText(r, seconds), text);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHostList)
#include "tst_hostlist.moc"

/*
 * Checks how KeyScheme turns a typed password into keys, finds which of levels 0 to 3 a stored
 * check value was made at, and encrypts each column in the form that level calls for. Each test
 * builds its own FieldCipher and KeyScheme, so no keys carry over between tests. Within a scheme
 * the order matters: SignIn or DeriveKeys takes the keys from the text, then EnterLevel sets the
 * data key and the flags. Expected values come from the build settings, from a second cipher with
 * the shuffles applied by hand, or from fixed answers.
 */
#include "BuildSettings.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/Shuffles.h"

#include <QTest>

// Registers the two enums as meta types so that they can be columns of the data tables; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(SecurityLevel)
Q_DECLARE_METATYPE(Column)

namespace {
// Longer than 8 characters on purpose: the keys come from "Adm1n#20" alone while sign-in compares
// all 14 characters, so the tests can tell the two apart.
const QString Password = QStringLiteral("Adm1n#2024pass");
// No length is passed, so the setting has to end with a zero character: fromUtf16 reads up to it.
QString setting(const char16_t *value)
{
    return QString::fromUtf16(value);
}
} // namespace

class TestKeyScheme : public QObject
{
    Q_OBJECT

private slots:
    void freshVaultSignsInAtLevel3();
    void signInFindsTheLevel_data();
    void signInFindsTheLevel();
    void levelTable_data();
    void levelTable();
    void deriveKeys();
    void shortTextKeepsEarlierKeys();
    void shortPassword_data();
    void shortPassword();
    void checkValuesThatAdmitNothing_data();
    void checkValuesThatAdmitNothing();
    void decryptCheckValue_data();
    void decryptCheckValue();
    void checkValueKnownAnswers_data();
    void checkValueKnownAnswers();
    void storedForms_data();
    void storedForms();
    void emptyAndNullValues();
};

// Walks the first sign-in of a new vault: check value, sign-in, then level entry. KeyShuffle gets
// the whole initial password here, where levelTable passes the first 8 characters, so the
// comparison fits an initial password of 8 characters.
void TestKeyScheme::freshVaultSignsInAtLevel3()
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    const QString initial = setting(BuildSettings::InitialPassword);
    // The starting state before any sign-in; signInFindsTheLevel expects a failed attempt to leave
    // this same key.
    QCOMPARE(keys.DataKey, setting(BuildSettings::LegacyKey));
    const SignInDecision d = keys.SignIn(initial, keys.CheckValue(initial, SecurityLevel::Level3));
    QCOMPARE(d.level, std::optional(SecurityLevel::Level3));
    QVERIFY(d.offerUpgrade); // level 4 is above it
    keys.EnterLevel(SecurityLevel::Level3);
    QCOMPARE(keys.DataKey, KeyShuffle(initial));
    QVERIFY(keys.ShuffledFields);
    QVERIFY(keys.DerivedPasswords);
}

void TestKeyScheme::signInFindsTheLevel_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<SecurityLevel>>("found");
    // Four rows for each level, 16 in all; only the row with the exact password expects a level
    // back.
    for (int l = 0; l <= 3; ++l) {
        const auto level = SecurityLevel(l);
        const QByteArray n = QByteArray::number(l);
        QTest::newRow("level " + n) << level << Password << std::optional(level);
        // Same first 8 characters, so the same keys: only the exact password equals a candidate.
        QTest::newRow("level " + n + ", same first 8 characters")
            << level << Password.left(8) + QStringLiteral("x") << std::optional<SecurityLevel>();
        QTest::newRow("level " + n + ", case differs") << level << Password.toUpper() << std::optional<SecurityLevel>();
        QTest::newRow("level " + n + ", empty") << level << QString() << std::optional<SecurityLevel>();
    }
}

// The check value is made from the real password and the sign-in is tried with the typed one, so
// one body serves both matches and refusals. SignIn is not told the level: it has to find it from
// the check value.
void TestKeyScheme::signInFindsTheLevel()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, typed);
    QFETCH(std::optional<SecurityLevel>, found);
    FieldCipher cipher;
    KeyScheme keys(cipher);
    const QString check = keys.CheckValue(Password, level);
    const SignInDecision d = keys.SignIn(typed, check);
    QCOMPARE(d.level, found);
    // Level 4 lies above each level tested here, so the offer follows from success alone; a
    // refused password gets none.
    QCOMPARE(d.offerUpgrade, found.has_value());
    // A failed sign-in leaves the data key and the flags as they were.
    if (!found) {
        QCOMPARE(keys.DataKey, setting(BuildSettings::LegacyKey));
        QVERIFY(!keys.ShuffledFields);
        QVERIFY(!keys.DerivedPasswords);
    }
}

// Only the data key of level 0 is independent of the password. Levels 2 and 3 share their data key
// and differ in DerivedPasswords, which moves the password column to the derived key, as the
// storedForms table shows.
void TestKeyScheme::levelTable_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("rgb");
    QTest::addColumn<QString>("dataKey");
    QTest::addColumn<bool>("shuffledFields");
    QTest::addColumn<bool>("derivedPasswords");
    const QString first8 = Password.left(8);
    QTest::newRow("0") << SecurityLevel::Level0 << "密匙状态:不安全" << 0xFF0000 << setting(BuildSettings::LegacyKey)
                       << false << false;
    QTest::newRow("1") << SecurityLevel::Level1 << "密匙状态:较安全" << 0xFF8000 << first8 << false << false;
    QTest::newRow("2") << SecurityLevel::Level2 << "密匙状态:高安全" << 0x008000 << KeyShuffle(first8) << true << false;
    // Level 3 is no longer the highest: a copy of the file gives up its password to a DES key search.
    QTest::newRow("3") << SecurityLevel::Level3 << "密匙状态:高安全" << 0x008000 << KeyShuffle(first8) << true << true;
}

void TestKeyScheme::levelTable()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QString, label);
    QFETCH(int, rgb);
    QFETCH(QString, dataKey);
    QFETCH(bool, shuffledFields);
    QFETCH(bool, derivedPasswords);
    const LevelInfo info = levelInfo(level);
    QCOMPARE(info.label, label);
    // Splits the packed colour into its parts: 0xFF8000 gives 255, then 0x80 = 128, then 0. The
    // first part needs no mask because the table's values have nothing above 24 bits.
    QCOMPARE(info.colour, (Rgb{rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF}));

    FieldCipher cipher;
    KeyScheme keys(cipher);
    // The sign-in comes before EnterLevel because it derives the keys from which the level's data
    // key is taken.
    QVERIFY(keys.SignIn(Password, keys.CheckValue(Password, level)).level);
    keys.EnterLevel(level);
    QCOMPARE(keys.DataKey, dataKey);
    QCOMPARE(keys.ShuffledFields, shuffledFields);
    QCOMPARE(keys.DerivedPasswords, derivedPasswords);
}

// Pins the three keys that one text yields. Only the first 8 characters count, so "2024pass"
// contributes no more than its "20".
void TestKeyScheme::deriveKeys()
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    keys.DeriveKeys(Password);
    QCOMPARE(keys.LoginKey, QStringLiteral("Adm1n#20"));
    QCOMPARE(keys.ShuffledKey, KeyShuffle(QStringLiteral("Adm1n#20")));
    // Characters 5 to 12 of the 12-character cipher text of the first 8 characters.
    FieldCipher other;
    // Eight encrypted bytes make 12 Base64 characters, the last of them '='. Dropping the first 4
    // leaves an 8-character key that still ends in '=', which the last check relies on.
    const QString full = other.EncryptString(QStringLiteral("Adm1n#20"), setting(BuildSettings::DerivationKey));
    QCOMPARE(full.size(), 12);
    QCOMPARE(keys.DerivedKey, full.mid(4));
    QVERIFY(keys.DerivedKey.endsWith(u'='));
}

// Seven characters is one short of what the shuffled and derived keys need. DeriveKeys then
// replaces only LoginKey, with the fixed short-password key, and leaves the other two from the
// text before. Code that calls it for a second text must not take those two for keys of the new
// text.
void TestKeyScheme::shortTextKeepsEarlierKeys()
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    keys.DeriveKeys(Password);
    const QString shuffled = keys.ShuffledKey;
    const QString derived = keys.DerivedKey;
    keys.DeriveKeys(QStringLiteral("1234567"));
    QCOMPARE(keys.LoginKey, setting(BuildSettings::ShortPasswordKey));
    QCOMPARE(keys.ShuffledKey, shuffled);
    QCOMPARE(keys.DerivedKey, derived);
}

// Levels 2 and 3 check the password with the shuffled or the derived key, which a text under 8
// characters does not yield, so such a password can sign in at levels 0 and 1 only.
void TestKeyScheme::shortPassword_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("level 0") << SecurityLevel::Level0 << true;
    QTest::newRow("level 1") << SecurityLevel::Level1 << true;
    QTest::newRow("level 2") << SecurityLevel::Level2 << false;
    QTest::newRow("level 3") << SecurityLevel::Level3 << false;
}

// Guards against keys left over from an earlier attempt: they must neither admit a short password
// nor encrypt data after it has signed in.
void TestKeyScheme::shortPassword()
{
    QFETCH(SecurityLevel, level);
    QFETCH(bool, signsIn);
    const QString shortPassword = QStringLiteral("pass12");
    FieldCipher cipher;
    KeyScheme keys(cipher);
    // An earlier wrong attempt with a long text leaves keys behind...
    keys.SignIn(Password, QStringLiteral("AAAAAAAAAAA="));
    // Makes sure there really are leftover keys; without them the rest of the test would pass
    // without proving anything.
    QVERIFY(!keys.DerivedKey.isEmpty());

    // ...and a check value made with the keys of that earlier long text stands in for levels 2 and 3, since no
    // short password has keys of its own there.
    QString check = keys.CheckValue(shortPassword, level);
    // CheckValue answers null where the password has no key of its own, rather than using the
    // leftover one.
    QCOMPARE(check.isNull(), level >= SecurityLevel::Level2);
    if (level >= SecurityLevel::Level2)
        check = level == SecurityLevel::Level2 ? NameShuffle(cipher.EncryptString(shortPassword, keys.ShuffledKey))
                                               : PasswordShuffle(cipher.EncryptString(shortPassword, keys.DerivedKey));
    const SignInDecision d = keys.SignIn(shortPassword, check);
    QCOMPARE(d.level.has_value(), signsIn);
    // Unlike the long password in signInFindsTheLevel, a short one is offered no upgrade even when
    // it signs in at level 0 or 1.
    QVERIFY(!d.offerUpgrade);
    if (signsIn) {
        // The keys of the earlier text belong to no password of this vault: nothing may use them.
        QVERIFY(keys.ShuffledKey.isEmpty());
        QVERIFY(keys.DerivedKey.isEmpty());
        keys.EnterLevel(*d.level);
        // Note texts use the derived key at every one of these levels, so without it encryption
        // gives no value at all instead of plain text. The address needs only the data key and
        // still works.
        QVERIFY(!keys.EncryptField(Column::NoteText, QStringLiteral("note")).has_value());
        QVERIFY(keys.EncryptField(Column::IP, QStringLiteral("10.0.0.1")).has_value());
    }
}

// Keeps three kinds of absence apart: an empty optional for no login row, a null string for a NULL
// value, and an empty string. They are paired with an empty typed password because a plain
// comparison would call those equal and let the user in.
void TestKeyScheme::checkValuesThatAdmitNothing_data()
{
    QTest::addColumn<std::optional<QString>>("checkValue");
    QTest::addColumn<QString>("typed");
    QTest::newRow("no row") << std::optional<QString>() << QString();
    QTest::newRow("NULL") << std::optional<QString>(QString()) << QString();
    QTest::newRow("empty, empty typed") << std::optional<QString>(QStringLiteral("")) << QString();
    QTest::newRow("empty, typed text") << std::optional<QString>(QStringLiteral("")) << Password;
    QTest::newRow("not base64") << std::optional<QString>(QStringLiteral("not base64!")) << Password;
    QTest::newRow("not base64, chinese") << std::optional<QString>(QStringLiteral("中文中文中文中文")) << Password;
    QTest::newRow("one character") << std::optional<QString>(QStringLiteral("=")) << Password;
}

void TestKeyScheme::checkValuesThatAdmitNothing()
{
    QFETCH(std::optional<QString>, checkValue);
    QFETCH(QString, typed);
    FieldCipher cipher;
    KeyScheme keys(cipher);
    const SignInDecision d = keys.SignIn(typed, checkValue);
    QVERIFY(!d.level.has_value());
    QVERIFY(!d.offerUpgrade);
}

void TestKeyScheme::decryptCheckValue_data()
{
    QTest::addColumn<SecurityLevel>("level");
    for (int l = 0; l <= 3; ++l)
        QTest::newRow(QByteArray::number(l)) << SecurityLevel(l);
}

// DecryptCheckValue is given no level, so the sign-in and EnterLevel have to come first to set the
// keys it works with.
void TestKeyScheme::decryptCheckValue()
{
    QFETCH(SecurityLevel, level);
    FieldCipher cipher;
    KeyScheme keys(cipher);
    const QString check = keys.CheckValue(Password, level);
    keys.SignIn(Password, check);
    keys.EnterLevel(level);
    // value_or turns a refusal into an empty string, which then shows up as an ordinary mismatch
    // with the password.
    QCOMPARE(keys.DecryptCheckValue(check).value_or(QString()), Password);
}

void TestKeyScheme::checkValueKnownAnswers_data()
{
    // Made by an implementation that shares no code with ours, with the default build settings: a change made
    // alike to the writer and the reader of check values would still pass the round trips above, not these.
    QTest::addColumn<QString>("password");
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("checkValue");
    // The 14-character password gives 24 characters, that is 16 bytes, at each level; the
    // 8-character one in the last row gives 12, that is 8 bytes.
    QTest::newRow("level 0") << Password << SecurityLevel::Level0 << QStringLiteral("YB+VZCOoGgF25FPWAsKvoA==");
    QTest::newRow("level 1") << Password << SecurityLevel::Level1 << QStringLiteral("37lTdusDGdgYrIDLZNZ/lw==");
    QTest::newRow("level 2") << Password << SecurityLevel::Level2 << QStringLiteral("lgieaPYMlvaSNbBAIMghAw==");
    QTest::newRow("level 3") << Password << SecurityLevel::Level3 << QStringLiteral("ztFOnctORu9qiopjeNPDwg==");
    QTest::newRow("initial password, level 3")
        << QStringLiteral("90817263") << SecurityLevel::Level3 << QStringLiteral("vjMtsxnhzyw=");
}

void TestKeyScheme::checkValueKnownAnswers()
{
    QFETCH(QString, password);
    QFETCH(SecurityLevel, level);
    QFETCH(QString, checkValue);
    // The level 0 answer depends on the legacy key and the level 3 answers on the derivation key,
    // so a build with other settings rightly produces other values.
    if (setting(BuildSettings::LegacyKey) != QStringLiteral("kv3rmpzq") ||
        setting(BuildSettings::DerivationKey) != QStringLiteral("NtPaeLoR"))
        QSKIP("the known answers are for the default build settings");
    FieldCipher cipher;
    KeyScheme keys(cipher);
    QCOMPARE(keys.CheckValue(password, level), checkValue);
    // And the sign-in reads it back at that level.
    const SignInDecision d = keys.SignIn(password, checkValue);
    QCOMPARE(d.level, std::optional(level));
}

// In the forms, E is EncryptString, N is NameShuffle, P is PasswordShuffle, D is the data key and
// K the derived key. D itself changes with the level, so an equal form at two levels can still
// mean different stored text.
void TestKeyScheme::storedForms_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<Column>("column");
    QTest::addColumn<QString>("form"); // plain, E(D), N(E(D)), P(E(K)), E(K)
    // The position in forms is the level: forms[2] of the address, "N(E(D))", is what level 2
    // stores.
    const struct
    {
        Column column;
        const char *name;
        const char *forms[4];
    } table[] = {
        {Column::Name, "名称", {"plain", "plain", "N(E(D))", "N(E(D))"}},
        {Column::IP, "IP", {"E(D)", "E(D)", "N(E(D))", "N(E(D))"}},
        {Column::Password, "密码", {"E(D)", "E(D)", "N(E(D))", "P(E(K))"}},
        {Column::QQ, "QQ", {"plain", "plain", "N(E(D))", "N(E(D))"}},
        {Column::Phone, "手机", {"plain", "plain", "N(E(D))", "N(E(D))"}},
        {Column::Remark, "备注", {"plain", "plain", "N(E(D))", "N(E(D))"}},
        {Column::Via, "跳板", {"plain", "plain", "N(E(D))", "N(E(D))"}},
        {Column::UserName, "用户名", {"plain", "plain", "plain", "plain"}},
        {Column::Type, "类型", {"plain", "plain", "plain", "plain"}},
        {Column::Group, "用户组", {"plain", "plain", "plain", "plain"}},
        {Column::Star, "星标", {"plain", "plain", "plain", "plain"}},
        {Column::StarTime, "星标时间", {"plain", "plain", "plain", "plain"}},
        {Column::Recycled, "回收站", {"plain", "plain", "plain", "plain"}},
        {Column::Knock, "miao", {"plain", "plain", "plain", "plain"}},
        {Column::NoteName, "笔记名", {"N(E(D))", "N(E(D))", "N(E(D))", "N(E(D))"}},
        {Column::NoteText, "笔记内容", {"E(K)", "E(K)", "E(K)", "E(K)"}},
    };
    // Sixteen columns at four levels make 64 rows, named like "IP, level 2".
    for (const auto &row : table)
        for (int l = 0; l <= 3; ++l)
            QTest::addRow("%s, level %d", row.name, l) << SecurityLevel(l) << row.column << QString(row.forms[l]);
}

// Checks writing and reading separately. EncryptField has to give the expected text, and
// DecryptField is fed that expected text rather than its own output, so a matching mistake in both
// directions cannot cancel out.
void TestKeyScheme::storedForms()
{
    QFETCH(SecurityLevel, level);
    QFETCH(Column, column);
    QFETCH(QString, form);
    FieldCipher cipher;
    KeyScheme keys(cipher);
    keys.DeriveKeys(Password);
    keys.EnterLevel(level);

    const QString value = QStringLiteral("北京 core-1 'x'");
    // A second cipher builds the expected text, so nothing held inside the scheme's own cipher can
    // influence it.
    FieldCipher independent;
    QString expected = value;
    if (form == QLatin1String("E(D)"))
        expected = independent.EncryptString(value, keys.DataKey);
    else if (form == QLatin1String("N(E(D))"))
        expected = NameShuffle(independent.EncryptString(value, keys.DataKey));
    else if (form == QLatin1String("P(E(K))"))
        expected = PasswordShuffle(independent.EncryptString(value, keys.DerivedKey));
    else if (form == QLatin1String("E(K)"))
        expected = independent.EncryptString(value, keys.DerivedKey);

    const std::optional<QString> stored = keys.EncryptField(column, value);
    QCOMPARE(stored.value_or(QStringLiteral("<none>")), expected);
    QCOMPARE(keys.isEncrypted(column), form != QLatin1String("plain"));
    QCOMPARE(keys.DecryptField(column, expected).value_or(QStringLiteral("<none>")), value);
}

// A null stays null in both directions, so NULL in the database does not turn into an empty text.
// The comparison with QString() proves emptiness only, since Qt treats null and empty strings as
// equal there. Text that cannot be decrypted gives no value, not the raw text.
void TestKeyScheme::emptyAndNullValues()
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    keys.DeriveKeys(Password);
    keys.EnterLevel(SecurityLevel::Level3);
    QVERIFY(keys.DecryptField(Column::Remark, QString()).value().isNull());
    QCOMPARE(keys.DecryptField(Column::Remark, QStringLiteral("")).value(), QString());
    QVERIFY(keys.EncryptField(Column::Group, QString()).value().isNull());
    QVERIFY(!keys.DecryptField(Column::Password, QStringLiteral("not a cipher text")).has_value());
}

QTEST_GUILESS_MAIN(TestKeyScheme)
#include "tst_keyscheme.moc"

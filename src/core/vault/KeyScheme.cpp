/*
 * Recognises a vault's security level from the typed master password and turns column values into
 * their stored form and back. SignIn tests the password against the check value and sets the keys;
 * EnterLevel must follow, since it picks DataKey and the flags that layout(), isEncrypted() and
 * the field methods read. At levels 0 to 3 values pass through the shared cipher and, depending on
 * column and level, a shuffle. At level 4 an Argon2id key unwraps a vault key, which seals each
 * non-empty value for its table, column and row.
 */
#include "core/vault/KeyScheme.h"

#include "BuildSettings.h"
#include "core/vault/CodePage936.h"
#include "core/vault/Shuffles.h"
#include "core/vault/Sqlite.h"

#include <QCoreApplication>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace {

// One key for every level-0 vault, whatever the password. KeyScheme also starts with it as
// DataKey, before any sign-in.
const QString &legacyKey()
{
    static const QString k = QString::fromUtf16(BuildSettings::LegacyKey);
    return k;
}

// U+0000 is excluded as well as everything above 127. SignIn applies this to the first and last
// characters of a check value before it tries the shuffled levels.
bool isAsciiCode(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 127;
}

struct PasswordKeys
{
    QString login, shuffled, derived; // shuffled and derived are empty for a text shorter than 8 characters
};

// Only the first 8 UTF-16 units matter: "password1" and "password2" give the same three keys. They
// remain different passwords because the check value encrypts the whole text. The derived key is
// the last 8 characters of those 8 encrypted under DerivationKey.
PasswordKeys keysFor(FieldCipher &cipher, const QString &typed)
{
    PasswordKeys k;
    // Each short text shares one fixed login key, so level 1 still works for it, while levels 2
    // and 3 have no key at all.
    if (typed.size() < 8) {
        k.login = QString::fromUtf16(BuildSettings::ShortPasswordKey);
        return k;
    }
    const QString first8 = typed.left(8);
    k.login = first8;
    k.shuffled = KeyShuffle(first8);
    k.derived = cipher.EncryptString(first8, QString::fromUtf16(BuildSettings::DerivationKey)).right(8);
    return k;
}

// The stored text put back in order on the stack: this runs for every shown value of the host list.
std::optional<QString> decryptShuffled(FieldCipher &cipher, void (*unshuffle)(QStringView, char16_t *),
                                       QStringView stored, const QString &key)
{
    // The buffer has exactly the length of the stored text, so an unshuffle function passed here
    // must write that many characters and no more. Up to 128 characters need no heap allocation.
    QVarLengthArray<char16_t, 128> text(stored.size());
    unshuffle(stored, text.data());
    return cipher.DecryptString(QStringView(text.data(), text.size()), key);
}

// Where each column's values live: the table and column bound into a sealed value. Columns that stay plain at level
// 4 have none.
const SealedColumn *sealedColumn(Column column)
{
    struct Place
    {
        const char16_t *table;
        const char16_t *column;
    };
    // Indexed by the value of Column, so the rows must keep the enum's order; a new enumerator
    // needs its entry at the same position. The names are part of what a sealed value is bound to:
    // changing one here would stop stored values from opening. Being a function-local static, the
    // table is built once even when several threads open values together.
    static const std::array<std::optional<SealedColumn>, ColumnCount> places = [] {
        const Place all[ColumnCount] = {
            {u"data", u"名称"},   {u"data", u"IP"},    {u"data", u"用户名"},    {u"data", u"密码"},
            {u"data", u"QQ"},     {u"data", u"手机"},  {u"data", u"备注"},      {nullptr, nullptr},
            {u"data", u"用户组"}, {nullptr, nullptr},  {nullptr, nullptr},      {nullptr, nullptr},
            {u"data", u"跳板"},   {u"login", u"miao"}, {u"notepad", u"笔记名"}, {u"notepad", u"笔记内容"},
        };
        std::array<std::optional<SealedColumn>, ColumnCount> out;
        for (int i = 0; i < ColumnCount; ++i)
            if (all[i].table)
                out[size_t(i)].emplace(QString::fromUtf16(all[i].table), QString::fromUtf16(all[i].column));
        return out;
    }();
    const std::optional<SealedColumn> &c = places[size_t(column)];
    return c ? &*c : nullptr;
}

// Returns the error instead of throwing it, so that each caller's own throw shows where its path
// ends.
VaultError damagedLogin(const QString &why)
{
    return VaultError(QCoreApplication::translate("KeyScheme", "数据文件的登录记录已损坏，无法登录（%1）。").arg(why));
}

} // namespace

namespace SealedLogin {

bool isSealed(QStringView checkValue)
{
    return checkValue.startsWith(u'$');
}

std::optional<Parts> parse(QStringView checkValue)
{
    // The last '$' separates the wrapped key from the PHC string:
    // "$argon2id$v=19$m=65536,t=3,p=4$SALT$WRAPPED" splits into everything before "$WRAPPED" and
    // "WRAPPED". This relies on a wrapped key containing no '$'. A text whose only '$' is its
    // first character has cut 0 and is refused.
    const qsizetype cut = checkValue.lastIndexOf(u'$');
    if (!isSealed(checkValue) || cut <= 0)
        return std::nullopt;
    const std::optional<Argon2Params> params = KeyDerivation::parsePhc(checkValue.left(cut));
    if (!params)
        return std::nullopt;
    // The wrapped part is copied out of the view, so the result may outlive the check value. Its
    // content is not examined here; VaultKey::unwrap judges it.
    return Parts{*params, checkValue.mid(cut + 1).toString()};
}

// The counterpart of parse(): the '$' added here is the one parse() cuts at.
QString format(const Argon2Params &params, const QString &wrapped)
{
    return KeyDerivation::toPhc(params) + u'$' + wrapped;
}

Argon2Params newParams()
{
#ifdef KESTROVA_TEST_ARGON2
    if (qgetenv("KESTROVA_TEST_ARGON2") == "low")
        return KeyDerivation::newParams(KeyDerivation::MinMemoryKiB, 1, 1);
#endif
    return KeyDerivation::newParams();
}

} // namespace SealedLogin

LevelInfo levelInfo(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::Level0:
        return {QCoreApplication::translate("KeyScheme", "密匙状态:不安全"), {255, 0, 0}};
    case SecurityLevel::Level1:
        return {QCoreApplication::translate("KeyScheme", "密匙状态:较安全"), {255, 128, 0}};
    case SecurityLevel::Level2:
    case SecurityLevel::Level3:
        return {QCoreApplication::translate("KeyScheme", "密匙状态:高安全"), {0, 128, 0}};
    // Shares the final return with any value outside the enum, so the function has a result on
    // every path.
    case SecurityLevel::Level4:
        break;
    }
    return {QCoreApplication::translate("KeyScheme", "密匙状态:最高安全"), {0, 128, 0}};
}

bool KeyScheme::storable(const QString &text)
{
    // The round trip finds characters the code page cannot hold, because they come back different.
    // U+0000 needs its own test, as it is lost in decryption and not in the code page.
    return !text.contains(QChar(0)) && CodePage936::decode(CodePage936::encode(text)) == text;
}

// Until a sign-in the scheme behaves like level 0, except that note texts have no value because
// DerivedKey is still empty.
KeyScheme::KeyScheme(FieldCipher &cipher) : DataKey(legacyKey()), m_cipher(cipher) {}

void KeyScheme::DeriveKeys(const QString &typed)
{
    const PasswordKeys k = keysFor(m_cipher, typed);
    LoginKey = k.login;
    // A short text leaves the previous ShuffledKey and DerivedKey in place; SignIn clears them
    // once such a text has been accepted.
    if (typed.size() >= 8) {
        ShuffledKey = k.shuffled;
        DerivedKey = k.derived;
    }
}

void KeyScheme::wipeDesKeys()
{
    // fill() detaches a shared string before writing, so DataKey can hold the legacy key without
    // the static copy in legacyKey() being overwritten. Where DataKey shares its buffer with
    // LoginKey or ShuffledKey, the last holder overwrites it.
    for (QString *key : {&DataKey, &LoginKey, &ShuffledKey, &DerivedKey}) {
        key->fill(QChar(0));
        key->clear();
    }
}

void KeyScheme::forgetKeys()
{
    // With the keys empty and the flags false, layout() is Plain, and EncryptField gives no value
    // for the address, password, note name and note text. This differs from a new scheme, whose
    // DataKey is the legacy key.
    wipeDesKeys();
    ShuffledFields = DerivedPasswords = SealedValues = false;
    m_passwordKey = SecretBytes();
    m_vaultKey.reset();
}

// Encrypts the whole password, not just its first 8 characters, in the form SignIn undoes when it
// looks for the level. A change to a key or shuffle here needs the same change there, or existing
// vaults no longer admit their password.
QString KeyScheme::CheckValue(const QString &password, SecurityLevel level)
{
    if (level == SecurityLevel::Level4)
        return makeSealedKeys(password).checkValue;
    const PasswordKeys k = keysFor(m_cipher, password);
    // A password shorter than 8 characters has no keys for levels 2 and 3: an empty key would silently mean
    // whatever key the cipher used last. The null check value admits nothing.
    if (level >= SecurityLevel::Level2 && k.shuffled.isEmpty())
        return QString();
    switch (level) {
    case SecurityLevel::Level0:
        return m_cipher.EncryptString(password, legacyKey());
    case SecurityLevel::Level1:
        return m_cipher.EncryptString(password, k.login);
    case SecurityLevel::Level2:
        return NameShuffle(m_cipher.EncryptString(password, k.shuffled));
    case SecurityLevel::Level3:
    case SecurityLevel::Level4:
        break;
    }
    return PasswordShuffle(m_cipher.EncryptString(password, k.derived));
}

std::optional<QString> KeyScheme::DecryptCheckValue(QStringView checkValue)
{
    // Level 4 keeps no form of the password.
    if (SealedValues || SealedLogin::isSealed(checkValue))
        return std::nullopt;
    // Depends on the flags and DataKey set by EnterLevel, so it gives the password back only after
    // the vault's level has been entered. NameShuffle serves in both directions, here as in
    // CheckValue; the password shuffle has a separate inverse.
    switch (layout()) {
    case Layout::Plain:
        return m_cipher.DecryptString(checkValue, DataKey);
    case Layout::Shuffled:
        return m_cipher.DecryptString(NameShuffle(checkValue), DataKey);
    case Layout::Derived:
        break;
    }
    if (DerivedKey.isEmpty())
        return std::nullopt;
    return m_cipher.DecryptString(PasswordUnshuffle(checkValue), DerivedKey);
}

SignInDecision KeyScheme::SignIn(const QString &typed, const std::optional<QString> &checkValue)
{
    // Must come first: the candidates below are decrypted with the keys this sets. A rejected text
    // leaves its keys behind, but DataKey and the flags do not change.
    DeriveKeys(typed);

    SignInDecision d;
    // No row, NULL or "": every candidate is absent, so nothing (not even "") signs in.
    if (!checkValue || checkValue->isEmpty())
        return d;
    const QString &V = *checkValue;
    if (SealedLogin::isSealed(V)) {
        const std::optional<SealedLogin::Parts> parts = SealedLogin::parse(V);
        if (!parts)
            throw damagedLogin(QCoreApplication::translate("KeyScheme", "密钥参数无效"));
        // parse() has already refused a cost or salt outside the bounds, so a missing key here
        // means the memory could not be had. It is thrown, since returning no level would read as
        // a wrong password.
        std::optional<SecretBytes> pk = KeyDerivation::derive(typed, parts->params);
        if (!pk)
            throw VaultError(QCoreApplication::translate("KeyScheme", "内存不足，无法计算密钥。"));
        return SignInWithPasswordKey(*pk, checkValue);
    }
    // A candidate that could not be decrypted matches nothing, not even an empty typed text.
    const auto matches = [&typed](const std::optional<QString> &candidate) { return candidate && *candidate == typed; };

    // Levels 2 and 3 need the keys of an 8-character text; a shorter one never reaches them, nor an upgrade.
    const bool longText = typed.size() >= 8;
    // The first match decides the level. For "password123" on a level-2 vault, the legacy key and
    // "password" both give other texts; then NameShuffle(V) under the shuffled form of "password"
    // gives "password123" back, so the level is 2 and an upgrade is offered.
    if (matches(m_cipher.DecryptString(V, legacyKey())))
        d.level = SecurityLevel::Level0;
    else if (matches(m_cipher.DecryptString(V, LoginKey)))
        d.level = SecurityLevel::Level1;
    else if (longText && isAsciiCode(V.front()) && isAsciiCode(V.back())) {
        // Reached only for a non-empty V, which front() and back() in the condition above require.
        if (matches(m_cipher.DecryptString(NameShuffle(V), ShuffledKey)))
            d.level = SecurityLevel::Level2;
        else if (matches(m_cipher.DecryptString(PasswordUnshuffle(V), DerivedKey)))
            d.level = SecurityLevel::Level3;
    }
    d.offerUpgrade = d.level && longText;
    // A short password leaves these keys as an earlier (wrong) text made them: they belong to no password of
    // this vault, and nothing may be encrypted under them.
    if (d.level && !longText) {
        ShuffledKey.clear();
        DerivedKey.clear();
    }
    return d;
}

// Changes the scheme only on success: every failing path returns or throws before the members are
// set. The new keys are not used for fields until EnterLevel sets SealedValues. A check value of a
// lower level gives no level instead of an error.
SignInDecision KeyScheme::SignInWithPasswordKey(const SecretBytes &passwordKey,
                                                const std::optional<QString> &checkValue)
{
    SignInDecision d;
    const std::optional<SealedLogin::Parts> parts =
        checkValue ? SealedLogin::parse(*checkValue) : std::optional<SealedLogin::Parts>();
    if (!parts) {
        if (checkValue && SealedLogin::isSealed(*checkValue))
            throw damagedLogin(QCoreApplication::translate("KeyScheme", "密钥参数无效"));
        return d;
    }
    UnwrapFailure why = UnwrapFailure::None;
    std::optional<VaultKey> vk = VaultKey::unwrap(parts->wrapped, passwordKey, &why);
    // Separates a wrapped key that cannot be read, which no password would cure, from one that
    // this key does not open, which counts as a wrong password.
    if (why == UnwrapFailure::Unreadable)
        throw damagedLogin(QCoreApplication::translate("KeyScheme", "密钥无法读取"));
    if (!vk)
        return d;
    // The caller keeps its key, so the scheme stores a separate copy that lives as long as it
    // needs.
    SecretBytes copy(passwordKey.size());
    std::copy_n(passwordKey.data(), passwordKey.size(), copy.data());
    m_passwordKey = std::move(copy);
    m_vaultKey = std::move(vk);
    d.level = SecurityLevel::Level4;
    return d;
}

bool KeyScheme::isMasterPassword(const QString &typed, const QString &checkValue)
{
    if (SealedLogin::isSealed(checkValue)) {
        const std::optional<SealedLogin::Parts> parts = SealedLogin::parse(checkValue);
        if (!parts)
            return false;
        // The unwrapped vault key is discarded, so the scheme's own keys stay as they are. A
        // derivation that fails also answers false, where SignIn throws.
        const std::optional<SecretBytes> pk = KeyDerivation::derive(typed, parts->params);
        return pk && VaultKey::unwrap(parts->wrapped, *pk).has_value();
    }
    const std::optional<QString> current = DecryptCheckValue(checkValue);
    if (!current)
        return false;
    // Only U+0020 is removed, so "my pass" is accepted for "mypass". Level 4 cannot be this
    // lenient, as it has no stored password to compare with.
    const auto withoutBlanks = [](QString s) { return s.remove(u' '); };
    return typed == *current || withoutBlanks(typed) == withoutBlanks(*current);
}

SealedKeys KeyScheme::makeSealedKeys(const QString &password)
{
    const Argon2Params params = SealedLogin::newParams();
    std::optional<SecretBytes> pk = KeyDerivation::derive(password, params);
    if (!pk)
        throw VaultError(QCoreApplication::translate("KeyScheme", "内存不足，无法计算密钥。"));
    VaultKey vk = VaultKey::generate();
    SealedKeys k;
    // Wrapping has to come before the two moves below, which take the password key and vault key
    // away from the locals.
    k.checkValue = SealedLogin::format(params, vk.wrap(*pk));
    k.passwordKey = std::move(*pk);
    k.vaultKey = std::move(vk);
    return k;
}

// EnterLevel wipes only the keys of the lower levels, so the two keys moved in just before it
// remain. Existing rows are not touched here.
void KeyScheme::adoptSealedKeys(SealedKeys keys)
{
    m_passwordKey = std::move(keys.passwordKey);
    m_vaultKey = std::move(keys.vaultKey);
    EnterLevel(SecurityLevel::Level4);
}

std::optional<QString> KeyScheme::nameIndex(Column column, const QString &name) const
{
    const SealedColumn *place = sealedColumn(column);
    // Only host names and note names have an index. The table name goes in with the text, and it
    // must stay the same for rows to be found by indexes already stored.
    if (!SealedValues || !m_vaultKey || !place || (column != Column::Name && column != Column::NoteName))
        return std::nullopt;
    return m_vaultKey->nameIndex(column == Column::Name ? u"data" : u"notepad", name);
}

// Levels 1 to 3 take their DataKey from what DeriveKeys left, so the sign-in has to come first.
void KeyScheme::EnterLevel(SecurityLevel level)
{
    SealedValues = level == SecurityLevel::Level4;
    if (SealedValues) {
        // Nothing of levels 0 to 3 is used at level 4, and the DES keys of the password's first 8 characters are
        // not kept.
        wipeDesKeys();
        ShuffledFields = DerivedPasswords = false;
        return;
    }
    switch (level) {
    case SecurityLevel::Level0:
        DataKey = legacyKey();
        break;
    case SecurityLevel::Level1:
        DataKey = LoginKey;
        break;
    case SecurityLevel::Level2:
    case SecurityLevel::Level3:
    case SecurityLevel::Level4:
        // Level 3 uses the same DataKey as level 2; it differs only in the password column and the
        // check value, which use DerivedKey.
        DataKey = ShuffledKey;
        break;
    }
    // Relies on the numeric order of the levels. Level 1 gives false and false, level 2 true and
    // false, level 3 true and true.
    ShuffledFields = level >= SecurityLevel::Level2;
    DerivedPasswords = level == SecurityLevel::Level3;
}

KeyScheme::Layout KeyScheme::layout() const
{
    // Has to be tested first: at level 3 both flags are set, and the other order would report
    // Shuffled.
    if (DerivedPasswords)
        return Layout::Derived;
    return ShuffledFields ? Layout::Shuffled : Layout::Plain;
}

bool KeyScheme::isEncrypted(Column column) const
{
    // User name, group and the login row's miao are encrypted only at level 4. Type, star, star
    // time and recycled stay plain at every level.
    if (SealedValues)
        return sealedColumn(column) != nullptr;
    switch (column) {
    case Column::IP:
    case Column::Password:
    case Column::NoteName:
    case Column::NoteText:
        return true;
    case Column::Name:
    case Column::Via:
    case Column::QQ:
    case Column::Phone:
    case Column::Remark:
        // These five columns are plain at levels 0 and 1 and encrypted from level 2, so changing
        // between those levels means rewriting them.
        return layout() != Layout::Plain;
    default:
        return false;
    }
}

// DecryptField mirrors this choice of key and shuffle case by case; the two must change together.
// An address, for example, is bare cipher text under LoginKey at level 1, but shuffled cipher text
// under ShuffledKey at level 2.
std::optional<QString> KeyScheme::EncryptField(Column column, const QString &value, QStringView rowId)
{
    if (!isEncrypted(column))
        return value;
    if (SealedValues) {
        // NULL and the empty text stay as they are, as in the plain columns.
        if (value.isEmpty())
            return value;
        if (!m_vaultKey)
            return std::nullopt;
        // The row's id is needed before its values can be sealed, and a value copied to another
        // row must be sealed again.
        return m_vaultKey->seal(*sealedColumn(column), rowId, value);
    }
    const Layout l = layout();
    // Note texts use DerivedKey at each of the levels 0 to 3, without a shuffle. After a sign-in
    // with a short password they can therefore be neither written nor read, even though the other
    // columns work.
    if (column == Column::NoteText || (column == Column::Password && l == Layout::Derived)) {
        if (DerivedKey.isEmpty())
            return std::nullopt;
        const QString c = m_cipher.EncryptString(value, DerivedKey);
        return column == Column::NoteText ? c : PasswordShuffle(c);
    }
    if (DataKey.isEmpty())
        return std::nullopt;
    const QString c = m_cipher.EncryptString(value, DataKey);
    // At levels 0 and 1 the address and password are the bare cipher text; notes' names are always shuffled.
    if (l == Layout::Plain && column != Column::NoteName)
        return c;
    return NameShuffle(c);
}

std::optional<QString> KeyScheme::OpenSealed(Column column, QStringView stored, QStringView rowId,
                                             OpenFailure *why) const
{
    if (why)
        *why = OpenFailure::None;
    // No value is returned while `why` stays None, so a caller cannot take None alone as success.
    // The same holds when the vault key is absent.
    if (!SealedValues)
        return std::nullopt;
    // Matches EncryptField, which stores empty values unsealed; passing them to open() would
    // report them as unreadable.
    if (!isEncrypted(column) || stored.isEmpty())
        return stored.toString();
    if (!m_vaultKey)
        return std::nullopt;
    return m_vaultKey->open(*sealedColumn(column), rowId, stored, why);
}

std::optional<QString> KeyScheme::DecryptField(Column column, QStringView stored, QStringView rowId, OpenFailure *why)
{
    // Reset before any return, so that a reason from an earlier call does not survive in the
    // caller's variable.
    if (why)
        *why = OpenFailure::None;
    // Only NULL skips decryption here. An empty but non-null text goes on to the cipher at levels
    // 0 to 3, while OpenSealed returns it as it is at level 4.
    if (!isEncrypted(column) || stored.isNull())
        return stored.toString();
    if (SealedValues)
        return OpenSealed(column, stored, rowId, why);
    const Layout l = layout();
    if (column == Column::NoteText || (column == Column::Password && l == Layout::Derived)) {
        if (DerivedKey.isEmpty())
            return std::nullopt;
        if (column == Column::NoteText)
            return m_cipher.DecryptString(stored, DerivedKey);
        return decryptShuffled(m_cipher, Shuffles::PasswordUnshuffleInto, stored, DerivedKey);
    }
    if (DataKey.isEmpty())
        return std::nullopt;
    if (l == Layout::Plain && column != Column::NoteName)
        return m_cipher.DecryptString(stored, DataKey);
    // The same shuffle as in EncryptField, since applying it a second time restores the order.
    return decryptShuffled(m_cipher, Shuffles::NameShuffleInto, stored, DataKey);
}

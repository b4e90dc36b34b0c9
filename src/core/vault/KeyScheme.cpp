#include "core/vault/KeyScheme.h"

#include "BuildSettings.h"
#include "core/vault/CodePage936.h"
#include "core/vault/Shuffles.h"

#include <QVarLengthArray>

namespace {

const QString &legacyKey()
{
    static const QString k = QString::fromUtf16(BuildSettings::LegacyKey);
    return k;
}

bool isAsciiCode(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 127;
}

struct PasswordKeys
{
    QString login, shuffled, derived; // shuffled and derived are empty for a text shorter than 8 characters
};

PasswordKeys keysFor(FieldCipher &cipher, const QString &typed)
{
    PasswordKeys k;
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
    QVarLengthArray<char16_t, 128> text(stored.size());
    unshuffle(stored, text.data());
    return cipher.DecryptString(QStringView(text.data(), text.size()), key);
}

} // namespace

LevelInfo levelInfo(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::Level0:
        return {QStringLiteral("密匙状态:不安全"), {255, 0, 0}};
    case SecurityLevel::Level1:
        return {QStringLiteral("密匙状态:较安全"), {255, 128, 0}};
    case SecurityLevel::Level2:
        return {QStringLiteral("密匙状态:高安全"), {0, 128, 0}};
    case SecurityLevel::Level3:
        break;
    }
    return {QStringLiteral("密匙状态:最高安全"), {0, 128, 0}};
}

bool KeyScheme::storable(const QString &text)
{
    return !text.contains(QChar(0)) && CodePage936::decode(CodePage936::encode(text)) == text;
}

KeyScheme::KeyScheme(FieldCipher &cipher) : DataKey(legacyKey()), m_cipher(cipher) {}

void KeyScheme::DeriveKeys(const QString &typed)
{
    const PasswordKeys k = keysFor(m_cipher, typed);
    LoginKey = k.login;
    if (typed.size() >= 8) {
        ShuffledKey = k.shuffled;
        DerivedKey = k.derived;
    }
}

QString KeyScheme::CheckValue(const QString &password, SecurityLevel level)
{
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
        break;
    }
    return PasswordShuffle(m_cipher.EncryptString(password, k.derived));
}

std::optional<QString> KeyScheme::DecryptCheckValue(QStringView checkValue)
{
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
    DeriveKeys(typed);

    SignInDecision d;
    // No row, NULL or "": every candidate is absent, so nothing (not even "") signs in.
    if (!checkValue || checkValue->isEmpty())
        return d;
    const QString &V = *checkValue;
    const auto matches = [&typed](const std::optional<QString> &candidate) { return candidate && *candidate == typed; };

    // Levels 2 and 3 need the keys of an 8-character text; a shorter one never reaches them, nor an upgrade.
    const bool longText = typed.size() >= 8;
    if (matches(m_cipher.DecryptString(V, legacyKey())))
        d.level = SecurityLevel::Level0;
    else if (matches(m_cipher.DecryptString(V, LoginKey)))
        d.level = SecurityLevel::Level1;
    else if (longText && isAsciiCode(V.front()) && isAsciiCode(V.back())) {
        if (matches(m_cipher.DecryptString(NameShuffle(V), ShuffledKey)))
            d.level = SecurityLevel::Level2;
        else if (matches(m_cipher.DecryptString(PasswordUnshuffle(V), DerivedKey)))
            d.level = SecurityLevel::Level3;
    }
    d.offerUpgrade = d.level && *d.level != SecurityLevel::Level3 && longText;
    // A short password leaves these keys as an earlier (wrong) text made them: they belong to no password of
    // this vault, and nothing may be encrypted under them.
    if (d.level && !longText) {
        ShuffledKey.clear();
        DerivedKey.clear();
    }
    return d;
}

void KeyScheme::EnterLevel(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::Level0:
        DataKey = legacyKey();
        break;
    case SecurityLevel::Level1:
        DataKey = LoginKey;
        break;
    case SecurityLevel::Level2:
    case SecurityLevel::Level3:
        DataKey = ShuffledKey;
        break;
    }
    ShuffledFields = level >= SecurityLevel::Level2;
    DerivedPasswords = level == SecurityLevel::Level3;
}

KeyScheme::Layout KeyScheme::layout() const
{
    if (DerivedPasswords)
        return Layout::Derived;
    return ShuffledFields ? Layout::Shuffled : Layout::Plain;
}

bool KeyScheme::isEncrypted(Column column) const
{
    switch (column) {
    case Column::IP:
    case Column::Password:
    case Column::NoteName:
    case Column::NoteText:
        return true;
    case Column::Name:
    case Column::QQ:
    case Column::Phone:
    case Column::Remark:
        return layout() != Layout::Plain;
    default:
        return false;
    }
}

std::optional<QString> KeyScheme::EncryptField(Column column, const QString &value)
{
    if (!isEncrypted(column))
        return value;
    const Layout l = layout();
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

std::optional<QString> KeyScheme::DecryptField(Column column, QStringView stored)
{
    if (!isEncrypted(column) || stored.isNull())
        return stored.toString();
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
    return decryptShuffled(m_cipher, Shuffles::NameShuffleInto, stored, DataKey);
}

#pragma once

#include "core/vault/FieldCipher.h"
#include "core/vault/KeyDerivation.h"
#include "core/vault/SecretBytes.h"
#include "core/vault/VaultKey.h"

#include <QString>

#include <optional>
#include <utility>

// The vault's security levels. Levels 0 to 3 are stored nowhere: the sign-in recognises them from which decryption
// of the check value gives back the typed password. Level 4's check value is a PHC string and a wrapped vault key,
// recognisable by its first character.
enum class SecurityLevel { Level0 = 0, Level1 = 1, Level2 = 2, Level3 = 3, Level4 = 4 };
// The level of a new vault and the top of the upgrade ladder.
constexpr SecurityLevel HighestLevel = SecurityLevel::Level4;

// The check value of a level-4 vault: "$argon2id$v=19$m=…,t=…,p=…$<salt>$<wrapped vault key>".
namespace SealedLogin {

bool isSealed(QStringView checkValue); // begins with '$'; no check value of levels 0 to 3 does

struct Parts
{
    Argon2Params params;
    QString wrapped;
};
// None for a text of another form, a cost outside the bounds or a salt of another size.
std::optional<Parts> parse(QStringView checkValue);
QString format(const Argon2Params &params, const QString &wrapped);

// The default cost with a new salt. A test build run with KESTROVA_TEST_ARGON2=low takes the lowest cost instead,
// so that the suite can make hundreds of vaults; other builds have no such setting.
Argon2Params newParams();

} // namespace SealedLogin

// Every column that holds a value of its own (the check value has CheckValue/DecryptCheckValue instead).
enum class Column {
    Name,     // data.名称
    IP,       // data.IP
    UserName, // data.用户名
    Password, // data.密码
    QQ,       // data.QQ
    Phone,    // data.手机
    Remark,   // data.备注
    Type,     // data.类型
    Group,    // data.用户组
    Star,     // data.星标
    StarTime, // data.星标时间
    Recycled, // data.回收站
    Via,      // data.跳板: the jump host's name, stored as 名称 is
    Knock,    // login.miao
    NoteName, // notepad.笔记名
    NoteText, // notepad.笔记内容
};
constexpr int ColumnCount = int(Column::NoteText) + 1;

struct Rgb
{
    int r, g, b;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

struct LevelInfo
{
    QString label; // the main window's key-status label
    Rgb colour;
};
LevelInfo levelInfo(SecurityLevel level);

struct SignInDecision
{
    std::optional<SecurityLevel> level; // none: wrong password
    bool offerUpgrade = false;          // a password sign-in below the highest level with a text of 8 or more
};

// What a level-4 vault is opened with: the check value to store, the key derived from the password and the vault key.
struct SealedKeys
{
    QString checkValue;
    SecretBytes passwordKey;
    std::optional<VaultKey> vaultKey;
};

// The keys and flags of the signed-in vault, and every encryption of a stored value. One instance per process,
// over the process's one cipher.
class KeyScheme
{
public:
    explicit KeyScheme(FieldCipher &cipher);

    FieldCipher &cipher() { return m_cipher; }

    // False for a text a stored value would give back changed: U+0000, which decryption drops, or a character
    // the code page has no form for.
    static bool storable(const QString &text);

    // Keys are texts of 8 characters; an empty one is not defined (yet).
    QString DataKey;
    QString LoginKey;
    QString ShuffledKey;
    QString DerivedKey;
    bool ShuffledFields = false;
    bool DerivedPasswords = false;
    bool SealedValues = false; // level 4: every value sealed under the vault key

    // Every key and flag dropped, the level-4 keys wiped: a sign-in must follow before anything is read again.
    void forgetKeys();

    // LoginKey from the typed text; ShuffledKey and DerivedKey only for a text of 8 characters or more.
    void DeriveKeys(const QString &typed);

    // The check value of the master password at a level, with the keys computed from the password (not the
    // current ones). Null for levels 2 and 3 when the password is shorter than 8 characters.
    QString CheckValue(const QString &password, SecurityLevel level);
    // The master password back from a stored check value, with the current keys and flags.
    std::optional<QString> DecryptCheckValue(QStringView checkValue);

    // The decision over the four candidates, or level 4's Argon2id and unwrapping; checkValue is the login row's
    // passwd (none: no row, or NULL). Sets the derived keys (at level 4 the password key and the vault key) from
    // the typed text; DataKey and the flags stay until EnterLevel. Throws VaultError for a level-4 check value that
    // is damaged (no wrong password can cause that).
    SignInDecision SignIn(const QString &typed, const std::optional<QString> &checkValue);
    // Level 4's sign-in with the password key a trusted machine kept: level 4 or none.
    SignInDecision SignInWithPasswordKey(const SecretBytes &passwordKey, const std::optional<QString> &checkValue);

    // Whether the typed text is the master password of this check value: at levels 0 to 3 the password decrypted
    // from it with the current keys, exactly or once blanks are removed from both; at level 4 exactly, by one
    // Argon2id run.
    bool isMasterPassword(const QString &typed, const QString &checkValue);

    // A new salt, vault key and check value for this password (level 4). Throws VaultError when the memory for the
    // derivation cannot be had.
    static SealedKeys makeSealedKeys(const QString &password);
    // The keys of a level-4 vault in use from now on (after a change of the master password or an upgrade).
    void adoptSealedKeys(SealedKeys keys);
    // Trades the level-4 keys with another scheme (the new keys of a password change, once the vault holds them).
    void swapSealedKeys(KeyScheme &other)
    {
        std::swap(m_passwordKey, other.m_passwordKey);
        std::swap(m_vaultKey, other.m_vaultKey);
    }
    // The password key of a level-4 sign-in (what a trusted machine keeps); empty at other levels.
    const SecretBytes &passwordKey() const { return m_passwordKey; }

    // The name index a level-4 row is found by (Name or NoteName); none at other levels.
    std::optional<QString> nameIndex(Column column, const QString &name) const;

    // DataKey and the flags for a vault signed in at this level.
    void EnterLevel(SecurityLevel level);

    // The stored form of a value for the current level. No value when the key the column needs is not defined
    // (the derived key after a sign-in with a short password) or the stored text is not a cipher text. At level 4
    // the value is sealed for its row (rowId, the row's 标识; empty for the login row) and opens only there: `why`
    // then says whether it was changed or moved (Tampered) or is no sealed value at all.
    std::optional<QString> EncryptField(Column column, const QString &value, QStringView rowId = {});
    std::optional<QString> DecryptField(Column column, QStringView stored, QStringView rowId = {},
                                        OpenFailure *why = nullptr);
    // DecryptField at level 4 (SealedValues), where it only reads the keys: safe from several threads at once.
    // Levels 0 to 3 go through DecryptField alone: the DES key schedules it uses are cached as it goes.
    std::optional<QString> OpenSealed(Column column, QStringView stored, QStringView rowId,
                                      OpenFailure *why = nullptr) const;

    // Whether the column holds a cipher text at the current level.
    bool isEncrypted(Column column) const;

private:
    enum class Layout { Plain, Shuffled, Derived };
    void wipeDesKeys();
    Layout layout() const;

    FieldCipher &m_cipher;
    SecretBytes m_passwordKey;
    std::optional<VaultKey> m_vaultKey;
};

#pragma once

#include "core/vault/FieldCipher.h"

#include <QString>

#include <optional>

// The vault's security levels. The level is stored nowhere: the sign-in recognises it from which decryption of
// the check value gives back the typed password.
enum class SecurityLevel { Level0 = 0, Level1 = 1, Level2 = 2, Level3 = 3 };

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
    Knock,    // login.miao
    NoteName, // notepad.笔记名
    NoteText, // notepad.笔记内容
};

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
    bool offerUpgrade = false;          // a password sign-in below level 3 with a text that defines every key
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

    // LoginKey from the typed text; ShuffledKey and DerivedKey only for a text of 8 characters or more.
    void DeriveKeys(const QString &typed);

    // The check value of the master password at a level, with the keys computed from the password (not the
    // current ones). Null for levels 2 and 3 when the password is shorter than 8 characters.
    QString CheckValue(const QString &password, SecurityLevel level);
    // The master password back from a stored check value, with the current keys and flags.
    std::optional<QString> DecryptCheckValue(QStringView checkValue);

    // The decision over the four candidates; checkValue is the login row's passwd (none: no row, or NULL).
    // Sets the derived keys from the typed text; DataKey and the flags stay until EnterLevel.
    SignInDecision SignIn(const QString &typed, const std::optional<QString> &checkValue);

    // DataKey and the flags for a vault signed in at this level.
    void EnterLevel(SecurityLevel level);

    // The stored form of a value for the current level. No value when the key the column needs is not defined
    // (the derived key after a sign-in with a short password) or the stored text is not a cipher text.
    std::optional<QString> EncryptField(Column column, const QString &value);
    std::optional<QString> DecryptField(Column column, QStringView stored);

    // Whether the column holds a cipher text at the current level.
    bool isEncrypted(Column column) const;

private:
    enum class Layout { Plain, Shuffled, Derived };
    Layout layout() const;

    FieldCipher &m_cipher;
};

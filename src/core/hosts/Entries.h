#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KeyScheme;
class VaultDatabase;

// What the entry editor, the row actions and the command line do to host entries, over the vault core. Every
// entry is found by its key, the stored form of its name, passed to the vault as a bound parameter.
namespace Entries {

inline const QString TooLongText = QStringLiteral("填写内容长度不合法！取消操作！");
inline const QString IncompleteText = QStringLiteral("参数填写不完整！");
inline const QString UnstorableText = QStringLiteral("填写内容含有无法保存的字符！取消操作！");
inline const QString OldVaultText =
    QStringLiteral("当前数据库版本不支持该功能，请升级数据库后重试。数据库需要在输入登录密码解"
                   "密按F1方可进行升级。请自行做好备份工作。");
inline const QStringList Types{QStringLiteral("winbox"), QStringLiteral("winbox3"), QStringLiteral("ssh"),
                               QStringLiteral("mstsc")};

// One entry as the editor shows it: every value plain.
struct Fields
{
    QString name, ip, user, password, qq, phone, remark, type, group;
    friend bool operator==(const Fields &, const Fields &) = default;
};

inline const QString BadUserText = QStringLiteral("用户名不能以“-”开头！取消操作！");

enum class Check { Ok, TooLong, Unstorable, Incomplete, BadAddress, BadUser };
// The save's checks in their order: the limits (a group text over 32 characters included, which the vault
// cannot hold), then characters the vault would not give back, then every field but the group filled in and a
// type of the four chosen, then an address and a user that no tool could ever read as an option.
Check check(const Fields &fields);
// What the user is told of a check other than Ok and Incomplete (those two the caller words itself).
QString refusalText(Check check, const Fields &fields);

// The stored form of a name at the current level: the entry's key. None when the level's key is not defined.
std::optional<QString> key(KeyScheme &keys, const QString &name);

// Every entry's name in table order, recycle bin included; a name that cannot be decrypted is left out.
QStringList names(VaultDatabase &db, KeyScheme &keys);

// The entry with this key, the last of several winning; none when there is none. A NULL or undecryptable value
// loads as an empty text.
std::optional<Fields> load(VaultDatabase &db, KeyScheme &keys, const QString &key);

bool exists(VaultDatabase &db, const QString &key);

// Adds the entry (star, star time and recycle bin left NULL), or overwrites the first row with its key (they
// stay). The fields must have passed check(). Throws VaultError, also when a value cannot be encrypted.
void add(VaultDatabase &db, KeyScheme &keys, const Fields &fields);
void overwrite(VaultDatabase &db, KeyScheme &keys, const Fields &fields);

// Many entries in one transaction, each added, or written over the first row with its key when `overwrite`
// allows it. Every value is encrypted before the first write. When an entry that is to be added finds its name
// taken (another program wrote meanwhile), nothing is written and those names are returned. Throws VaultError.
// What the list keeps beside what the editor edits, as stored: the star colour code, its time and the recycle bin
// (null for none, as a new entry has them).
struct State
{
    QString star, starTime, recycled;
};
struct Write
{
    Fields fields;
    bool overwrite = false;
    std::optional<State> state; // for a new entry; one written over keeps its own
};
QStringList writeAll(VaultDatabase &db, KeyScheme &keys, const QList<Write> &entries);

// Deletes every row with the key; the number deleted.
int remove(VaultDatabase &db, const QString &key);

// The star colour code (0 none, 1-5) on the first row with the key, with the time when the vault records it
// (cleared for 0). False when no row has the key (nothing written).
bool setStar(VaultDatabase &db, const QString &key, int code, const QDateTime &now);

// Into the recycle bin, or out when it is there (code 1). False when no row has the key.
bool toggleRecycled(VaultDatabase &db, const QString &key);

// Whether the vault has the star and recycle-bin columns (a vault made by an old version may not).
bool hasStarColumn(VaultDatabase &db);
bool hasRecycledColumn(VaultDatabase &db);

} // namespace Entries

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Host entries as the editor, the row actions, the import and the command line see them: the values, the save's
// checks and their texts. EntryStore reads and writes them in the vault.
namespace Entries {

// The save's messages, marked for translation under "Entries". What is shown takes them from the functions, in the
// user's language; the QString constants are the same texts untranslated, for what compares with them.
inline constexpr char TooLongSource[] = QT_TRANSLATE_NOOP("Entries", "填写内容长度不合法！取消操作！");
inline constexpr char IncompleteSource[] = QT_TRANSLATE_NOOP("Entries", "参数填写不完整！");
inline constexpr char UnstorableSource[] = QT_TRANSLATE_NOOP("Entries", "填写内容含有无法保存的字符！取消操作！");
inline constexpr char OldVaultSource[] =
    QT_TRANSLATE_NOOP("Entries", "当前数据库版本不支持该功能，请升级数据库后重试。数据库需要在输入登录密码解"
                                 "密按F1方可进行升级。请自行做好备份工作。");
inline constexpr char BadUserSource[] = QT_TRANSLATE_NOOP("Entries", "用户名不能以“-”开头！取消操作！");

QString tooLongText();
QString incompleteText();
QString unstorableText();
QString oldVaultText();
QString badUserText();

inline const QString TooLongText = QString::fromUtf8(TooLongSource);
inline const QString IncompleteText = QString::fromUtf8(IncompleteSource);
inline const QString UnstorableText = QString::fromUtf8(UnstorableSource);
inline const QString OldVaultText = QString::fromUtf8(OldVaultSource);
inline const QString BadUserText = QString::fromUtf8(BadUserSource);

inline const QStringList Types{QStringLiteral("winbox"), QStringLiteral("winbox3"), QStringLiteral("ssh"),
                               QStringLiteral("mstsc")};

// One entry as the editor shows it: every value plain.
struct Fields
{
    QString name, ip, user, password, qq, phone, remark, type, group;
    QString via = {}; // the jump host: the name of an ssh entry this one is reached through; empty for none
    friend bool operator==(const Fields &, const Fields &) = default;
};

// The type a jump host must have: the chain is walked with ssh.
inline const QString JumpHostType = QStringLiteral("ssh");

enum class Check { Ok, TooLong, Unstorable, Incomplete, BadAddress, BadUser };
// The save's checks in their order: the limits (a group text over 32 characters included, which the vault
// cannot hold), then characters the vault would not give back, then every field but the group filled in and a
// type of the four chosen, then an address and a user that no tool could ever read as an option.
Check check(const Fields &fields);
// What the user is told of a check other than Ok and Incomplete (those two the caller words itself).
QString refusalText(Check check, const Fields &fields);

// An entry as a jump host's chain is followed through it: its type and its own jump host.
struct Hop
{
    QString type, via;
};
// The entry of this name (the one the editor would load), or none.
using FindHop = std::function<std::optional<Hop>(const QString &name)>;
// Why the entry cannot be saved with its jump host, in the user's language; empty when it can, or has none. Every
// entry of the chain, followed by name from `fields`, must be there and of type ssh, and the chain must not come back
// to an entry it passed (the entry itself included): a connection could never end it. `find` is not asked for the
// entry itself, whose new values are `fields`.
QString viaRefusal(const Fields &fields, const FindHop &find);
// Said when an entry would stop being a jump host others name (deleted, or made another type than ssh).
QString usedAsJumpHostText(const QString &name, const QStringList &users);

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

} // namespace Entries

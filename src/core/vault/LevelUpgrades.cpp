#include "core/vault/LevelUpgrades.h"

#include "core/vault/KeyScheme.h"
#include "core/vault/Shuffles.h"
#include "core/vault/VaultDatabase.h"

#include <functional>

namespace {

using Recode = std::function<QString(const QString &stored)>;

QString required(std::optional<QString> plain)
{
    if (!plain)
        throw VaultError(QStringLiteral("数据无法解密，升级已取消，数据未作任何修改。"));
    return *plain;
}

// A note's name is stored under DataKey at every level: an upgrade that changes DataKey moves it too.
Recode noteNameRecode(FieldCipher &c, const QString &from, const QString &to)
{
    return [&c, from, to](const QString &v) {
        return NameShuffle(c.EncryptString(required(c.DecryptString(NameShuffle(v), from)), to));
    };
}

// The check value, the named data columns and the notes' names rewritten; empty and NULL values stay as they are.
// The notes' texts are under DerivedKey, which no upgrade changes.
void upgrade(VaultDatabase &db, const Recode &recodeCheckValue, const QStringList &columns,
             const std::function<QString(qsizetype column, const QString &stored)> &recodeValue,
             const Recode &recodeNoteName = {})
{
    auto t = db.transaction();
    const std::optional<LoginRow> login = db.readLogin();
    if (!login || login->passwd.isEmpty())
        throw VaultError(QStringLiteral("数据异常，程序强制退出保护！"));
    const QString checkValue = recodeCheckValue(login->passwd);
    db.updateLoginPasswd(login->rowid, checkValue);
    db.rewriteValues(QStringLiteral("data"), columns, recodeValue);
    if (recodeNoteName && db.TableExists(QStringLiteral("notepad")))
        db.rewriteValues(QStringLiteral("notepad"), {QStringLiteral("笔记名")},
                         [&](qsizetype, const QString &stored) { return recodeNoteName(stored); });
    t->commit();
    db.rememberCheckValue(checkValue);
}

} // namespace

void UpgradeLevel0To1(VaultDatabase &db, KeyScheme &keys)
{
    FieldCipher &c = keys.cipher();
    const Recode recode = [&](const QString &v) {
        return c.EncryptString(required(c.DecryptString(v, keys.DataKey)), keys.LoginKey);
    };
    upgrade(
        db, recode, {QStringLiteral("IP"), QStringLiteral("密码")},
        [&](qsizetype, const QString &stored) { return recode(stored); },
        noteNameRecode(c, keys.DataKey, keys.LoginKey));
}

void UpgradeLevel1To2(VaultDatabase &db, KeyScheme &keys)
{
    if (keys.ShuffledKey.isEmpty())
        throw VaultError(QStringLiteral("密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    const Recode recodeCipher = [&](const QString &v) {
        return NameShuffle(c.EncryptString(required(c.DecryptString(v, keys.LoginKey)), keys.ShuffledKey));
    };
    const Recode encryptPlain = [&](const QString &v) { return NameShuffle(c.EncryptString(v, keys.ShuffledKey)); };
    upgrade(
        db, recodeCipher,
        {QStringLiteral("IP"), QStringLiteral("密码"), QStringLiteral("名称"), QStringLiteral("备注"),
         QStringLiteral("QQ"), QStringLiteral("手机")},
        [&](qsizetype column, const QString &stored) {
            // IP and 密码 were cipher texts already; the other four were plain.
            return column < 2 ? recodeCipher(stored) : encryptPlain(stored);
        },
        noteNameRecode(c, keys.LoginKey, keys.ShuffledKey));
}

void UpgradeLevel2To3(VaultDatabase &db, KeyScheme &keys)
{
    if (keys.ShuffledKey.isEmpty() || keys.DerivedKey.isEmpty())
        throw VaultError(QStringLiteral("密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    const Recode recode = [&](const QString &v) {
        return PasswordShuffle(
            c.EncryptString(required(c.DecryptString(NameShuffle(v), keys.ShuffledKey)), keys.DerivedKey));
    };
    // DataKey stays ShuffledKey: the notes' names are left as they are.
    upgrade(db, recode, {QStringLiteral("密码")}, [&](qsizetype, const QString &stored) { return recode(stored); });
}

/*
 * Raises a vault by one security level, re-encrypting the login check value and the columns that
 * level protects. Each step builds its recoding from the old and the new key and hands it to
 * upgrade, which applies it to everything inside one transaction. A step decrypts with the layout
 * the step before it wrote, so the steps must run in order.
 */
#include "vault/LevelUpgrades.h"

#include "vault/KeyScheme.h"
#include "vault/Shuffles.h"
#include "vault/VaultDatabase.h"

#include <functional>

namespace {

using Recode = std::function<QString(const QString &stored)>;

// Throwing here leaves upgrade before its commit, so a value that cannot be decrypted is never
// replaced by an encrypted blank.
QString required(std::optional<QString> plain)
{
    if (!plain)
        throw VaultError(QStringLiteral("数据无法解密，升级已取消，数据未作任何修改。"));
    return *plain;
}

// The check value and the named data columns rewritten by `recode`; empty and NULL values stay as they are.
void upgrade(VaultDatabase &db, const Recode &recodeCheckValue, const QStringList &columns,
             const std::function<void(QList<QString> &)> &recodeRow)
{
    auto t = db.transaction();
    const std::optional<LoginRow> login = db.readLogin();
    if (!login || login->passwd.isEmpty())
        throw VaultError(QStringLiteral("数据异常，程序强制退出保护！"));
    // The check value changes in the same transaction as the rows; otherwise a sign-in could
    // accept a key that does not open the data.
    db.updateLoginPasswd(login->rowid, recodeCheckValue(login->passwd));
    db.rewriteRows(QStringLiteral("data"), columns, recodeRow);
    t->commit();
}

void recodeNonEmpty(QString &value, const Recode &recode)
{
    if (!value.isEmpty())
        value = recode(value);
}

} // namespace

void UpgradeLevel0To1(VaultDatabase &db, KeyScheme &keys)
{
    FieldCipher &c = keys.cipher();
    const Recode recode = [&](const QString &v) {
        return c.EncryptString(required(c.DecryptString(v, keys.DataKey)), keys.LoginKey);
    };
    upgrade(db, recode, {QStringLiteral("IP"), QStringLiteral("密码")}, [&](QList<QString> &row) {
        for (QString &v : row)
            recodeNonEmpty(v, recode);
    });
}

void UpgradeLevel1To2(VaultDatabase &db, KeyScheme &keys)
{
    // Checked before the transaction starts, so nothing is written under an empty key.
    if (keys.ShuffledKey.isEmpty())
        throw VaultError(QStringLiteral("密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    const Recode recodeCipher = [&](const QString &v) {
        return NameShuffle(c.EncryptString(required(c.DecryptString(v, keys.LoginKey)), keys.ShuffledKey));
    };
    const Recode encryptPlain = [&](const QString &v) { return NameShuffle(c.EncryptString(v, keys.ShuffledKey)); };
    upgrade(db, recodeCipher,
            {QStringLiteral("IP"), QStringLiteral("密码"), QStringLiteral("名称"), QStringLiteral("备注"),
             QStringLiteral("QQ"), QStringLiteral("手机")},
            [&](QList<QString> &row) {
                // The indexes follow the column list above: IP and 密码 are already encrypted under
                // LoginKey, the other four are still plain and are only encrypted. Reordering the
                // list would break this.
                recodeNonEmpty(row[0], recodeCipher);
                recodeNonEmpty(row[1], recodeCipher);
                for (qsizetype i = 2; i < row.size(); ++i)
                    recodeNonEmpty(row[i], encryptPlain);
            });
}

void UpgradeLevel2To3(VaultDatabase &db, KeyScheme &keys)
{
    if (keys.ShuffledKey.isEmpty() || keys.DerivedKey.isEmpty())
        throw VaultError(QStringLiteral("密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    // NameShuffle undoes itself ("abcdef" to "bacfed" and back), so applying it to the stored
    // value restores the cipher text before decryption. PasswordShuffle is not its own inverse;
    // readers need PasswordUnshuffle.
    const Recode recode = [&](const QString &v) {
        return PasswordShuffle(
            c.EncryptString(required(c.DecryptString(NameShuffle(v), keys.ShuffledKey)), keys.DerivedKey));
    };
    upgrade(db, recode, {QStringLiteral("密码")}, [&](QList<QString> &row) { recodeNonEmpty(row[0], recode); });
}

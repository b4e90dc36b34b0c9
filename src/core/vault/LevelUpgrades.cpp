#include "core/vault/LevelUpgrades.h"

#include "core/vault/KeyScheme.h"
#include "core/vault/Shuffles.h"
#include "core/vault/VaultDatabase.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QList>

#include <functional>

namespace {

using Recode = std::function<QString(const QString &stored)>;

QString required(std::optional<QString> plain)
{
    if (!plain)
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "数据无法解密，升级已取消，数据未作任何修改。"));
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
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "数据异常，程序强制退出保护！"));
    const QString checkValue = recodeCheckValue(login->passwd);
    db.updateLoginPasswd(login->rowid, checkValue);
    db.rewriteValues(QStringLiteral("data"), columns, [&](qsizetype column, const QString &stored, const QString &) {
        return recodeValue(column, stored);
    });
    if (recodeNoteName && db.TableExists(QStringLiteral("notepad")))
        db.rewriteValues(QStringLiteral("notepad"), {QStringLiteral("笔记名")},
                         [&](qsizetype, const QString &stored, const QString &) { return recodeNoteName(stored); });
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
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    const Recode recodeCipher = [&](const QString &v) {
        return NameShuffle(c.EncryptString(required(c.DecryptString(v, keys.LoginKey)), keys.ShuffledKey));
    };
    const Recode encryptPlain = [&](const QString &v) { return NameShuffle(c.EncryptString(v, keys.ShuffledKey)); };
    QStringList columns{QStringLiteral("IP"),   QStringLiteral("密码"), QStringLiteral("名称"),
                        QStringLiteral("备注"), QStringLiteral("QQ"),   QStringLiteral("手机")};
    // The jump hosts' names are stored as the names are: from here on encrypted too.
    if (db.hasViaColumn())
        columns << QString::fromUtf16(VaultDatabase::ViaColumn);
    upgrade(
        db, recodeCipher, columns,
        [&](qsizetype column, const QString &stored) {
            // IP and 密码 were cipher texts already; the other four were plain.
            return column < 2 ? recodeCipher(stored) : encryptPlain(stored);
        },
        noteNameRecode(c, keys.LoginKey, keys.ShuffledKey));
}

void UpgradeLevel2To3(VaultDatabase &db, KeyScheme &keys)
{
    if (keys.ShuffledKey.isEmpty() || keys.DerivedKey.isEmpty())
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "密码少于8位，无法升级安全密匙。"));
    FieldCipher &c = keys.cipher();
    const Recode recode = [&](const QString &v) {
        return PasswordShuffle(
            c.EncryptString(required(c.DecryptString(NameShuffle(v), keys.ShuffledKey)), keys.DerivedKey));
    };
    // DataKey stays ShuffledKey: the notes' names are left as they are.
    upgrade(db, recode, {QStringLiteral("密码")}, [&](qsizetype, const QString &stored) { return recode(stored); });
}

namespace {

struct Sealed
{
    const char16_t *name;
    Column column;
};

// Every column of a table that level 4 seals, and last the name index made from the name.
void sealTable(VaultDatabase &db, const QString &table, const QList<Sealed> &columns, Column named, KeyScheme &from,
               KeyScheme &to)
{
    db.addSealedRowColumns(table);
    db.setNameIndexed(table, false);
    QStringList names;
    QList<Column> kinds;
    for (const Sealed &c : columns) {
        names << QString::fromUtf16(c.name);
        kinds << c.column;
    }
    names << QStringLiteral("索引<-") + QString::fromUtf16(named == Column::Name ? u"名称" : u"笔记名");
    // From level 4 (a password change) opening and sealing only read the keys, and may run on several threads; the
    // DES keys of level 3 (the upgrade) are scheduled and cached as they are used.
    db.rewriteValues(
        table, names,
        [&](qsizetype i, const QString &stored, const QString &rowId) {
            const Column column = i < kinds.size() ? kinds[i] : named;
            const QString plain = required(from.SealedValues ? from.OpenSealed(column, stored, rowId)
                                                             : from.DecryptField(column, stored, rowId));
            const std::optional<QString> next =
                i < kinds.size() ? to.EncryptField(column, plain, rowId) : to.nameIndex(column, plain);
            return required(next);
        },
        from.SealedValues ? VaultDatabase::RecodeThreads::Many : VaultDatabase::RecodeThreads::One);
    db.setNameIndexed(table, true);
}

} // namespace

namespace {

// Inside the caller's transaction: the login row gets checkValue, and every value is read with `from` and sealed with
// `to`.
void sealEveryValue(VaultDatabase &db, KeyScheme &from, KeyScheme &to, const QString &checkValue)
{
    const std::optional<LoginRow> login = db.readLogin();
    if (!login || login->passwd.isEmpty())
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "数据异常，程序强制退出保护！"));
    db.updateLoginPasswd(login->rowid, checkValue);
    if (!login->miao.isEmpty())
        db.updateLoginMiao(login->rowid, required(to.EncryptField(
                                             Column::Knock, required(from.DecryptField(Column::Knock, login->miao)))));
    QList<Sealed> data{{u"名称", Column::Name},     {u"IP", Column::IP},       {u"用户名", Column::UserName},
                       {u"密码", Column::Password}, {u"QQ", Column::QQ},       {u"手机", Column::Phone},
                       {u"备注", Column::Remark},   {u"用户组", Column::Group}};
    if (db.hasViaColumn())
        data.append({VaultDatabase::ViaColumn, Column::Via});
    sealTable(db, QStringLiteral("data"), data, Column::Name, from, to);
    if (db.TableExists(QStringLiteral("notepad")))
        sealTable(db, QStringLiteral("notepad"), {{u"笔记名", Column::NoteName}, {u"笔记内容", Column::NoteText}},
                  Column::NoteName, from, to);
}

} // namespace

void SealForPassword(VaultDatabase &db, KeyScheme &from, KeyScheme &to, const QString &password)
{
    SealedKeys sealed = KeyScheme::makeSealedKeys(password);
    const QString checkValue = sealed.checkValue;
    to.adoptSealedKeys(std::move(sealed));
    auto t = db.transaction();
    sealEveryValue(db, from, to, checkValue);
    t->commit();
    db.rememberCheckValue(checkValue);
}

void UpgradeLevel3To4(VaultDatabase &db, KeyScheme &keys, const QString &password)
{
    if (keys.ShuffledKey.isEmpty() || keys.DerivedKey.isEmpty())
        throw VaultError(QCoreApplication::translate("LevelUpgrades", "密码少于8位，无法升级安全密匙。"));
    // The level-3 keys of the password just accepted, apart from the session's, which the upgrade leaves alone.
    KeyScheme from(keys.cipher());
    from.DeriveKeys(password);
    from.EnterLevel(SecurityLevel::Level3);
    KeyScheme to(keys.cipher());
    SealForPassword(db, from, to, password);
    // The file again with a level-4 vault's larger pages. Should that fail or be cut short, the vault is a whole
    // level-4 vault with the pages it had, only slower to read whole.
    QString error;
    if (!db.changePageSize(VaultDatabase::SealedPageSize, &error))
        qCWarning(logVault).noquote() << "the upgraded vault keeps its page size:" << error;
}

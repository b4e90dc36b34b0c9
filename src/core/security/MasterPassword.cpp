#include "core/security/MasterPassword.h"

#include "core/hosts/EntryStore.h"
#include "core/security/KnockPassword.h"
#include "core/session/Dialogs.h"
#include "core/vault/LevelUpgrades.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>

namespace {

struct StoredColumn
{
    const char16_t *name;
    Column column;
};

// The encrypted columns of each table; which of them hold a cipher text depends on the layout.
constexpr std::array DataColumns{
    StoredColumn{u"IP", Column::IP},     StoredColumn{u"密码", Column::Password},
    StoredColumn{u"名称", Column::Name}, StoredColumn{u"备注", Column::Remark},
    StoredColumn{u"QQ", Column::QQ},     StoredColumn{u"手机", Column::Phone},
    StoredColumn{u"跳板", Column::Via},
};
constexpr std::array NoteColumns{
    StoredColumn{u"笔记名", Column::NoteName},
    StoredColumn{u"笔记内容", Column::NoteText},
};

SecurityLevel layoutLevel(const KeyScheme &keys)
{
    if (keys.DerivedPasswords)
        return SecurityLevel::Level3;
    return keys.ShuffledFields ? SecurityLevel::Level2 : SecurityLevel::Level1;
}

void adopt(KeyScheme &keys, const KeyScheme &from)
{
    keys.DataKey = from.DataKey;
    keys.LoginKey = from.LoginKey;
    keys.ShuffledKey = from.ShuffledKey;
    keys.DerivedKey = from.DerivedKey;
    keys.ShuffledFields = from.ShuffledFields;
    keys.DerivedPasswords = from.DerivedPasswords;
}

template <size_t N>
void reencrypt(VaultDatabase &db, const QString &table, const std::array<StoredColumn, N> &all, KeyScheme &old,
               KeyScheme &next)
{
    QStringList names;
    QList<Column> columns;
    for (const StoredColumn &c : all) {
        // 跳板 is there only once a jump host was stored.
        if (old.isEncrypted(c.column) && db.ColumnExists(table, QString::fromUtf16(c.name))) {
            names << QString::fromUtf16(c.name);
            columns << c.column;
        }
    }
    db.rewriteValues(table, names, [&](qsizetype i, const QString &stored, const QString &) {
        const std::optional<QString> plain = old.DecryptField(columns[i], stored);
        const std::optional<QString> recoded = plain ? next.EncryptField(columns[i], *plain) : std::nullopt;
        if (!recoded)
            throw VaultError(QCoreApplication::translate("MasterPassword", "有数据无法解密。"));
        return *recoded;
    });
}

} // namespace

namespace MasterPassword {

SecurityLevel change(EntryStore &store, const QString &newPassword)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    if (keys.SealedValues) {
        if (!longEnough(newPassword))
            throw VaultError(QCoreApplication::translate("MasterPassword", "密码长度必须大于等于8位！"));
        // A new salt and a new vault key: a password is changed when it may have leaked, and with it what it opened.
        KeyScheme next(keys.cipher());
        SealForPassword(db, keys, next, newPassword);
        keys.swapSealedKeys(next);
        return SecurityLevel::Level4;
    }
    const SecurityLevel level = layoutLevel(keys);
    KeyScheme next(keys.cipher());
    next.DeriveKeys(newPassword);
    next.EnterLevel(level);
    const QString checkValue = next.CheckValue(newPassword, level);
    if (checkValue.isEmpty())
        throw VaultError(QCoreApplication::translate("MasterPassword", "密码长度必须大于等于8位！"));

    auto t = db.transaction();
    const std::optional<LoginRow> login = db.readLogin();
    if (!login)
        throw VaultError(QCoreApplication::translate("MasterPassword", "数据文件缺少登录记录。"));
    db.updateLoginPasswd(login->rowid, checkValue);
    reencrypt(db, QStringLiteral("data"), DataColumns, keys, next);
    if (db.TableExists(QStringLiteral("notepad")))
        reencrypt(db, QStringLiteral("notepad"), NoteColumns, keys, next);
    t->commit();
    db.rememberCheckValue(checkValue);
    adopt(keys, next);
    return level;
}

bool longEnough(const QString &typed)
{
    return KnockPassword::withoutBlanks(typed).size() >= 8;
}

Outcome run(EntryStore &store, Dialogs &dialogs)
{
    const QString title = QCoreApplication::translate("MasterPassword", "输入框");
    const QString tooShort = QCoreApplication::translate("MasterPassword", "密码长度必须大于等于8位！");
    const QString answer = dialogs.secretInput(QCoreApplication::translate("MasterPassword", "输入当前密码"), title);
    if (answer.isNull())
        return Outcome::Cancelled;
    if (!longEnough(answer)) {
        dialogs.message(tooShort);
        return Outcome::Refused;
    }
    try {
        const std::optional<LoginRow> login = store.vault().readLogin();
        if (!login || !store.keys().isMasterPassword(answer, login->passwd)) {
            dialogs.message(QCoreApplication::translate("MasterPassword", "旧密码输入错误！"));
            return Outcome::WrongPassword;
        }
        const QString first = dialogs.secretInput(QCoreApplication::translate("MasterPassword", "输入新密码"), title);
        const QString second =
            dialogs.secretInput(QCoreApplication::translate("MasterPassword", "再次输入新密码"), title);
        if (first != second) {
            dialogs.message(QCoreApplication::translate("MasterPassword", "新密码2次输入不相同，修改密码失败！"));
            return Outcome::Refused;
        }
        if (!longEnough(first)) {
            dialogs.message(tooShort);
            return Outcome::Refused;
        }
        // Stored as typed, blanks and all: the login box, the token, the YubiKey and the command line all sign in
        // with the text exactly as it was typed, so a password without its blanks would open nothing.
        // The prompts are over before anything is written, and the rewrite runs without giving way to other
        // events, so nothing can read or end the program between the check value and the last row.
        change(store, first);
    } catch (const MasterPasswordChanged &e) {
        dialogs.message(e.text());
        return Outcome::ChangedElsewhere;
    } catch (const VaultError &e) {
        dialogs.message(
            QCoreApplication::translate("MasterPassword", "密码修改失败，数据未作任何修改。\n%1").arg(e.text()),
            Dialogs::Icon::Warning);
        return Outcome::Failed;
    }
    dialogs.message(QCoreApplication::translate("MasterPassword", "密码修改成功！"));
    return Outcome::Changed;
}

} // namespace MasterPassword

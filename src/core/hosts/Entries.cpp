/*
 * Judges an entry's values before they are saved and words the refusals. check() looks at the
 * fields alone and stops at the first rule broken, which refusalText() turns into a message;
 * viaRefusal() follows the jump hosts through the caller's lookup. Nothing here reads the vault or
 * keeps state between calls.
 */
#include "core/hosts/Entries.h"

#include "core/connect/Connection.h"
#include "core/vault/KeyScheme.h"

#include <QCoreApplication>

namespace Entries {

QString tooLongText()
{
    return QCoreApplication::translate("Entries", TooLongSource);
}

QString incompleteText()
{
    return QCoreApplication::translate("Entries", IncompleteSource);
}

QString unstorableText()
{
    return QCoreApplication::translate("Entries", UnstorableSource);
}

QString oldVaultText()
{
    return QCoreApplication::translate("Entries", OldVaultSource);
}

QString badUserText()
{
    return QCoreApplication::translate("Entries", BadUserSource);
}

// The order decides which refusal the user sees when several apply. Sizes are counted in UTF-16
// units, so a character outside the basic plane takes two: 32 such characters just fit in a name.
// The remark has no limit here.
Check check(const Fields &fields)
{
    // The jump host is a name, with a name's limit.
    const bool tooLong = fields.name.size() > 64 || fields.ip.size() > 128 || fields.user.size() > 128 ||
                         fields.password.size() > 128 || fields.qq.size() > 12 || fields.phone.size() > 11 ||
                         fields.group.size() > 32 || fields.via.size() > 64;
    if (tooLong)
        return Check::TooLong;
    for (const QString *value : {&fields.name, &fields.ip, &fields.user, &fields.password, &fields.qq, &fields.phone,
                                 &fields.remark, &fields.type, &fields.group, &fields.via})
        if (!KeyScheme::storable(*value))
            return Check::Unstorable;
    // The group and the jump host may stay empty. An unknown type counts as not filled in.
    const bool empty = fields.name.isEmpty() || fields.ip.isEmpty() || fields.user.isEmpty() ||
                       fields.password.isEmpty() || fields.qq.isEmpty() || fields.phone.isEmpty() ||
                       fields.remark.isEmpty() || !Types.contains(fields.type);
    if (empty)
        return Check::Incomplete;
    // The address and the user reach the tools' argument vectors: stored, they could be read as options there.
    if (Connection::badAddress(fields.ip))
        return Check::BadAddress;
    return Connection::badUser(fields.user) ? Check::BadUser : Check::Ok;
}

// `fields` must be those check() was given: for a bad address, badAddress() is asked again for the
// text to show, with the whole address as the fallback.
QString refusalText(Check check, const Fields &fields)
{
    switch (check) {
    case Check::TooLong:
        return tooLongText();
    case Check::Unstorable:
        return unstorableText();
    case Check::BadAddress:
        return QCoreApplication::translate("Entries", "地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！")
            .arg(Connection::badAddress(fields.ip).value_or(fields.ip));
    case Check::BadUser:
        return badUserText();
    case Check::Ok:
    case Check::Incomplete:
        break;
    }
    return QString();
}

// The caller's `find` decides what a name stands for, so entries about to be written can take the
// place of stored ones.
QString viaRefusal(const Fields &fields, const FindHop &find)
{
    if (fields.via.isEmpty())
        return QString();
    // The loop below would catch this too, but with the message about a chain that comes back.
    if (fields.via == fields.name)
        return QCoreApplication::translate("Entries", "条目不能做自己的跳板！取消操作！");
    // By name, as a connection will follow it: each entry once, so a chain that loops ends here too.
    QStringList chain{fields.name};
    for (QString next = fields.via; !next.isEmpty();) {
        const bool again = chain.contains(next);
        // Added before the loop is reported, so the message shows where it closes: A through B, B
        // through C and C through B reads A → B → C → B. Testing before `find` also bounds the
        // walk, as no name is looked up twice.
        chain << next;
        if (again)
            return QCoreApplication::translate("Entries", "跳板链回到了已经过的条目：%1！取消操作！")
                .arg(chain.join(QStringLiteral(" → ")));
        const std::optional<Hop> hop = find(next);
        if (!hop)
            return QCoreApplication::translate("Entries", "跳板“%1”不存在！取消操作！").arg(next);
        if (hop->type != JumpHostType)
            return QCoreApplication::translate("Entries", "跳板“%1”不是 ssh 类型的条目！取消操作！").arg(next);
        next = hop->via;
    }
    return QString();
}

QString usedAsJumpHostText(const QString &name, const QStringList &users)
{
    // One arg() call for both values, so a "%2" in the entry's own name is not replaced by the
    // list.
    return QCoreApplication::translate("Entries", "“%1”是%2的跳板，请先修改这些条目的跳板！取消操作！")
        .arg(name, users.join(QCoreApplication::translate("Entries", "、", "list separator")));
}

} // namespace Entries

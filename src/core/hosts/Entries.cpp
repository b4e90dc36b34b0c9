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

Check check(const Fields &fields)
{
    const bool tooLong = fields.name.size() > 64 || fields.ip.size() > 128 || fields.user.size() > 128 ||
                         fields.password.size() > 128 || fields.qq.size() > 12 || fields.phone.size() > 11 ||
                         fields.group.size() > 32;
    if (tooLong)
        return Check::TooLong;
    for (const QString *value : {&fields.name, &fields.ip, &fields.user, &fields.password, &fields.qq, &fields.phone,
                                 &fields.remark, &fields.type, &fields.group})
        if (!KeyScheme::storable(*value))
            return Check::Unstorable;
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

} // namespace Entries

#pragma once

// Entries for the tests' vaults, in plain form: a plain entry to start from, each column changed by name.

#include "core/hosts/Entries.h"
#include "core/vault/VaultDatabase.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>

class EntryBuilder
{
public:
    // A winbox entry with these credentials in the group 无, without a star and out of the recycle bin; QQ, phone
    // and remark empty.
    EntryBuilder(const QString &name, const QString &ip, const QString &user = QStringLiteral("admin"),
                 const QString &password = QStringLiteral("pw"))
        : m_row{.name = name,
                .ip = ip,
                .user = user,
                .password = password,
                .qq = QStringLiteral(""),
                .phone = QStringLiteral(""),
                .remark = QStringLiteral(""),
                .type = QStringLiteral("winbox"),
                .group = QStringLiteral("无"),
                .star = QStringLiteral("0"),
                .starTime = QStringLiteral(""),
                .recycled = QStringLiteral("0")}
    {
    }

    EntryBuilder &user(const QString &value) { return set(m_row.user, value); }
    EntryBuilder &password(const QString &value) { return set(m_row.password, value); }
    EntryBuilder &qq(const QString &value) { return set(m_row.qq, value); }
    EntryBuilder &phone(const QString &value) { return set(m_row.phone, value); }
    EntryBuilder &remark(const QString &value) { return set(m_row.remark, value); }
    EntryBuilder &type(const QString &value) { return set(m_row.type, value); }
    EntryBuilder &group(const QString &value) { return set(m_row.group, value); }
    EntryBuilder &star(const QString &code, const QString &time = QStringLiteral(""))
    {
        m_row.starTime = time;
        return set(m_row.star, code);
    }
    EntryBuilder &recycled(const QString &code) { return set(m_row.recycled, code); }
    // NULL until given: none.
    EntryBuilder &via(const QString &name) { return set(m_row.via, name); }
    // QQ, phone and remark 无: what the editor starts them with, and what add and the imports write for one not given.
    EntryBuilder &unfilled()
    {
        m_row.qq = m_row.phone = m_row.remark = QStringLiteral("无");
        return *this;
    }
    // Star, its time and the recycle bin NULL, as the editor and the imports leave a new entry.
    EntryBuilder &unmarked()
    {
        m_row.star = m_row.starTime = m_row.recycled = QString();
        return *this;
    }

    operator EntryRow() const { return m_row; }
    // The columns the editor edits.
    operator Entries::Fields() const
    {
        return {m_row.name,  m_row.ip,     m_row.user, m_row.password, m_row.qq,
                m_row.phone, m_row.remark, m_row.type, m_row.group,    m_row.via};
    }

    // A row from its values in the column order of table data: 名称 IP 用户名 密码 QQ 手机 备注 类型 用户组 星标
    // 星标时间 回收站, then 跳板. A null QString stays NULL, and so do the columns after the last value given.
    static EntryRow columns(std::initializer_list<QString> values)
    {
        Q_ASSERT(values.size() <= 13);
        EntryRow r;
        QString *fields[] = {&r.name, &r.ip,    &r.user, &r.password, &r.qq,       &r.phone, &r.remark,
                             &r.type, &r.group, &r.star, &r.starTime, &r.recycled, &r.via};
        QString **field = fields;
        for (const QString &v : values)
            **field++ = v;
        return r;
    }

private:
    EntryBuilder &set(QString &column, const QString &value)
    {
        column = value;
        return *this;
    }

    EntryRow m_row;
};

// An entry as the imports store one: QQ, phone and remark 无 where the source has none; star, its time and the
// recycle bin NULL.
inline EntryBuilder imported(const QString &name, const QString &ip, const QString &user, const QString &password)
{
    return EntryBuilder(name, ip, user, password).unfilled().unmarked();
}

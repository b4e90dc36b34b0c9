/*
 * Wraps SQLite's C calls: a failed prepare, bind, step or exec becomes a VaultError with the
 * connection's latest message. A Statement is bound, stepped, read by column, and reset before it
 * is bound again.
 */
#include "core/vault/Sqlite.h"

#include <QCoreApplication>

#include <sqlite3.h>

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    // After a failed prepare m_stmt is null, so nothing leaks although a throwing constructor
    // skips the destructor.
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const QString &value)
{
    // The length is in bytes, so "007" passes 6; SQLITE_TRANSIENT makes SQLite copy the text,
    // which may then go away before the step.
    const int rc = value.isNull() ? sqlite3_bind_null(m_stmt, index)
                                  : sqlite3_bind_text16(m_stmt, index, value.utf16(),
                                                        static_cast<int>(value.size() * 2), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps bindings; clearing them stops an unbound parameter from reusing the
    // previous value.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QByteArrayView Statement::utf8View(int column) const
{
    const unsigned char *p = sqlite3_column_text(m_stmt, column);
    if (!p)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(p), sqlite3_column_bytes(m_stmt, column));
}

QStringView Statement::textView(int column) const
{
    const void *p = sqlite3_column_text16(m_stmt, column);
    if (!p)
        return {};
    // Asked after the UTF-16 conversion, so the count fits that form: 6 bytes are 3 units.
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return QStringView(static_cast<const char16_t *>(p), bytes / 2);
}

QString Statement::text(int column) const
{
    // Tested before textView, because the column type is undefined after a conversion.
    if (isNull(column))
        return QString();
    const QStringView v = textView(column);
    return v.isEmpty() ? QStringLiteral("") : v.toString(); // "" stays apart from NULL
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

void Statement::fail(int rc) const
{
    Q_UNUSED(rc);
    throw VaultError(QCoreApplication::translate("Sqlite", "数据库错误：%1").arg(Sqlite::errorText(m_db)));
}

Transaction::Transaction(sqlite3 *db) : m_db(db)
{
    // Takes the write lock at once, so a competing writer shows here and not midway.
    Sqlite::exec(db, "BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    Sqlite::exec(m_db, "COMMIT");
    // Reached only if COMMIT succeeded; otherwise the destructor still rolls back.
    m_open = false;
}

namespace Sqlite {

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw VaultError(QCoreApplication::translate("Sqlite", "数据库错误：%1").arg(errorText(db)));
}

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QString quoted(const QString &identifier)
{
    // Not in double quotes: SQLite takes a double-quoted name that is no column for a text, so a missing column
    // would compare as a constant instead of failing.
    QString q = identifier;
    // A backquote inside the name is doubled: a`b becomes `a``b`.
    q.replace(u'`', QStringLiteral("``"));
    return u'`' + q + u'`';
}

} // namespace Sqlite

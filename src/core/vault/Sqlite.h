#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A database error, with a text fit to show the user. It never carries a key or a stored value.
class VaultError : public std::runtime_error
{
public:
    explicit VaultError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One prepared statement. Every value is bound, never pasted into the SQL text.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A null QString binds NULL. Indexes count from 1.
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, qint64 value);

    bool step();  // true while there is a row
    void run();   // steps to the end
    void reset(); // ready to bind and step again

    bool isNull(int column) const;
    QString text(int column) const;            // NULL gives a null QString, "" an empty one
    QStringView textView(int column) const;    // valid until the next step
    QByteArrayView utf8View(int column) const; // the text as stored (UTF-8), valid until the next step; NULL: null
    qint64 int64(int column) const;

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless commit() was reached.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    sqlite3 *m_db;
    bool m_open = true;
};

namespace Sqlite {
// Runs a statement without parameters or results (DDL).
void exec(sqlite3 *db, const char *sql);
QString errorText(sqlite3 *db);
// An identifier in quotes that never stand for a text, for the fixed table and column names only.
QString quoted(const QString &identifier);
} // namespace Sqlite

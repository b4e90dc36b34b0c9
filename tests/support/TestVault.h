#pragma once

#include "core/session/Session.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A temporary AppDir of its own for each test, with XDG_CONFIG_HOME and XDG_DATA_HOME inside it.
class TempAppDir
{
public:
    TempAppDir();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path() + u'/'; } // with the trailing separator, like AppDir
    QString dbPath() const { return path() + QLatin1String(VaultDatabase::FileName); }

private:
    QTemporaryDir m_dir;
};

namespace TestVault {

QString dbPassword();

// Entries in plain form, with the characters that trip up text handling: quotes, percent signs, Chinese, a
// character outside code page 936, blanks, empty and NULL values; the last one has the one before as its jump host.
QList<EntryRow> sampleEntries();

// `count` entries of a realistic vault, the sample entries' awkward values spread over them, names all different
// (each jump host the entry made just before).
QList<EntryRow> manyEntries(int count);

// The keys of a vault at `level` whose master password is `password`, as a sign-in would leave them.
void enterLevel(KeyScheme &keys, const QString &password, SecurityLevel level);

// The keys of the vault db at `level` signed in with `password` (at level 4 the vault's own keys; the vault then finds
// rows by their name index).
void signInKeys(KeyScheme &keys, VaultDatabase &db, const QString &password, SecurityLevel level);

// Every column in stored form for the keys' current level (empty and NULL values stay so; at level 4 with a new row
// identity and the name index), and back.
EntryRow encrypt(KeyScheme &keys, const EntryRow &plain);
EntryRow decrypt(KeyScheme &keys, const EntryRow &stored);

// Writes a vault file at `path` at the given level with these plain entries.
void make(const QString &path, SecurityLevel level, const QString &password, const QList<EntryRow> &entries);

// A note of the notepad, both values plain.
struct Note
{
    QString name, text;
    friend bool operator==(const Note &, const Note &) = default;
};

// Notes with the texts that trip up text handling.
QList<Note> sampleNotes();

// Makes the notepad's table in the vault at path and adds the notes in their stored forms for a vault at `level`
// whose master password is `password`.
void addNotes(const QString &path, const QString &password, SecurityLevel level, const QList<Note> &notes);

// Every note in table order as the notepad reads it with these keys; "<undecodable>" stands for what does not
// decrypt. No notes when the vault has no notepad table.
QList<Note> readNotes(VaultDatabase &db, KeyScheme &keys);

// Opens the vault in appDir for the session and signs in with the password as the login window would; false
// unless that reaches `level`.
bool signIn(Session &session, const QString &appDir, const QString &password, SecurityLevel level);

// Another program (the command line, another window) signs in with `from` and changes the master password to `to`.
void changePassword(const QString &path, const QString &from, const QString &to);

// Takes 跳板 out of table data, rows and their order kept: the vault as a build made it before jump hosts existed.
// False (with the shell's error in `error`) when the sqlcipher shell fails; see sqlcipherShell().
bool removeViaColumn(const QString &path, QString *error = nullptr);

// Opens the vault at path, signs in with the password and returns the plain entries (fails the test when the
// sign-in does not reach `expected`).
QList<EntryRow> readPlain(const QString &path, const QString &password, SecurityLevel expected);

// Fails the test unless the file's check value and every entry are exactly what a vault made at `level` with
// `password` holds, empty and NULL values as they were in `plain`.
void expectStoredAs(const QString &path, const QList<EntryRow> &plain, const QString &password, SecurityLevel level);

// The values of a row in the column order of table data: the twelve every vault has, then 跳板.
QList<QString> values(const EntryRow &row);

// A file's bytes, or no value when it does not exist (for "byte-identical afterwards" checks).
std::optional<QByteArray> fileBytes(const QString &path);

// The standard sqlcipher shell (scripts/install-deps installs it), for building files the way another tool
// would and for looking at ours from outside. Empty when it is not installed.
QString sqlcipherShell();

struct ShellResult
{
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs the script on the file through the shell's standard input (so no key is on a command line), stopping at
// the first error. Start the script with keyPragma() to open it with a key (and a level-4 vault's page size).
ShellResult runSqlcipher(const QString &path, const QString &script);
QString keyPragma(const QString &dbPassword, int pageSize = VaultDatabase::DefaultPageSize);

// Whether a text has a CJK ideograph: every text shown to the user is Chinese.
bool hasChinese(const QString &text);

} // namespace TestVault

// Runs a statement that must throw VaultError and keeps the error's text in `text` (a QString).
#define EXPECT_VAULT_ERROR(statement, text)                                                                            \
    do {                                                                                                               \
        bool thrown_ = false;                                                                                          \
        try {                                                                                                          \
            statement;                                                                                                 \
        } catch (const VaultError &e) {                                                                                \
            thrown_ = true;                                                                                            \
            text = e.text();                                                                                           \
        }                                                                                                              \
        QVERIFY2(thrown_, "no VaultError thrown by " #statement);                                                      \
    } while (0)

// QCOMPARE support for entries.
bool operator==(const EntryRow &a, const EntryRow &b);
char *toString(const EntryRow &row);

#pragma once

#include "vault/KeyScheme.h"
#include "vault/VaultDatabase.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A temporary AppDir of its own for each test, with XDG_CONFIG_HOME inside it.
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
// character outside code page 936, blanks, empty and NULL values.
QList<EntryRow> sampleEntries();

// The keys of a vault at `level` whose master password is `password`, as a sign-in would leave them.
void enterLevel(KeyScheme &keys, const QString &password, SecurityLevel level);

// Every column in stored form for the keys' current level (empty and NULL values stay so), and back.
EntryRow encrypt(KeyScheme &keys, const EntryRow &plain);
EntryRow decrypt(KeyScheme &keys, const EntryRow &stored);

// Writes a vault file at `path` at the given level with these plain entries.
void make(const QString &path, SecurityLevel level, const QString &password, const QList<EntryRow> &entries);

// Opens the vault at path, signs in with the password and returns the plain entries (fails the test when the
// sign-in does not reach `expected`).
QList<EntryRow> readPlain(const QString &path, const QString &password, SecurityLevel expected);

} // namespace TestVault

// QCOMPARE support for entries.
bool operator==(const EntryRow &a, const EntryRow &b);
char *toString(const EntryRow &row);

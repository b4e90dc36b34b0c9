#pragma once

#include "core/vault/VaultDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class EntryStore;

// Export and import of the whole vault: every entry with every column (star, its time, recycle bin, group, the
// address list as typed) and every note, in plain form. NULL and "" are kept apart, so a vault written back from
// an export holds the same values as the one it came from.
namespace VaultTransfer {

struct Contents
{
    QList<EntryRow> entries; // every value plain; a null QString is NULL
    QList<VaultDatabase::NoteRow> notes;
};

// An entry's fields in the order the export writes them.
enum class EntryField { Name, Address, User, Password, QQ, Phone, Remark, Type, Group, Star, StarTime, Recycled };

// A field's name in the export: a key of the JSON's entries and a column of the CSV's header, which the csv import
// reads back by these names.
QString fieldName(EntryField field);

// Every row of data and notepad in table order, decrypted with the current keys. Throws VaultError when a stored
// value does not decrypt: a backup that silently lost it would be worse than none.
Contents read(const EntryStore &store);

// {"format": "kestrova-export", "version": 1, "entries": [...], "notes": [...]}, UTF-8.
QByteArray toJson(const Contents &contents);
// The entries only, one line each with a header line, RFC 4180 quoting, UTF-8; NULL is written as an empty field.
QByteArray toCsv(const Contents &contents);
// The contents of a document toJson could have written. Throws ImportError for anything else.
Contents fromJson(const QByteArray &json);

// The names of the entries and of the notes in `contents` that the vault already has, each once.
struct Conflicts
{
    QStringList entries;
    QStringList notes;
    bool isEmpty() const { return entries.isEmpty() && notes.isEmpty(); }
};

// Writes every entry and note, in one transaction. With `replace` the vault's entries and notes of the same names
// are deleted first, and their names returned; without it nothing is written when there is a conflict, and the
// conflict is returned. Throws VaultError (nothing written) when a value cannot be encrypted with the current keys,
// and ImportError when the jump hosts would not hold together (EntryStore::jumpRefusal, the imported entries
// standing for the stored ones of their names).
Conflicts write(EntryStore &store, const Contents &contents, bool replace);

} // namespace VaultTransfer

#pragma once

#include "core/hosts/Entries.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class KeyScheme;
class VaultDatabase;

// The open vault with the keys it was signed in with: what reads and writes host entries (and the notes, the
// login row, the whole vault's rewrites) works through one of these. Every entry is found by its key, the stored
// form of its name, passed to the vault as a bound parameter; every value it writes is encrypted by the keys.
// The session makes one when it opens the vault; it holds references, so the vault and keys outlive it.
class EntryStore
{
public:
    EntryStore(VaultDatabase &vault, KeyScheme &keys) : m_vault(vault), m_keys(keys) {}

    // Said instead of a level-4 row or value that does not open where it is: it was changed, or moved from elsewhere.
    // Marked for translation under "EntryStore"; `Tampered` is the untranslated text, for what compares with it.
    static constexpr char TamperedSource[] = QT_TRANSLATE_NOOP(
        "EntryStore", "数据文件中的这条数据已被改动或挪动，无法验证，不予显示和使用。请用备份恢复数据文件。");
    static const QString Tampered;
    static QString tamperedText();

    // For what works on the vault's other tables or rewrites it whole, under the same keys.
    VaultDatabase &vault() const { return m_vault; }
    KeyScheme &keys() const { return m_keys; }

    // The stored form of a name at the current level (at level 4 its name index): the entry's key. None when the
    // level's key is not defined.
    std::optional<QString> key(const QString &name) const;

    // Every entry's name in table order, recycle bin included; a name that cannot be decrypted is left out.
    QStringList names() const;

    // The entry with this key, the last of several winning; none when there is none. A NULL or undecryptable
    // value loads as an empty text; at level 4 a value that does not open throws VaultError(Tampered).
    std::optional<Entries::Fields> load(const QString &key) const;

    bool exists(const QString &key) const;

    // Adds the entry (star, star time and recycle bin left NULL), or overwrites the first row with its key (they
    // stay). The fields must have passed Entries::check(). Throws VaultError, also when a value cannot be
    // encrypted, and with jumpRefusal's text when the jump hosts would not hold together.
    void add(const Entries::Fields &fields);
    void overwrite(const Entries::Fields &fields);

    // Many entries in one transaction, each added, or written over the first row with its key when `overwrite`
    // allows it (an entry without a jump host then keeps the one it has: its source named none the import could
    // take). Every value is encrypted before the first write. When an entry that is to be added finds its name taken
    // (another program wrote meanwhile), nothing is written and those names are returned. Throws VaultError, as add
    // does.
    QStringList writeAll(const QList<Entries::Write> &entries);

    // Deletes every row with the key; the number deleted. Throws VaultError with removalRefusal's text when another
    // entry names it as its jump host: a chain is never left pointing at nothing by this program.
    int remove(const QString &key);

    // Why these entries cannot be written (added, or over the entries of their names), in the user's language; empty
    // when they can. Each one's jump host chain is followed through the others and the stored entries
    // (Entries::viaRefusal); and a stored ssh entry made another type must not be a stored entry's jump host. Throws
    // VaultError for a stored value that does not open.
    QString jumpRefusal(const QList<Entries::Fields> &entries) const;
    // Why the entry with this key cannot be deleted; empty when it can.
    QString removalRefusal(const QString &key) const;

    // The jump hosts an entry is reached through, as stored: the first one reached first, the entry's own jump host
    // last; empty for none. `refusal` gets why the chain cannot be followed (a jump host missing, of another type, a
    // loop), in the user's language; the chain is then empty. Throws VaultError for a stored value that does not open.
    QList<Entries::Fields> jumpChain(const Entries::Fields &entry, QString &refusal) const;

    // The names of the ssh entries, each once, in table order (recycle bin included): what may be a jump host.
    QStringList jumpHostNames() const;

    // The star colour code (0 none, 1-5) on the first row with the key, with the time when the vault records it
    // (cleared for 0). False when no row has the key (nothing written).
    bool setStar(const QString &key, int code, const QDateTime &now);

    // Into the recycle bin, or out when it is there (code 1). False when no row has the key.
    bool toggleRecycled(const QString &key);

    // The knock password (login.miao) in plain; empty when none is set. Throws VaultError(Tampered) at level 4 for
    // one that does not open.
    QString knockPassword() const;
    void setKnockPassword(qint64 loginRowid, const QString &knock);

    // Whether the vault has the star and recycle-bin columns (a vault made by an old version may not).
    bool hasStarColumn() const;
    bool hasRecycledColumn() const;

private:
    // The names of the stored entries with a jump host, by their jump host's name, in one read of the table.
    QHash<QString, QStringList> jumpUsers() const;
    // The stored entry of this name as a chain passes it (the one load gives); none when there is none.
    std::optional<Entries::Hop> storedHop(const QString &name) const;

    VaultDatabase &m_vault;
    KeyScheme &m_keys;
};

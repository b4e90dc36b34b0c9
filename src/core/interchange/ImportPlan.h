#pragma once

#include "core/hosts/Entries.h"
#include "core/interchange/ImportSources.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class EntryStore;

// What an import from another tool does with each host it read: added, written over an entry of the same name,
// or left out with the reason, each with the jump host its source names where the vault can have it; then the whole
// lot written in one transaction. The command line and the import
// window both run it, so they say the same lines. Every plain password it holds is overwritten when it goes.
class ImportPlan
{
public:
    struct Options
    {
        std::optional<QString> group; // every entry into this group; none: the source's
        QString type;                 // for an entry whose source leaves the type open; empty: none
        bool overwrite = false;       // an entry whose name exists is written over, else left out
        bool askMissing = false;      // a password the source lacks is asked, else the entry is left out
    };

    // Why an entry is left out; the summary counts them by kind.
    enum class Skip { Nothing, Exists, NoAddress, Protocol, NoPassword, Invalid };

    struct Planned
    {
        ImportSources::Candidate source;
        Entries::Fields fields;
        bool overwrite = false;
        bool askPassword = false;
        Skip skip = Skip::Nothing;
        QString reason;
        QString jumpNote; // what became of the jump host the source names: taken, or why not (empty: none named)

        void skipBecause(Skip kind, const QString &why)
        {
            skip = kind;
            reason = why;
        }
    };

    // Marked for translation under "ImportPlan" and shown through the functions, in the user's language; the
    // QString constants are the same texts untranslated, for what compares with them.
    static constexpr char KeylessSource[] =
        QT_TRANSLATE_NOOP("ImportPlan", "当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。");
    static constexpr char NothingImportedSource[] = QT_TRANSLATE_NOOP("ImportPlan", "没有导入任何内容。");
    static inline const QString KeylessText = QString::fromUtf8(KeylessSource);
    static inline const QString NothingImportedText = QString::fromUtf8(NothingImportedSource);
    static QString keylessText();
    static QString nothingImportedText();

    ImportPlan(EntryStore &store, const Options &options);
    ~ImportPlan();
    ImportPlan(const ImportPlan &) = delete;
    ImportPlan &operator=(const ImportPlan &) = delete;

    // Judges every host of the source against the editor's checks and the vault (the plan holds the source and
    // its passwords from here on). False when the level's key cannot encrypt a name: nothing can be imported.
    // Throws VaultError.
    bool make(ImportSources::Source source);

    const QList<Planned> &entries() const { return m_planned; }
    // The entries whose password is to be asked, in the order of the plan.
    QList<qsizetype> asking() const;
    // The password asked for an entry: an empty one leaves the entry out, any other goes through the editor's
    // checks with the entry.
    void givePassword(qsizetype index, const QString &password);

    // One line per entry, what happens to it and why, never a password; the dry run says which passwords it
    // would ask.
    QStringList lines(bool dryRun) const;
    // Added, overwritten and left out, with the reasons counted.
    QString summary(bool dryRun) const;

    // Writes every entry not left out in one transaction, each with the jump host its source names where it can
    // have it (judged again: an entry left out since make() is no jump host). The names another program added
    // meanwhile, when it did: then nothing is written. Throws VaultError.
    QStringList write();
    static QString takenText(const QStringList &taken);
    // A write the vault refused (`why`): nothing of the plan was added.
    static QString refusedText(const QString &why);
    // A source no reader could read (`error`, the ImportError's text, shown escaped): nothing was imported.
    static QString unreadableText(const QString &error);

    // A value from the file as it may be shown: a control character (an escape sequence, a line end that would
    // forge a line of the plan) is written as its code.
    static QString shown(const QString &value);

private:
    // `stored`: the vault's names, read once (firstRowids).
    Planned plan(const ImportSources::Candidate &c, const QHash<QString, qint64> &stored, QSet<QString> &seen,
                 bool &keyless) const;
    void wipe();
    // Gives every entry to be written the jump host its source names, where that is an ssh entry written with it or
    // stored, of the user and port the source gives, and the chain holds as the vault checks it (EntryStore::
    // jumpRefusal): else the entry goes without, and its line says why. Throws VaultError.
    void resolveJumps();

    EntryStore &m_store;
    Options m_options;
    ImportSources::Source m_source;
    QList<Planned> m_planned;
};

/*
 * Lists, opens, adds, saves and deletes the vault's notes by their shown name. Apart from load,
 * each operation turns the name into the key its rows are found by and works on the rows under
 * that key; a vault call goes through runShowingError, whose false ends the operation. KeyScheme
 * decides the stored form: with SealedValues the key is a name index, and name and text are sealed
 * per row id; without it the encrypted name is itself the key. No note is kept between calls, so
 * open and save read the rows afresh.
 */
#include "core/tools/Notepad.h"

#include "core/hosts/EntryStore.h"
#include "core/session/Dialogs.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultKey.h"

#include <QCoreApplication>

namespace {

const QString NotepadTable = QStringLiteral("notepad");

} // namespace

// Holds references only, so the store's vault and keys and the dialogs must outlive this object.
Notepad::Notepad(EntryStore &store, Dialogs &dialogs) : m_vault(store.vault()), m_keys(store.keys()), m_dialogs(dialogs)
{
}

QString Notepad::newNoteText()
{
    // Stored as the note's text: not translated.
    return QStringLiteral("无内容");
}

QString Notepad::counterText(const QString &text)
{
    // size() counts UTF-16 units, so a character outside the BMP adds 2.
    return QCoreApplication::translate("Notepad", "%1字节").arg(text.size());
}

QString Notepad::withLineEndsOf(const QString &edited, const QString &stored)
{
    // One CR LF anywhere in the stored text decides for the whole note: "a\r\nb" stored and "a\nc"
    // edited gives "a\r\nc". The edited text must hold LF alone, since each LF gets a CR put
    // before it.
    if (!stored.contains(QStringLiteral("\r\n")))
        return edited;
    QString out = edited;
    out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

std::optional<QString> Notepad::storedName(const QString &name)
{
    // At level 4 a note is found by its name index; its sealed name is written only with the row.
    const std::optional<QString> stored =
        m_keys.SealedValues ? m_keys.nameIndex(Column::NoteName, name) : m_keys.EncryptField(Column::NoteName, name);
    // The refusal is told here, so callers that get none return without a message of their own.
    if (!stored)
        m_dialogs.message(QCoreApplication::translate("Notepad", "密码少于8位，无法加密笔记。"));
    return stored;
}

// open hands the row's id to DecryptField, so rowId must be the id of the row the text is written
// to. It stays empty where values are not sealed.
std::optional<QString> Notepad::storedText(const QString &text, const QString &rowId)
{
    // Without the derived key (a sign-in with a password under 8 characters) there is nothing to encrypt under.
    const std::optional<QString> stored = m_keys.EncryptField(Column::NoteText, text, rowId);
    if (!stored)
        m_dialogs.message(QCoreApplication::translate("Notepad", "密码少于8位，无法加密笔记。"));
    return stored;
}

QStringList Notepad::load()
{
    QStringList names;
    runShowingError(m_dialogs, [&] {
        // The table must exist before readNotes runs; a vault used for the first time goes on to
        // read the new table.
        if (!m_vault.TableExists(NotepadTable)) {
            m_dialogs.message(QCoreApplication::translate("Notepad", "这是第一次使用，正在初始化数据库。"));
            m_vault.createNotepad();
        }
        // A name that cannot be decrypted still takes its place, as an empty line, so one bad row
        // does not hide the others.
        for (const VaultDatabase::NoteRow &row : m_vault.readNotes())
            names << m_keys.DecryptField(Column::NoteName, row.name, row.id).value_or(QString());
    });
    return names;
}

std::optional<QString> Notepad::open(const QString &name)
{
    const std::optional<QString> key = storedName(name);
    if (!key)
        return std::nullopt;
    std::vector<VaultDatabase::NoteRow> rows;
    if (!runShowingError(m_dialogs, [&] { rows = m_vault.notesNamed(*key); }))
        return std::nullopt;
    // A missing note gives none without a message, unlike an unreadable one, which is reported and
    // gives an empty text.
    if (rows.empty())
        return std::nullopt;
    // Where several rows share the name, the first one is shown; save and remove act on all of
    // them.
    const VaultDatabase::NoteRow &row = rows.front();
    const std::optional<QString> text = m_keys.DecryptField(Column::NoteText, row.text, row.id);
    // The index is no proof: the row's sealed name must be the one looked for.
    if (m_keys.SealedValues && (!text || m_keys.DecryptField(Column::NoteName, row.name, row.id) != name)) {
        m_dialogs.message(EntryStore::tamperedText());
        return QString();
    }
    if (!text) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "该笔记无法解密。"));
        return QString();
    }
    return text;
}

std::optional<QString> Notepad::add()
{
    const QString name = m_dialogs.input(QCoreApplication::translate("Notepad", "输入新笔记名称"),
                                         QCoreApplication::translate("Notepad", "输入框"), QString());
    // An empty answer ends here too, being shorter than MinNameLength.
    if (name.size() < MinNameLength) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "输入的笔记名称过短，新建笔记失败！"));
        return std::nullopt;
    }
    const std::optional<QString> key = storedName(name);
    if (!key)
        return std::nullopt;
    bool taken = false;
    if (!runShowingError(m_dialogs, [&] { taken = !m_vault.notesNamed(*key).empty(); }))
        return std::nullopt;
    // taken is filled inside the lambda and means something only once runShowingError has returned
    // true.
    if (taken) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "该笔记名已存在！"));
        return std::nullopt;
    }
    VaultDatabase::NoteRow row{*key, {}, {}, {}};
    // Sealed, the lookup key goes into the index and the name is encrypted for this row. The id
    // has to be made first, because both the name and the text below are encrypted with it.
    if (m_keys.SealedValues) {
        row.id = VaultKey::newRowId();
        row.index = *key;
        row.name = *m_keys.EncryptField(Column::NoteName, name, row.id);
    }
    const std::optional<QString> text = storedText(newNoteText(), row.id);
    if (!text)
        return std::nullopt;
    row.text = *text;
    if (!runShowingError(m_dialogs, [&] { m_vault.insertNote(row); }))
        return std::nullopt;
    return name;
}

bool Notepad::save(const std::optional<QString> &selected, const QString &text)
{
    // The longest text that is saved has 65530 units; this and the next check refuse a text before
    // the vault is touched.
    if (text.size() >= TooLong) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "记事本内容过长无法记录！"));
        return false;
    }
    if (!KeyScheme::storable(text)) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "记事本内容含有无法保存的字符！"));
        return false;
    }
    if (!selected) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "你没有选择你要保存的笔记。请先选中。"));
        return false;
    }
    const std::optional<QString> key = storedName(*selected);
    if (!key)
        return false;
    std::vector<VaultDatabase::NoteRow> rows;
    if (!runShowingError(m_dialogs, [&] { rows = m_vault.notesNamed(*key); }))
        return false;
    if (rows.empty()) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "该笔记不存在！"));
        return false;
    }
    // Unsealed, one stored text serves every row of the name, so a single update by key is enough.
    if (!m_keys.SealedValues) {
        const std::optional<QString> stored = storedText(text);
        return stored && runShowingError(m_dialogs, [&] { m_vault.updateNoteText(*key, *stored); });
    }
    // Sealed, each row of the name gets the text sealed for it.
    std::vector<QString> sealed;
    // Every text is sealed before the transaction opens, so a failure here returns with no row
    // changed. sealed[i] belongs to rows[i]; the update loop relies on that order.
    for (const VaultDatabase::NoteRow &row : rows) {
        const std::optional<QString> stored = storedText(text, row.id);
        if (!stored)
            return false;
        sealed.push_back(*stored);
    }
    return runShowingError(m_dialogs, [&] {
        auto t = m_vault.transaction();
        for (size_t i = 0; i < rows.size(); ++i)
            m_vault.updateNoteTextOf(rows[i].id, sealed[i]);
        // The commit comes after the last row, so all rows of the name take the new text together.
        t->commit();
    });
}

bool Notepad::remove(const std::optional<QString> &selected)
{
    if (!selected) {
        m_dialogs.message(QCoreApplication::translate("Notepad", "没有选择需要删除的笔记！"));
        return false;
    }
    const std::optional<QString> key = storedName(*selected);
    if (!key)
        return false;
    return runShowingError(m_dialogs, [&] { m_vault.deleteNotes(*key); });
}

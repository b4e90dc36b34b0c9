#include "core/tools/Notepad.h"

#include "core/hosts/EntryStore.h"
#include "core/session/Dialogs.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"

namespace {

const QString NotepadTable = QStringLiteral("notepad");

} // namespace

Notepad::Notepad(EntryStore &store, Dialogs &dialogs) : m_vault(store.vault()), m_keys(store.keys()), m_dialogs(dialogs)
{
}

QString Notepad::newNoteText()
{
    return QStringLiteral("无内容");
}

QString Notepad::counterText(const QString &text)
{
    return QString::number(text.size()) + QStringLiteral("字节");
}

QString Notepad::withLineEndsOf(const QString &edited, const QString &stored)
{
    if (!stored.contains(QStringLiteral("\r\n")))
        return edited;
    QString out = edited;
    out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

std::optional<QString> Notepad::storedName(const QString &name)
{
    const std::optional<QString> stored = m_keys.EncryptField(Column::NoteName, name);
    if (!stored)
        m_dialogs.message(QStringLiteral("密码少于8位，无法加密笔记。"));
    return stored;
}

std::optional<QString> Notepad::storedText(const QString &text)
{
    // Without the derived key (a sign-in with a password under 8 characters) there is nothing to encrypt under.
    const std::optional<QString> stored = m_keys.EncryptField(Column::NoteText, text);
    if (!stored)
        m_dialogs.message(QStringLiteral("密码少于8位，无法加密笔记。"));
    return stored;
}

QStringList Notepad::load()
{
    QStringList names;
    runShowingError(m_dialogs, [&] {
        if (!m_vault.TableExists(NotepadTable)) {
            m_dialogs.message(QStringLiteral("这是第一次使用，正在初始化数据库。"));
            m_vault.createNotepad();
        }
        for (const VaultDatabase::NoteRow &row : m_vault.readNotes())
            names << m_keys.DecryptField(Column::NoteName, row.name).value_or(QString());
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
    if (rows.empty())
        return std::nullopt;
    const std::optional<QString> text = m_keys.DecryptField(Column::NoteText, rows.front().text);
    if (!text) {
        m_dialogs.message(QStringLiteral("该笔记无法解密。"));
        return QString();
    }
    return text;
}

std::optional<QString> Notepad::add()
{
    const QString name = m_dialogs.input(QStringLiteral("输入新笔记名称"), QStringLiteral("输入框"), QString());
    if (name.size() < MinNameLength) {
        m_dialogs.message(QStringLiteral("输入的笔记名称过短，新建笔记失败！"));
        return std::nullopt;
    }
    const std::optional<QString> key = storedName(name);
    if (!key)
        return std::nullopt;
    bool taken = false;
    if (!runShowingError(m_dialogs, [&] { taken = !m_vault.notesNamed(*key).empty(); }))
        return std::nullopt;
    if (taken) {
        m_dialogs.message(QStringLiteral("该笔记名已存在！"));
        return std::nullopt;
    }
    const std::optional<QString> text = storedText(newNoteText());
    if (!text || !runShowingError(m_dialogs, [&] { m_vault.insertNote({*key, *text}); }))
        return std::nullopt;
    return name;
}

bool Notepad::save(const std::optional<QString> &selected, const QString &text)
{
    if (text.size() >= TooLong) {
        m_dialogs.message(QStringLiteral("记事本内容过长无法记录！"));
        return false;
    }
    if (!KeyScheme::storable(text)) {
        m_dialogs.message(QStringLiteral("记事本内容含有无法保存的字符！"));
        return false;
    }
    if (!selected) {
        m_dialogs.message(QStringLiteral("你没有选择你要保存的笔记。请先选中。"));
        return false;
    }
    const std::optional<QString> key = storedName(*selected);
    if (!key)
        return false;
    bool missing = false;
    if (!runShowingError(m_dialogs, [&] { missing = m_vault.notesNamed(*key).empty(); }))
        return false;
    if (missing) {
        m_dialogs.message(QStringLiteral("该笔记不存在！"));
        return false;
    }
    const std::optional<QString> stored = storedText(text);
    return stored && runShowingError(m_dialogs, [&] { m_vault.updateNoteText(*key, *stored); });
}

bool Notepad::remove(const std::optional<QString> &selected)
{
    if (!selected) {
        m_dialogs.message(QStringLiteral("没有选择需要删除的笔记！"));
        return false;
    }
    const std::optional<QString> key = storedName(*selected);
    if (!key)
        return false;
    return runShowingError(m_dialogs, [&] { m_vault.deleteNotes(*key); });
}

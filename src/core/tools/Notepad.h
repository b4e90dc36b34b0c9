#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Dialogs;
class EntryStore;
class KeyScheme;
class VaultDatabase;

// The notepad's work on the vault: notes are looked up by the stored form of their shown name, which the
// deterministic cipher gives back for the same name and key. The window keeps the list and the text and shows
// what these return; every refusal has been told to the user by the time a call returns.
class Notepad
{
public:
    // Texts of this many characters or more are not saved.
    static constexpr qsizetype TooLong = 65531;
    static constexpr qsizetype MinNameLength = 4;

    // The notes of the store's vault, under its keys.
    Notepad(EntryStore &store, Dialogs &dialogs);

    // Makes the table on first use (telling the user so), then the shown names of the notes in table order.
    QStringList load();

    // The text of the named note; none when there is no such note. A text that cannot be read is reported and
    // comes back empty, so the text box never goes on showing another note's text under this name.
    std::optional<QString> open(const QString &name);

    // Asks for a name and adds a note with the text "无内容"; the new name, or none when nothing was added.
    std::optional<QString> add();

    // `selected` is the selected line's name, none when no line is selected. True when the text was written.
    bool save(const std::optional<QString> &selected, const QString &text);

    // Deletes every note of the selected name; false when nothing is selected (or the vault failed).
    bool remove(const std::optional<QString> &selected);

    // The counter's caption: the characters of the text, then "字节".
    static QString counterText(const QString &text);

    // A text box gives back its lines ended by LF alone: the edited text with the line ends of the note as it was
    // stored, CR LF where the stored text used them (as notes written on Windows do).
    static QString withLineEndsOf(const QString &edited, const QString &stored);

    static QString newNoteText();

private:
    std::optional<QString> storedName(const QString &name);
    std::optional<QString> storedText(const QString &text, const QString &rowId = {});

    VaultDatabase &m_vault;
    KeyScheme &m_keys;
    Dialogs &m_dialogs;
};

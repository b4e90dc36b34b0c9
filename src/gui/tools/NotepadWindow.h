#pragma once

#include "core/tools/Notepad.h"

#include <QWidget>

class Dialogs;
class EntryStore;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// 记事本窗口: the encrypted notes. The list is rebuilt from the vault when the window is made; a text reaches the
// vault only through 保存笔记.
class NotepadWindow : public QWidget
{
    Q_OBJECT

public:
    NotepadWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);
    ~NotepadWindow() override;

    // Shows the program's one notepad, making it (and loading the notes) when it is not open.
    static NotepadWindow *open(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> selectedName() const;
    // What 保存笔记 writes: the opened note's text exactly as stored until the user edits it, then the edited text
    // with the note's line ends.
    QString currentText() const;
    void openSelected();
    void addNote();
    void saveNote();
    void deleteNote();
    void updateCounter();
    void copyText();

    Notepad m_notepad;
    Dialogs &m_dialogs;
    QListWidget *m_list;
    QPlainTextEdit *m_text;
    QPushButton *m_addButton;
    QPushButton *m_saveButton;
    QPushButton *m_deleteButton;
    QLabel *m_counter;
    bool m_changingList = false;     // the list is being changed by the program, not chosen from
    bool m_openedSincePress = false; // the selection changed (and opened its note) since the last press on the list
    QString m_openedText;            // the text of the note last opened (or saved), as stored
    QString m_openedShown;           // the same as the text box gives it back
};

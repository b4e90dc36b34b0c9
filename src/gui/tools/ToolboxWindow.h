#pragma once

#include <QWidget>

class Dialogs;
class EntryStore;

// 运维小助手: opens the Huawei helper or the notepad and closes itself.
class ToolboxWindow : public QWidget
{
    Q_OBJECT

public:
    // A parent, if given, also owns the windows the toolbox opens; all of them stay windows of their own.
    ToolboxWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

    // Shows the program's one toolbox, making it when it is not open.
    static ToolboxWindow *open(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

private:
    void openHuawei();
    void openNotepad();

    EntryStore &m_store;
    Dialogs &m_dialogs;
};

#pragma once

#include "core/hosts/Entries.h"

#include <QWidget>

#include <functional>

class Dialogs;
class EntryStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// 编辑管理列表: adds, loads, overwrites and deletes entries. Modeless beside the main window and discarded when
// closed, so every opening starts afresh.
class EditorWindow : public QWidget
{
    Q_OBJECT

public:
    // groupItems gives the main window's group box items ("查看全部组", "无", the groups of the vault).
    EditorWindow(EntryStore &store, Dialogs &dialogs, std::function<QStringList()> groupItems,
                 QWidget *parent = nullptr);

    // The row menu's 编辑: the name to load when the window comes to the front.
    void setName(const QString &name);

    // Each time the window comes to the front from another of the program's windows.
    void activate();

    // The boxes as they stand: what 添加/修改 would save.
    Entries::Fields fields() const;

    bool editorChanged() const { return m_editorChanged; }

signals:
    // The window closed after a save or a deletion: the host list reloads then, not at every change.
    void entriesChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *addLabel(const char16_t *name, const QString &text, int left, int top, int width, int height);
    QLineEdit *addLine(const char16_t *name, const QString &text, int left, int top, int width, QLabel *label);
    QComboBox *addCombo(QComboBox *combo, const char16_t *name, int left, int top, int width, QLabel *label);

    void fillNames();
    void selectVia(const QString &via);
    void refillGroups();
    void load();
    void save();
    void remove();
    void clearAfterSave();
    void askLongAddress();
    void generatePassword();

    EntryStore &m_store;
    Dialogs &m_dialogs;
    std::function<QStringList()> m_groupItems;

    QComboBox *m_name;
    QLabel *m_addressTitle;
    QLineEdit *m_address;
    QComboBox *m_user;
    QLabel *m_passwordTitle;
    QLineEdit *m_password;
    QLineEdit *m_qq;
    QLineEdit *m_phone;
    QLineEdit *m_remark;
    QComboBox *m_type;
    QComboBox *m_group;
    QComboBox *m_via; // the jump host: "" for none, then the ssh entries
    QPushButton *m_save;
    QPushButton *m_delete;

    bool m_editorChanged = false; // EditorChanged
    // The name and key of this window's last load or save: 删除 acts on that entry alone, and only while the name
    // box still shows that name.
    QString m_ownName;
    std::optional<QString> m_ownKey;
};

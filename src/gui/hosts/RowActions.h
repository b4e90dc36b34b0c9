#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Dialogs;
class EntryStore;
class HostListModel;
class ImportWindow;
class QMenu;
class QPoint;
class QTableView;
class QWidget;
class StarWindow;

// The host list's row menu (列表菜单): star, edit, recycle and delete the selected row; and the import.
class RowActions : public QObject
{
    Q_OBJECT

public:
    // The star window opens as a window of `window`.
    RowActions(QTableView *list, HostListModel *model, EntryStore &store, Dialogs &dialogs, QWidget *window);

    QMenu *menu() const { return m_menu; }
    StarWindow *starWindow() const;

signals:
    void editRequested(const QString &name);
    // A row was starred, recycled or deleted, or entries imported: the list reloads.
    void entriesChanged();

private:
    void showMenu(const QPoint &pos);
    bool hasSelection() const;
    std::optional<QString> selectedKey() const;
    void star();
    void edit();
    void recycle();
    void remove();
    void openImport();

    QTableView *m_list;
    HostListModel *m_model;
    EntryStore &m_store;
    Dialogs &m_dialogs;
    QWidget *m_window;
    QMenu *m_menu;
    QPointer<StarWindow> m_starWindow;
    QPointer<ImportWindow> m_importWindow;
};

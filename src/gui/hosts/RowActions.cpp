/*
 * Builds the context menu of the host list and runs the chosen action on the list's current row.
 * An action takes the row's name from the model, has the store turn it into a key, and hands that
 * key to the store or to the star window; editing just emits the name. Changes made here and in
 * the two windows opened from here all go out through entriesChanged, so a listener needs one
 * connection to know when to reload.
 */
#include "gui/hosts/RowActions.h"

#include "core/hosts/EntryStore.h"
#include "core/session/Dialogs.h"
#include "core/vault/VaultDatabase.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/StarWindow.h"
#include "gui/interchange/ImportWindow.h"

#include <QMenu>
#include <QTableView>

RowActions::RowActions(QTableView *list, HostListModel *model, EntryStore &store, Dialogs &dialogs, QWidget *window)
    : QObject(window), m_list(list), m_model(model), m_store(store), m_dialogs(dialogs), m_window(window)
{
    // With this policy the view emits customContextMenuRequested on a right click; without it
    // showMenu() would not be called.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &RowActions::showMenu);
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("列表菜单"));
    const struct
    {
        const char16_t *name;
        const char *caption;
        void (RowActions::*run)();
    } actions[] = {{u"高亮该用户", QT_TR_NOOP("星标"), &RowActions::star},
                   {u"编辑当前行数据", QT_TR_NOOP("编辑"), &RowActions::edit},
                   {u"放入回收站", QT_TR_NOOP("回收站"), &RowActions::recycle},
                   {u"删除当前行数据", QT_TR_NOOP("删除"), &RowActions::remove}};
    // The captions are only marked for translation in the table and translated here, while the
    // object names stay the same in every language.
    for (const auto &a : actions) {
        QAction *action = m_menu->addAction(tr(a.caption));
        action->setObjectName(QString::fromUtf16(a.name));
        connect(action, &QAction::triggered, this, a.run);
    }
    // Not about the row: set apart from the four that are.
    m_menu->addSeparator();
    QAction *importAction = m_menu->addAction(tr("导入…"));
    importAction->setObjectName(QStringLiteral("导入"));
    connect(importAction, &QAction::triggered, this, &RowActions::openImport);
}

StarWindow *RowActions::starWindow() const
{
    return m_starWindow;
}

void RowActions::showMenu(const QPoint &pos)
{
    // A row under the pointer becomes the selected one; elsewhere the menu acts on the row selected before.
    const QModelIndex hit = m_list->indexAt(pos);
    if (hit.isValid())
        m_list->setCurrentIndex(hit);
    // The position comes in viewport coordinates, as indexAt() also expects. Mapping it through
    // the list itself would shift the menu by the size of the headers.
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

bool RowActions::hasSelection() const
{
    return m_model->rowCount() > 0 && m_list->currentIndex().isValid();
}

std::optional<QString> RowActions::selectedKey() const
{
    if (!hasSelection())
        return std::nullopt;
    // The model knows names and the store works on keys, so the name of the current row is looked
    // up at the moment of the action.
    return m_store.key(m_model->row(m_list->currentIndex().row()).name);
}

void RowActions::star()
{
    const std::optional<QString> key = selectedKey();
    // Starring works at every level: the window writes to the selected entry whatever the level.
    if (!m_starWindow) {
        // The window deletes itself on closing, which clears the QPointer, so the next star action
        // comes here again. The key is set before the check, and a refusal returns early because
        // checkVault() has by then closed the window.
        m_starWindow = new StarWindow(m_store, m_dialogs, m_window);
        connect(m_starWindow, &StarWindow::entriesChanged, this, &RowActions::entriesChanged);
        m_starWindow->setEntryKey(key);
        if (!m_starWindow->checkVault())
            return;
    } else {
        // An open window has already passed the check. It only changes its target, and a colour
        // picked earlier will go to the new entry when the window closes.
        m_starWindow->setEntryKey(key);
    }
    m_starWindow->show();
    m_starWindow->raise();
    m_starWindow->activateWindow();
}

void RowActions::openImport()
{
    // A window still open is brought forward with its fields as they were; a closed one has
    // deleted itself and is made anew.
    if (!m_importWindow) {
        m_importWindow = new ImportWindow(m_store, m_dialogs, m_window);
        connect(m_importWindow, &ImportWindow::entriesChanged, this, &RowActions::entriesChanged);
    }
    m_importWindow->show();
    m_importWindow->raise();
    m_importWindow->activateWindow();
}

void RowActions::edit()
{
    if (hasSelection())
        emit editRequested(m_model->row(m_list->currentIndex().row()).name);
}

void RowActions::recycle()
{
    try {
        if (!m_store.hasRecycledColumn()) {
            m_dialogs.message(Entries::oldVaultText());
            return;
        }
        const std::optional<QString> key = selectedKey();
        if (!key)
            return;
        m_store.toggleRecycled(*key);
    } catch (const VaultError &e) {
        m_dialogs.message(e.text());
    }
    // The early returns above skip this signal, while a caught VaultError still comes here.
    emit entriesChanged();
}

void RowActions::remove()
{
    if (!hasSelection())
        return;
    // Name and key are both taken before the question, so the row asked about is the row deleted
    // even if the selection moves meanwhile.
    const QString name = m_model->row(m_list->currentIndex().row()).name;
    const std::optional<QString> key = selectedKey();
    // A jump host others use is refused before the question, whose answer would not help.
    QString refusal;
    if (key && !runShowingError(m_dialogs, [&] { refusal = m_store.removalRefusal(*key); }))
        return;
    // An empty refusal means the entry may go; otherwise its text is the whole answer and no
    // question follows.
    if (!refusal.isEmpty()) {
        m_dialogs.message(refusal);
        return;
    }
    if (!m_dialogs.question(tr("确定要删除用户%1?删除后数据将无法恢复!").arg(name)))
        return;
    if (!key)
        return;
    runShowingError(m_dialogs, [&] { m_store.remove(*key); });
    emit entriesChanged();
}

/*
 * Declares the main window, which works on a session, dialogs and a trust store supplied by its
 * creator. The sign-in enters through handOver(), and leaving is announced by exitRequested() with
 * an exit code, so the receiver decides how the program ends. The public slots can be connected to
 * or called directly from outside.
 */
#pragma once

#include "vault/KeyScheme.h"

#include <QWidget>

// Pointers and references need only these declarations; whoever uses what model() or trayIcon()
// returns must include that class's header.
class Dialogs;
class Dispatcher;
class HostListModel;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class QTimer;
class Session;
class TrustStore;

// Kestrova主界面: the host list and the buttons around it.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // Without a dispatcher a double-click on a host starts nothing.
    MainWindow(Session &session, Dialogs &dialogs, TrustStore &trust, Dispatcher *dispatcher = nullptr,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The hand-over of the sign-in: the level label, then the window shown and focused.
    void handOver(SecurityLevel level);

    HostListModel *model() const { return m_model; }
    // Null while m_tray is unset, so callers must check it.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    bool isTrusted() const;

signals:
    void exitRequested(int exitCode);

public slots:
    void refreshTick();
    void showFromTray();
    void exitProgram();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *addButton(const char16_t *name, const QString &text, int left, int top, int width, int height);
    void placeLabel(QLabel *label, int left, int top, int width = 0, int height = 0);
    void setTrustState(bool trusted);
    void toggleTrust();
    void askSearch();
    void toggleRecycled();
    void chooseGroup(int index);
    void rowClicked();
    void rowDoubleClicked();
    void headerClicked(int section);
    void loadHostList();
    void autoWidth(int normal);
    void restoreSelection();
    void pressF1();
    void knockButtonClicked();
    void setUpKnockPassword();
    void changeMasterPassword();
    void createTray();
    void removeTray();

    // These three references are not owned: their objects must outlive the window.
    Session &m_session;
    Dialogs &m_dialogs;
    TrustStore &m_trust;
    // May be null, as the constructor's default is.
    Dispatcher *m_dispatcher;

    // From here to m_checkyk the pointers have no initial value, so the constructor must set each
    // one before it is read.
    QLabel *m_title;
    QLabel *m_keyStatus;
    QPushButton *m_recycleButton;
    QPushButton *m_toolboxButton;
    QPushButton *m_yKeyButton;
    QPushButton *m_knockButton;
    QPushButton *m_trustButton;
    QPushButton *m_filterButton;
    QPushButton *m_passwordButton;
    QPushButton *m_editButton;
    QTableView *m_list;
    HostListModel *m_model;
    QLabel *m_counts;
    QLabel *m_groupTitle;
    QComboBox *m_groups;
    QLabel *m_copyright;
    QTimer *m_refresh;
    QTimer *m_checkyk;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;

    QString m_usergroups; // the chosen group
    bool m_filling = false;
    bool m_exiting = false;
};

#pragma once

#include "core/vault/KeyScheme.h"
#include "platform/TrustStore.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Dialogs;
class EditorWindow;
class RowActions;
class StarWindow;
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
class TrayIcon;
class TrustedMachine;
class YubiKeyClient;
class YubiKeyProgramming;
class YubiKeyWatchdog;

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
    QSystemTrayIcon *trayIcon() const;
    TrayIcon *tray() const { return m_tray; }
    QMenu *rowMenu() const;
    EditorWindow *editor() const;
    StarWindow *starWindow() const;
    bool isTrusted() const;

    // The list is rebuilt at the next refresh tick, keeping the filter, the group and the selected entry. A tick
    // also rebuilds it by itself when another program (the command line, say) has changed the vault; F5 at once.
    void requestReload() { m_reloadRequested = true; }
    bool reloadRequested() const { return m_reloadRequested; }
    // The row last clicked, 1-based; 0 for none.
    int selectedIndex() const { return m_selectedIndex; }

    // The YubiKey behind the YKey button and the checkyk watchdog, which starts here when the run is in YubiKey
    // mode. Without one the button does nothing.
    void setYubiKey(YubiKeyClient *client);
    // Hand-over of a YubiKey sign-in: YKey turns green with its tool tip.
    void showYubiKeySignIn();
    // Once the window is up, at every start while the vault still opens with the initial password: says so and
    // offers 修改密码. Not forced: no goes on.
    void offerPasswordChange();

    // 锁定 (the button, Ctrl+L, the tray, idle time, the desktop's lock): the session's keys wiped, the list emptied
    // and wiped, the clipboard's secret taken off, this window and every window of ours hidden; then locked() asks
    // for the login window. A dialog waiting for an answer puts the lock off until it is answered.
    void lock();
    bool isLocked() const { return m_locked; }
    // The sign-in after a lock: the level label, the list as it stood (group, filter, recycle bin, selection and
    // scroll position), and the windows hidden by the lock with what they held (an unsaved editor or note too).
    void unlocked(SecurityLevel level);

signals:
    void exitRequested(int exitCode);
    void locked();
    void unlockRequested(); // the tray's 显示 while locked: the login window comes forward

public slots:
    void refreshTick();
    void showFromTray();
    void exitProgram();
    // The checkyk tick: a pulled or replaced key ends the program.
    void checkYubiKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *addButton(const char16_t *name, const QString &text, int left, int top, int width, int height);
    void setTrustState(bool trusted);
    void toggleTrust();
    void trustStored(TrustStore::Place place, const QString &filePath);
    void askSearch();
    void toggleRecycled();
    void chooseGroup(int index);
    void rowClicked();
    void rowDoubleClicked();
    void headerClicked(int section);
    void loadHostList();
    void autoWidth(int normal);
    void restoreSelection();
    bool vaultChangedElsewhere();
    void pressF1();
    void knockButtonClicked();
    void changeMasterPassword();
    void editRow(const QString &name);
    void openEditor(const std::optional<QString> &name);
    void programYubiKey();
    void removeTray();
    void loadKnockPassword();

    Session &m_session;
    Dialogs &m_dialogs;
    TrustStore &m_trustStore;
    std::unique_ptr<TrustedMachine> m_trust;
    bool m_saidTokenInFile = false;
    Dispatcher *m_dispatcher;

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
    std::unique_ptr<YubiKeyProgramming> m_ykProgramming;
    std::unique_ptr<YubiKeyWatchdog> m_ykWatchdog;
    bool m_yubiKeySignIn = false;
    RowActions *m_rowActions;
    QPointer<EditorWindow> m_editor;
    TrayIcon *m_tray = nullptr;

    // What the list shows and where it stands, kept across reloads.
    QString m_usergroups; // the chosen group
    QString m_filterText;
    bool m_showRecycled = false;
    bool m_reloadRequested = false;
    int m_selectedIndex = 0; // 1-based, as the user clicked it; 0 for none
    int m_scrollToIndex = 0;
    int m_tamperedSeen = 0; // rows of the last list whose values did not open (level 4)
    // The selected entry, which a reload selects again wherever it is then listed.
    QString m_selectedName;
    QString m_selectedIp;
    qint64 m_dataVersion = 0; // of the vault file when the list was last loaded
    bool m_filling = false;
    bool m_exiting = false;
    bool m_locked = false;
    bool m_lockPending = false;   // asked for while a dialog waited for an answer
    bool m_knockOnAtLock = false; // knocking was switched on: the sign-in opens the knock password again
    QList<QPointer<QWidget>> m_hiddenAtLock;
    QPushButton *m_lockButton;
};

#pragma once

#include "core/signin/SignInFlow.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// 登录Kestrova: one row with the password box. The sign-in itself is SignInFlow's; this window reads the box and
// shows the outcome.
class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LoginWindow(SignInFlow &flow, QWidget *parent = nullptr);

    QTimer *yubiKeyTimer() const { return m_yklogin; }

    // The program's start (SignInFlow::startUp). When it waits for a password the window is shown and the
    // YubiKey poll starts; otherwise the window stays hidden and the caller hands over or ends.
    SignInFlow::Outcome startUp();

    // After 锁定: shown again for the password (or a YubiKey), which unlocked() hands over. Never the trust token.
    void showForUnlock();
    bool isUnlocking() const { return m_unlocking; }

signals:
    void signedIn();
    void unlocked();
    void exitRequested(int exitCode);

public slots:
    void signIn();
    void upgradeSchema();
    // The yklogin tick: looks for a YubiKey (SignInFlow::pollYubiKey) and shows its picture or the button.
    void pollYubiKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    SignInFlow &m_flow;
    QLabel *m_title;
    QLineEdit *m_password;
    QPushButton *m_loginButton;
    QLabel *m_yubiKeyPicture;
    QTimer *m_yklogin;
    bool m_done = false;
    bool m_unlocking = false;
};

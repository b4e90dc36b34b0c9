#pragma once

#include "core/vault/KeyScheme.h"

#include <QString>

#include <functional>
#include <optional>

class Dialogs;
class MachineKeySource;
class Session;
class TrustStore;
class YubiKeyClient;

// Said after a sign-in while the master password is still the initial one (a public default): the window asks
// it with InitialPasswordQuestion, the command line adds its own hint. The question repeats the warning whole, as
// one text, so that a translation can join the two sentences as its language needs. Both are untranslated texts:
// shown through QCoreApplication::translate("SignInFlow", …).
inline constexpr const char *InitialPasswordWarning =
    QT_TRANSLATE_NOOP("SignInFlow", "主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。");
inline constexpr const char *InitialPasswordQuestion =
    QT_TRANSLATE_NOOP("SignInFlow", "主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。现在修改密码吗？");

// The start-up and sign-in of the login window, without the window: every message goes through Dialogs, so the
// window only shows the outcome.
class SignInFlow
{
public:
    enum class Outcome {
        Waiting,  // the login window waits for a password (or for F1)
        SignedIn, // hand over to the main window at level()
        Exit,     // the program ends with exitCode()
    };

    SignInFlow(Session &session, Dialogs &dialogs, TrustStore &trust, MachineKeySource &machineKey);

    // The YubiKey's client and values. Without them no key is ever seen and only passwords sign in.
    void setYubiKey(YubiKeyClient *client);
    // Runs once an upgrade offer is accepted, before the upgrade starts (the login window hides itself).
    void setBeforeUpgrade(std::function<void()> beforeUpgrade) { m_beforeUpgrade = std::move(beforeUpgrade); }

    enum class KeyPoll {
        NoKey,        // show the button; the poll goes on
        Configured,   // show the key's picture instead of the button and wait for the key to type its secret
        Unconfigured, // its message has been shown; show the button, the poll waits for the next key stroke
        Gone,         // locked with a key of its own, the run no longer sees it: the program ends, as when unlocked
    };
    // One tick of the login window's YubiKey poll. The window stops its timer before the tick, so the
    // unconfigured key's message cannot come up twice.
    KeyPoll pollYubiKey();

    // After the single-instance check and the paths: MachineKey, the vault (created when missing, opened), the
    // old-schema message, the trust token's automatic sign-in.
    Outcome startUp();

    // The sign-in with the typed text (or the token's text). A wrong password shows "密码错误！" and deletes a
    // stored token; an accepted upgrade offer rewrites the vault and ends the program.
    Outcome signIn(const QString &typed);

    // F1 in the login window: the schema upgrade, the compaction, the completion message, the end.
    Outcome upgradeSchema();

    // The sign-in after 锁定 (Session::lock): the typed password or a YubiKey's secret, never the trust token (a
    // trusted machine still needs a person after a lock). No upgrade is offered and a wrong password leaves the
    // token alone; SignedIn gives the session its keys back.
    Outcome unlock(const QString &typed);
    // Before the login window's first poll after a lock: the key the run was signed in with, if any, must stay.
    void prepareUnlock();

    std::optional<SecurityLevel> level() const { return m_level; }
    bool signedInWithYubiKey() const { return m_yubiKeySignIn; }
    int exitCode() const { return m_exitCode; }

private:
    Outcome fail(const QString &text);
    Outcome wrongPassword();
    // A level-4 token: the password key, without Argon2id.
    Outcome signInWithSealedToken(const QString &token);
    // The hand-over to the session at this level; checkValue is the one the keys were made from. `initial`: whether
    // the password is the initial one, when the sign-in knows (level 4 keeps nothing to test it against).
    Outcome signedIn(SecurityLevel level, const std::optional<QString> &checkValue,
                     std::optional<bool> initial = std::nullopt);
    // After a level-4 sign-in with a token of levels 0 to 3 (the password itself under the machine key): replaced by
    // a level-4 token in the keyring, or deleted where there is none.
    void replaceOldToken();

    Session &m_session;
    Dialogs &m_dialogs;
    TrustStore &m_trust;
    MachineKeySource &m_machineKey;
    YubiKeyClient *m_yubiKey = nullptr;
    std::function<void()> m_beforeUpgrade;
    std::optional<SecurityLevel> m_level;
    bool m_yubiKeySignIn = false;
    int m_exitCode = 0;
    bool m_oldToken = false;  // this start signs in with a token of levels 0 to 3
    bool m_unlocking = false; // the sign-in is unlock()'s
    QString m_lockedKey;      // the serial of the run's key while it is locked ("" none)
    QString m_keySeen;        // what the last poll saw, for the diagnostics
};

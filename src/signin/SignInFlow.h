#pragma once

#include "vault/KeyScheme.h"

#include <QString>

#include <optional>

class Dialogs;
class Session;
class TrustStore;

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

    SignInFlow(Session &session, Dialogs &dialogs, TrustStore &trust);

    // After the single-instance check and the paths: MachineKey, the vault (created when missing, opened), the
    // old-schema message, the trust token's automatic sign-in.
    Outcome startUp();

    // The sign-in with the typed text (or the token's text). A wrong password shows "密码错误！" and deletes a
    // stored token; an accepted upgrade offer rewrites the vault and ends the program.
    Outcome signIn(const QString &typed);

    // F1 in the login window: the schema upgrade, the compaction, the completion message, the end.
    Outcome upgradeSchema();

    std::optional<SecurityLevel> level() const { return m_level; }
    int exitCode() const { return m_exitCode; }

private:
    Outcome fail(const QString &text);

    Session &m_session;
    Dialogs &m_dialogs;
    TrustStore &m_trust;
    std::optional<SecurityLevel> m_level;
    int m_exitCode = 0;
};

#pragma once

#include <QString>

class Session;
class TrustStore;

// This machine's trust: a token (the master password encrypted under MachineKey) in the user's trust store lets
// the next start sign in without the login window. The state is what the user last chose in this run: a token
// that could not be written still counts as trusted until 注销, as the window shows it.
class TrustedMachine
{
public:
    TrustedMachine(Session &session, TrustStore &store);

    // The message of a token that could not be stored anywhere.
    static const QString WriteFailed;

    bool isTrusted() const { return m_trusted; }
    // The state as the store has it now: after a write or a deletion that a locked keyring kept from happening.
    void refresh();

    // Makes the token from the signed-in vault's master password and stores it. What to tell the user; empty when
    // all went well.
    QString trust();

    // Deletes the token.
    void forget();

private:
    Session &m_session;
    TrustStore &m_store;
    bool m_trusted;
};

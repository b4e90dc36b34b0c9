#pragma once

#include "core/vault/SecretBytes.h"

#include <QString>

#include <optional>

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
    // Why a level-4 vault does not trust a machine without a keyring.
    static const QString NoKeyring;

    // A level-4 token: "k4$" and the password key in Base64, then "$i" while the vault opens with the initial
    // password (the start then says so, as a typed sign-in would).
    static QString sealedToken(const SecretBytes &passwordKey, bool initialPassword);
    struct SealedToken
    {
        SecretBytes passwordKey;
        bool initialPassword = false;
    };
    static std::optional<SealedToken> readSealedToken(const QString &token);

    bool isTrusted() const { return m_trusted; }
    // The state as the store has it now: after a write or a deletion that a locked keyring kept from happening.
    void refresh();

    // Makes the token from the signed-in vault's master password (at level 4 from its password key, in the keyring
    // only) and stores it. What to tell the user; empty when all went well.
    QString trust();

    // Deletes the token.
    void forget();

private:
    Session &m_session;
    TrustStore &m_store;
    bool m_trusted;
};

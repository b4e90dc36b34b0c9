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

    // The untranslated texts of trust()'s messages: shown through QCoreApplication::translate("TrustedMachine", …).
    // The message of a token that could not be stored anywhere.
    static constexpr const char *WriteFailed =
        QT_TRANSLATE_NOOP("TrustedMachine", "创建注册表键值失败，请检查是否已允许本程序写注册表！");
    // Why a level-4 vault does not trust a machine without a keyring.
    static constexpr const char *NoKeyring = QT_TRANSLATE_NOOP(
        "TrustedMachine", "没有可用的桌面密钥环，无法信任本机：最高安全级别的信任凭据只存放在密钥环中，"
                          "写入文件会让复制主目录的人绕过主密码的保护。");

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

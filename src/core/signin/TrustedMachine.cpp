#include "core/signin/TrustedMachine.h"

#include "core/session/Session.h"
#include "platform/TrustStore.h"

const QString TrustedMachine::WriteFailed = QStringLiteral("创建注册表键值失败，请检查是否已允许本程序写注册表！");

TrustedMachine::TrustedMachine(Session &session, TrustStore &store)
    : m_session(session), m_store(store), m_trusted(store.hasToken())
{
}

void TrustedMachine::refresh()
{
    m_trusted = m_store.hasToken();
}

QString TrustedMachine::trust()
{
    // Without a machine key the token would be written under whatever key the cipher used last.
    if (m_session.MachineKey.isEmpty())
        return QStringLiteral("无法读取本机标识，不能信任本机。");
    std::optional<QString> password;
    try {
        if (const auto login = m_session.vault->readLogin())
            password = m_session.keys.DecryptCheckValue(login->passwd);
    } catch (const VaultError &e) {
        return e.text();
    }
    if (!password || password->isEmpty())
        return QStringLiteral("数据异常，无法信任本机。");
    const QString token = m_session.cipher.EncryptString(*password, m_session.MachineKey);
    m_trusted = true;
    if (!m_store.writeToken(token))
        return WriteFailed;
    return QString();
}

void TrustedMachine::forget()
{
    m_store.deleteToken();
    m_trusted = false;
}

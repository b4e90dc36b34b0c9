/*
 * Makes, stores and drops the token that stands for this machine's trust. trust() chooses between
 * two forms: with sealed values the password key goes through sealedToken(), otherwise the master
 * password is decrypted from the login row and encrypted under MachineKey. readSealedToken() takes
 * the first form apart again. m_trusted starts from the store, then follows trust() and forget()
 * until refresh() asks the store again.
 */
#include "core/signin/TrustedMachine.h"

#include "core/session/Session.h"
#include "core/vault/Base64.h"
#include "core/vault/KeyDerivation.h"
#include "platform/TrustStore.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
const QString SealedPrefix = QStringLiteral("k4$");
// '$' is outside the Base64 alphabet, so this suffix cannot be mistaken for the end of the encoded
// key.
const QString InitialMark = QStringLiteral("$i");
} // namespace

QString TrustedMachine::sealedToken(const SecretBytes &passwordKey, bool initialPassword)
{
    QByteArray bytes(reinterpret_cast<const char *>(passwordKey.data()), qsizetype(passwordKey.size()));
    QString token = SealedPrefix + Base64::encode(bytes) + (initialPassword ? InitialMark : QString());
    bytes.fill('\0');
    return token;
}

std::optional<TrustedMachine::SealedToken> TrustedMachine::readSealedToken(const QString &token)
{
    if (!token.startsWith(SealedPrefix))
        return std::nullopt;
    QStringView body = QStringView(token).mid(SealedPrefix.size());
    SealedToken t;
    t.initialPassword = body.endsWith(InitialMark);
    if (t.initialPassword)
        body.chop(InitialMark.size());
    std::optional<QByteArray> bytes = Base64::decode(body);
    // Text that decodes to any other length is refused, so a result always carries a full-length
    // key.
    if (!bytes || bytes->size() != qsizetype(KeyDerivation::KeyBytes))
        return std::nullopt;
    t.passwordKey = SecretBytes(std::size_t(bytes->size()));
    std::copy_n(reinterpret_cast<const unsigned char *>(bytes->constData()), bytes->size(), t.passwordKey.data());
    bytes->fill('\0');
    return t;
}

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
    if (m_session.keys.SealedValues) {
        // Asked before m_trusted changes, so a refusal leaves the earlier state in place.
        if (!m_store.keyringAnswers())
            return QCoreApplication::translate("TrustedMachine", NoKeyring);
        m_trusted = true;
        if (!m_store.writeToken(sealedToken(m_session.keys.passwordKey(), m_session.UsesInitialPassword)))
            return QCoreApplication::translate("TrustedMachine", WriteFailed);
        return QString();
    }
    if (m_session.MachineKey.isEmpty())
        return QCoreApplication::translate("TrustedMachine", "无法读取本机标识，不能信任本机。");
    std::optional<QString> password;
    try {
        if (const auto login = m_session.vault->readLogin())
            password = m_session.keys.DecryptCheckValue(login->passwd);
    } catch (const VaultError &e) {
        return e.text();
    }
    // Also reached with no login row, or with a check value that did not decrypt.
    if (!password || password->isEmpty())
        return QCoreApplication::translate("TrustedMachine", "数据异常，无法信任本机。");
    const QString token = m_session.cipher.EncryptString(*password, m_session.MachineKey);
    m_trusted = true;
    if (!m_store.writeToken(token))
        return QCoreApplication::translate("TrustedMachine", WriteFailed);
    return QString();
}

void TrustedMachine::forget()
{
    // The flag drops whatever becomes of the deletion; refresh() tells whether a token is still
    // there.
    m_store.deleteToken();
    m_trusted = false;
}

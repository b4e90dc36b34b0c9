#include "core/signin/SignInFlow.h"

#include "BuildSettings.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/signin/TrustedMachine.h"
#include "core/signin/YubiKeySecret.h"
#include "core/signin/YubiKeyWatchdog.h"
#include "core/vault/LevelUpgrades.h"
#include "platform/Logging.h"
#include "platform/MachineKeySource.h"
#include "platform/TrustStore.h"
#include "platform/YubiKeyClient.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

// What a look at the key saw, for the diagnostics: the serial, never anything the key holds.
QString describe(const YubiKeyReadings &seen, const QString &error)
{
    if (seen.inserted != 1)
        return error.isEmpty() ? QStringLiteral("no key") : QStringLiteral("no key: ") + error;
    return QStringLiteral("key %1, %2")
        .arg(seen.serial, seen.configured == 1 ? QStringLiteral("configured") : QStringLiteral("not configured"));
}

} // namespace

SignInFlow::SignInFlow(Session &session, Dialogs &dialogs, TrustStore &trust, MachineKeySource &machineKey)
    : m_session(session), m_dialogs(dialogs), m_trust(trust), m_machineKey(machineKey)
{
}

void SignInFlow::setYubiKey(YubiKeyClient *client)
{
    m_yubiKey = client;
}

SignInFlow::KeyPoll SignInFlow::pollYubiKey()
{
    if (!m_yubiKey)
        return KeyPoll::NoKey;
    YubiKeyClient &key = *m_yubiKey;
    key.ykClear();
    key.ykEnableNotifications(true);
    // One opening for the whole look: while the key is open it cannot type, and a key about to type its
    // secret must not lose a stroke to a poll.
    const YubiKeyReadings seen = key.readAll();
    // The run's key pulled or swapped while locked ends the program, as the main window's watchdog does unlocked.
    if (!m_lockedKey.isEmpty() && (seen.inserted != 1 || YubiKeyClient::numericReading(seen.serial) !=
                                                             YubiKeyClient::numericReading(m_lockedKey))) {
        qCInfo(logYubiKey).noquote() << "the key of this run" << m_lockedKey << "is gone while locked";
        m_dialogs.message(QCoreApplication::translate("YubiKeyWatchdog", YubiKeyWatchdog::Pulled));
        return KeyPoll::Gone;
    }
    // Told when what the poll sees changes, not at every tick.
    const QString now = describe(seen, key.lastError());
    if (now != m_keySeen)
        qCInfo(logYubiKey).noquote() << "login window sees" << now;
    m_keySeen = now;
    if (seen.inserted == 1) {
        m_session.YubiKeyMode = true;
        m_session.YubiKeySerial = seen.serial;
        m_session.YubiKeyKey = YubiKeySecret::keyFor(m_session.YubiKeySerial);
        if (seen.configured == 1)
            return KeyPoll::Configured;
        m_dialogs.message(QCoreApplication::translate("SignInFlow", "没有正确配置YubiKey！切换到常规登录模式！"));
        m_session.YubiKeyMode = false;
        m_session.forgetYubiKey();
        return KeyPoll::Unconfigured;
    }
    m_session.YubiKeyMode = false;
    m_session.forgetYubiKey();
    return KeyPoll::NoKey;
}

SignInFlow::Outcome SignInFlow::fail(const QString &text)
{
    m_dialogs.message(text);
    m_exitCode = 1;
    return Outcome::Exit;
}

SignInFlow::Outcome SignInFlow::startUp()
{
    m_session.MachineKey = m_machineKey.read();
    try {
        m_session.openVault();
        if (m_session.vault->needsSchemaUpgrade()) {
            qCInfo(logVault) << "the vault needs its schema upgrade (F1)";
            m_dialogs.message(QCoreApplication::translate(
                "SignInFlow", "检测到数据库需要升级，请按F1继续。在此之前请务必做好数据备份！"));
            return Outcome::Waiting;
        }
    } catch (const VaultError &e) {
        return fail(e.text());
    }
    const QString token = m_trust.readToken();
    if (token.isEmpty())
        return Outcome::Waiting;
    qCInfo(logVault) << "signing in with the trust token";
    if (TrustStore::isKeyringOnly(token))
        return signInWithSealedToken(token);
    m_oldToken = true;
    // An undecodable token is a wrong password like any other: the sign-in removes it.
    const std::optional<QString> password =
        m_session.MachineKey.isEmpty() ? std::nullopt : m_session.cipher.DecryptString(token, m_session.MachineKey);
    return signIn(password.value_or(QString()));
}

SignInFlow::Outcome SignInFlow::wrongPassword()
{
    qCInfo(logVault) << "the check value does not match: wrong password";
    m_dialogs.message(QCoreApplication::translate("SignInFlow", "密码错误！"));
    // A token that does not sign in is never tried again; after a lock no token was tried.
    if (!m_unlocking && !m_trust.readToken().isEmpty())
        m_trust.deleteToken();
    return Outcome::Waiting;
}

void SignInFlow::prepareUnlock()
{
    m_lockedKey = m_session.YubiKeyMode ? m_session.YubiKeySerial : QString();
}

SignInFlow::Outcome SignInFlow::unlock(const QString &typed)
{
    m_unlocking = true;
    const auto done = qScopeGuard([this] { m_unlocking = false; });
    const Outcome outcome = signIn(typed);
    if (outcome == Outcome::SignedIn) {
        m_lockedKey.clear();
        m_session.unlocked();
    }
    return outcome;
}

SignInFlow::Outcome SignInFlow::signInWithSealedToken(const QString &token)
{
    std::optional<QString> checkValue;
    SignInDecision decision;
    const std::optional<TrustedMachine::SealedToken> t = TrustedMachine::readSealedToken(token);
    try {
        if (const std::optional<LoginRow> login = m_session.vault->readLogin())
            checkValue = login->passwd;
        if (t)
            decision = m_session.keys.SignInWithPasswordKey(t->passwordKey, checkValue);
    } catch (const VaultError &e) {
        return fail(e.text());
    }
    if (!decision.level)
        return wrongPassword();
    m_session.vault->rememberCheckValue(*checkValue);
    return signedIn(*decision.level, checkValue, t->initialPassword);
}

SignInFlow::Outcome SignInFlow::signIn(const QString &typed)
{
    KeyScheme &keys = m_session.keys;
    SignInDecision decision;
    std::optional<QString> checkValue;
    if (!m_session.vault)
        return fail(QCoreApplication::translate("SignInFlow", "数据异常，程序强制退出保护！"));
    try {
        VaultDatabase &db = *m_session.vault;
        if (!db.TableExists(QStringLiteral("login")))
            return fail(QCoreApplication::translate("SignInFlow", "数据异常，程序强制退出保护！"));
        const std::optional<LoginRow> login = db.readLogin();
        if (login)
            checkValue = login->passwd;
    } catch (const VaultError &e) {
        return fail(e.text());
    }

    // While a configured key is inserted the typed text may be its secret. A text that is no secret at all
    // (a typed password, mostly) leaves YubiKey mode; a secret that matches nothing keeps it.
    std::optional<YubiKeySecret::Match> yubiKeyMatch;
    if (m_session.YubiKeyMode && m_yubiKey) {
        const YubiKeySecret::CheckResult r =
            YubiKeySecret::check(m_session.cipher, typed, checkValue, m_session.YubiKeySerial, m_session.YubiKeyKey);
        if (r.error) {
            qCInfo(logYubiKey) << "the typed text is no key's secret: YubiKey mode left";
            m_session.YubiKeyMode = false;
        } else {
            yubiKeyMatch = r.match;
        }
    }
    // At level 4 the secret carries the whole password, and one Argon2id run proves it (the typed text itself, the
    // secret, is no password worth a run).
    const bool sealedKey = yubiKeyMatch && m_session.YubiKeyMode && yubiKeyMatch->level == SecurityLevel::Level4;
    const QString &password = sealedKey ? yubiKeyMatch->password : typed;
    try {
        decision = keys.SignIn(password, checkValue);
    } catch (const VaultError &e) {
        return fail(e.text());
    }
    if (sealedKey && decision.level) {
        m_yubiKeySignIn = true;
        m_session.vault->rememberCheckValue(*checkValue);
        qCInfo(logYubiKey).noquote() << "signed in with the key" << m_session.YubiKeySerial;
        return signedIn(*decision.level, checkValue, password == QString::fromUtf16(BuildSettings::InitialPassword));
    }
    if (sealedKey)
        yubiKeyMatch.reset();
    // The keys about to be used were made from this check value: no write may land once another program changed it.
    if ((decision.level || (yubiKeyMatch && m_session.YubiKeyMode)) && checkValue)
        m_session.vault->rememberCheckValue(*checkValue);

    if (!decision.level && yubiKeyMatch && m_session.YubiKeyMode) {
        // The keys of the master password the secret carries, K8 being its first 8 characters: the same a
        // typed password gives, the derived key included (notes are encrypted under it at every level).
        keys.DeriveKeys(yubiKeyMatch->K8);
        m_yubiKeySignIn = true;
        qCInfo(logYubiKey).noquote() << "signed in with the key" << m_session.YubiKeySerial;
        return signedIn(yubiKeyMatch->level, checkValue);
    }

    if (!decision.level)
        return wrongPassword();

    const SecurityLevel level = *decision.level;
    if (decision.offerUpgrade)
        qCInfo(logVault) << "level" << int(level) << "offers an upgrade";
    if (decision.offerUpgrade && !m_unlocking &&
        m_dialogs.question(
            QCoreApplication::translate("SignInFlow", "检测到数据使用旧密匙，是否升级安全密匙提高安全？"))) {
        qCInfo(logVault) << "upgrading from level" << int(level);
        if (m_beforeUpgrade)
            m_beforeUpgrade();
        try {
            switch (level) {
            case SecurityLevel::Level0:
                UpgradeLevel0To1(*m_session.vault, keys);
                break;
            case SecurityLevel::Level1:
                UpgradeLevel1To2(*m_session.vault, keys);
                break;
            case SecurityLevel::Level2:
                UpgradeLevel2To3(*m_session.vault, keys);
                break;
            case SecurityLevel::Level3:
            case SecurityLevel::Level4:
                UpgradeLevel3To4(*m_session.vault, keys, typed);
                break;
            }
        } catch (const VaultError &e) {
            qCInfo(logVault) << "the upgrade failed; the vault is as it was";
            return fail(e.text());
        }
        qCInfo(logVault) << "upgraded from level" << int(level);
        m_dialogs.message(QCoreApplication::translate("SignInFlow", "升级安全密匙完成，请重新启动程序。"));
        m_exitCode = 0;
        return Outcome::Exit;
    }

    if (level == SecurityLevel::Level4)
        return signedIn(level, checkValue, typed == QString::fromUtf16(BuildSettings::InitialPassword));
    return signedIn(level, checkValue);
}

SignInFlow::Outcome SignInFlow::signedIn(SecurityLevel level, const std::optional<QString> &checkValue,
                                         std::optional<bool> initial)
{
    KeyScheme &keys = m_session.keys;
    keys.EnterLevel(level);
    m_level = level;
    m_session.vault->useSealedRows(level == SecurityLevel::Level4);
    // Below level 4 tested against the check value, as a new vault's is made: the token and the key carry no typed
    // text, and the password itself is kept nowhere for this. Level 4's check value admits no such test.
    m_session.UsesInitialPassword =
        initial
            ? *initial
            : checkValue && keys.CheckValue(QString::fromUtf16(BuildSettings::InitialPassword), level) == *checkValue;
    qCInfo(logVault) << "signed in at level" << int(level);
    if (m_session.UsesInitialPassword)
        qCInfo(logVault) << "the vault still opens with the initial password";
    if (m_unlocking)
        return Outcome::SignedIn;
    m_trust.signedIn();
    if (level == SecurityLevel::Level4 && m_oldToken)
        replaceOldToken();
    return Outcome::SignedIn;
}

void SignInFlow::replaceOldToken()
{
    // The old token holds the password itself; at level 4 a trusted machine keeps only the password key, and only in
    // the keyring.
    m_oldToken = false;
    if (m_trust.keyringAnswers() &&
        m_trust.writeToken(TrustedMachine::sealedToken(m_session.keys.passwordKey(), m_session.UsesInitialPassword))) {
        qCInfo(logVault) << "the trust token of an older level was replaced by a level-4 one";
        return;
    }
    m_trust.deleteToken();
    qCInfo(logVault) << "the trust token of an older level was deleted: no keyring for a level-4 one";
    m_dialogs.message(QCoreApplication::translate("TrustedMachine", TrustedMachine::NoKeyring), Dialogs::Icon::Warning);
}

SignInFlow::Outcome SignInFlow::upgradeSchema()
{
    if (!m_session.vault)
        return fail(QCoreApplication::translate("SignInFlow", "数据异常，程序强制退出保护！"));
    try {
        m_session.vault->UpgradeSchema();
        qCInfo(logVault) << "schema upgraded";
        // The compaction replaces the file, so the connection lets go of it first.
        m_session.vault->close();
        QString error;
        if (!VaultDatabase::CompactVault(m_session.DbPath, m_session.DbPassword, &error) && !error.isEmpty())
            m_dialogs.message(error, Dialogs::Icon::Warning);
    } catch (const VaultError &e) {
        return fail(e.text());
    }
    m_dialogs.message(QCoreApplication::translate("SignInFlow", "更新表字段完成，请重新启动程序。"));
    m_exitCode = 0;
    return Outcome::Exit;
}

/*
 * Keeps the state one run shares and opens its vault. setAppDir() has to come before openVault(),
 * which works on DbPath, and store() is usable only after that.
 */
#include "core/session/Session.h"

#include "BuildSettings.h"
#include "platform/Logging.h"

#include <QFileInfo>

Session::Session()
    : DbPassword(QString::fromUtf16(BuildSettings::DbPassword)),
      YubiKeyKey(QString::fromUtf16(BuildSettings::NoYubiKeyKey))
{
}

void Session::forgetYubiKey()
{
    YubiKeySerial.clear();
    YubiKeyKey = QString::fromUtf16(BuildSettings::NoYubiKeyKey);
}

void Session::lock()
{
    keys.forgetKeys();
    for (QString *secret : {&KnockPassword, &YubiKeyAccessCode}) {
        // Overwritten first, since clear() alone would let go of the buffer with the characters
        // still in it.
        secret->fill(QChar(0));
        secret->clear();
    }
    m_locked = true;
    qCInfo(logVault) << "locked: the keys are wiped";
}

void Session::setAppDir(const QString &appDir)
{
    AppDir = appDir;
    DbPath = AppDir + QLatin1String(VaultDatabase::FileName);
}

void Session::openVault()
{
    if (vault)
        return; // opened once for the run: each opening pays the key derivation
    if (!QFileInfo::exists(DbPath)) {
        // The check value is made only for a vault that is about to be created.
        const QString check = keys.CheckValue(QString::fromUtf16(BuildSettings::InitialPassword), HighestLevel);
        qCInfo(logVault) << "creating" << DbPath << "at level" << int(HighestLevel)
                         << "with the initial master password";
        VaultDatabase::CreateVault(DbPath, DbPassword, check);
    }
    // When this throws, vault stays null, so a later call tries again instead of returning early.
    vault = VaultDatabase::open(DbPath, DbPassword);
    m_store.emplace(*vault, keys);
    qCInfo(logVault) << "opened" << DbPath;
}

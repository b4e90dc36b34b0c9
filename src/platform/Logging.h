#pragma once

#include <QLoggingCategory>
#include <QStringList>

// What the program tells about itself when asked, for a problem report: silent unless switched on, e.g.
// QT_LOGGING_RULES="kestrova.*=true". No line ever holds a secret (a password, the trust token, a key, what a
// YubiKey types): argument vectors are logged through maskedArguments, everything else names events only.
Q_DECLARE_LOGGING_CATEGORY(logConnect) // kestrova.connect: tools found, started, their exit codes
Q_DECLARE_LOGGING_CATEGORY(logKeyring) // kestrova.keyring: the keyring's answers, where the token went
Q_DECLARE_LOGGING_CATEGORY(logYubiKey) // kestrova.yubikey: keys inserted, removed, programmed
Q_DECLARE_LOGGING_CATEGORY(logVault)   // kestrova.vault: opened, created, level, upgrades

namespace Logging {

// The arguments as they may be logged: one that holds a secret becomes "***", or the switch before it and "***"
// ("/p:***"). Empty secrets are no secrets.
QStringList maskedArguments(const QStringList &arguments, const QStringList &secrets);

} // namespace Logging

#include "platform/Logging.h"

#include <QRegularExpression>

#include <algorithm>

// Debug and info are off until switched on; nothing here logs a warning, so by default nothing is printed.
Q_LOGGING_CATEGORY(logConnect, "kestrova.connect", QtWarningMsg)
Q_LOGGING_CATEGORY(logKeyring, "kestrova.keyring", QtWarningMsg)
Q_LOGGING_CATEGORY(logYubiKey, "kestrova.yubikey", QtWarningMsg)
Q_LOGGING_CATEGORY(logVault, "kestrova.vault", QtWarningMsg)

namespace Logging {

QStringList maskedArguments(const QStringList &arguments, const QStringList &secrets)
{
    // A switch written together with its value: "/p:", "-pw=", "--password=".
    static const QRegularExpression switchPrefix(QStringLiteral("^(/|-{1,2})[A-Za-z][A-Za-z0-9-]*[:=]"));
    QStringList out;
    out.reserve(arguments.size());
    for (const QString &argument : arguments) {
        const bool secret = std::any_of(secrets.cbegin(), secrets.cend(),
                                        [&argument](const QString &s) { return !s.isEmpty() && argument.contains(s); });
        if (!secret) {
            out << argument;
            continue;
        }
        // The switch is shown when what follows it is exactly a secret and no secret reaches into it: it then tells
        // nothing of one.
        const QRegularExpressionMatch m = switchPrefix.match(argument);
        const bool switchShown =
            m.hasMatch() && secrets.contains(argument.mid(m.capturedLength())) &&
            std::all_of(secrets.cbegin(), secrets.cend(), [&argument, &m](const QString &s) {
                return s.isEmpty() || !argument.left(m.capturedLength() + s.size() - 1).contains(s);
            });
        out << (switchShown ? m.captured() : QString()) + QStringLiteral("***");
    }
    return out;
}

} // namespace Logging

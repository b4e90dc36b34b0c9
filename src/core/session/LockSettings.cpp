#include "core/session/LockSettings.h"

#include "platform/TrustStore.h"

#include <QFileInfo>
#include <QSettings>

namespace LockSettings {

std::chrono::seconds clipboardDelay(const QString &settingsFile)
{
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return DefaultClipboardDelay;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    bool ok = false;
    const qint64 seconds = settings.value(QStringLiteral("lock/clipboard")).toString().trimmed().toLongLong(&ok);
    // A day is already longer than any clipboard needs; beyond that the timer's milliseconds would overflow.
    if (!ok || seconds < 0 || seconds > 24 * 60 * 60)
        return DefaultClipboardDelay;
    return std::chrono::seconds(seconds);
}

std::chrono::seconds clipboardDelayFromEnvironment()
{
    return clipboardDelay(SettingsTrustStore::filePath());
}

} // namespace LockSettings

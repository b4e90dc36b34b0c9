/*
 * Reads the clipboard and locking settings from the INI file, falling back to the default of each
 * key that is missing or unreadable. Nothing is cached: each call opens the file again, so a later
 * call sees later edits. The FromEnvironment variants only supply the path.
 */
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
    // A missing key reads as empty text, which fails the conversion just as 1.5 or 20s does, so ok
    // covers all of these.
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

Triggers triggers(const QString &settingsFile)
{
    Triggers t;
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return t;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    bool ok = false;
    // The limit is 10080 minutes: 0 and 10080 are accepted, while -1 and 10081 leave the default
    // in place.
    const qint64 minutes = settings.value(QStringLiteral("lock/idle")).toString().trimmed().toLongLong(&ok);
    // A week is longer than any idle time means; beyond it the timer's milliseconds would overflow.
    if (ok && minutes >= 0 && minutes <= 7 * 24 * 60)
        t.idle = std::chrono::minutes(minutes);
    const auto flag = [&settings](const QString &key, bool fallback) {
        const QString v = settings.value(key).toString().trimmed().toLower();
        if (v == u"true" || v == u"1" || v == u"yes" || v == u"on")
            return true;
        if (v == u"false" || v == u"0" || v == u"no" || v == u"off")
            return false;
        return fallback;
    };
    // The field still holds its default here and serves as the fallback, so defaults are stated in
    // the struct alone.
    t.screen = flag(QStringLiteral("lock/screen"), t.screen);
    t.sleep = flag(QStringLiteral("lock/sleep"), t.sleep);
    return t;
}

Triggers triggersFromEnvironment()
{
    return triggers(SettingsTrustStore::filePath());
}

} // namespace LockSettings

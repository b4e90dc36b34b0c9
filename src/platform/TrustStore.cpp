#include "platform/TrustStore.h"

#include "platform/FileUtil.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

const QString TokenName = QStringLiteral("token");

std::unique_ptr<QSettings> openSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\quorvel"), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(SettingsTrustStore::filePath(), QSettings::IniFormat);
#endif
}

} // namespace

QString SettingsTrustStore::filePath()
{
#ifdef Q_OS_WIN
    return QString();
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/kestrova.ini");
#endif
}

QString SettingsTrustStore::readToken()
{
    const QVariant v = openSettings()->value(TokenName);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool SettingsTrustStore::writeToken(const QString &token)
{
#ifndef Q_OS_WIN
    // The file holds a secret: its folder and the file itself are made owner-only before anything is written
    // (the rewrite through a temporary file keeps the mode of the file it replaces).
    const QString path = filePath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFileInfo::exists(path) && !FileUtil::createOwnerOnly(path))
        return false;
    if (!FileUtil::restrictToOwner(path))
        return false;
#endif
    auto settings = openSettings();
    settings->setValue(TokenName, token);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool SettingsTrustStore::deleteToken()
{
    auto settings = openSettings();
    settings->remove(TokenName);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

void TrustStore::load(const QString &appDir, std::function<void()> done)
{
    (void)appDir;
    done(); // read when asked
}

bool loadAndWait(TrustStore &store, const QString &appDir, int timeoutMs)
{
    QEventLoop loop;
    bool loaded = false;
    auto finished = std::make_shared<bool>(false);
    store.load(appDir, [&loop, &loaded, finished] {
        if (*finished)
            return; // answered after the wait gave up: nobody listens any more
        loaded = true;
        loop.quit();
    });
    if (!loaded) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    *finished = true;
    return loaded;
}

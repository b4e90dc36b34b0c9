#include "platform/TrustStore.h"

#include "platform/FileUtil.h"
#include "platform/MachineKeySource.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <sodium.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

const QString TokenName = QStringLiteral("token");
const QString SealedPrefix = QStringLiteral("sealed1:");

// The key that seals the token in the file: the machine id (128 random bits) as the key of a keyed hash over the
// user's id, so neither a copy of the file nor the same file on another machine or account opens it.
bool sealingKey(const QByteArray &machineId, uint userId,
                unsigned char (&key)[crypto_aead_xchacha20poly1305_ietf_KEYBYTES])
{
    if (machineId.size() < crypto_generichash_KEYBYTES_MIN || sodium_init() < 0)
        return false;
    const QByteArray context = "kestrova trust token, user " + QByteArray::number(userId);
    return crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char *>(context.constData()),
                              size_t(context.size()), reinterpret_cast<const unsigned char *>(machineId.constData()),
                              size_t(machineId.size())) == 0;
}

QString seal(const QString &token, const QByteArray &machineId, uint userId)
{
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!sealingKey(machineId, userId, key))
        return QString();
    QByteArray plain = token.toUtf8();
    QByteArray sealed(
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    const QByteArray ad = SealedPrefix.toLatin1();
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
        reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()),
        reinterpret_cast<const unsigned char *>(ad.constData()), size_t(ad.size()), nullptr, nonce, key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return SealedPrefix + QString::fromLatin1(sealed.toBase64());
}

// The token, or empty when the text was not sealed here (another machine or user) or was changed.
QString unseal(const QString &text, const QByteArray &machineId, uint userId)
{
    const QByteArray sealed = QByteArray::fromBase64(text.mid(SealedPrefix.size()).toLatin1());
    constexpr qsizetype overhead =
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (sealed.size() < overhead || !sealingKey(machineId, userId, key))
        return QString();
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    unsigned long long length = 0;
    const QByteArray ad = SealedPrefix.toLatin1();
    const bool opened =
        crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &length, nullptr,
                                                   nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                   size_t(sealed.size()) - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                   reinterpret_cast<const unsigned char *>(ad.constData()),
                                                   size_t(ad.size()), nonce, key) == 0;
    sodium_memzero(key, sizeof key);
    const QString token = opened ? QString::fromUtf8(plain.constData(), qsizetype(length)) : QString();
    sodium_memzero(plain.data(), size_t(plain.size()));
    return token;
}

std::unique_ptr<QSettings> openSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\quorvel"), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(SettingsTrustStore::filePath(), QSettings::IniFormat);
#endif
}

} // namespace

SettingsTrustStore::SettingsTrustStore()
#ifdef Q_OS_WIN
    : m_machineId(), m_userId(0)
#else
    : m_machineId(SystemMachineKey::machineId()), m_userId(::getuid())
#endif
{
}

SettingsTrustStore::SettingsTrustStore(const QByteArray &machineId, uint userId)
    : m_machineId(machineId), m_userId(userId)
{
}

QString SettingsTrustStore::inFileMessage(const QString &filePath)
{
    return QCoreApplication::translate(
               "SettingsTrustStore", "未找到系统密钥环，令牌保存在 %1。令牌以本机标识加密：同时复制了这个文件和本机标识"
                                     "（/etc/machine-id）的人可以不输密码登录。")
        .arg(QDir::toNativeSeparators(filePath));
}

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
    const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
#ifdef Q_OS_WIN
    return text;
#else
    if (text.isEmpty() || text.startsWith(SealedPrefix))
        return text.isEmpty() ? text : unseal(text, m_machineId, m_userId);
    // Left unsealed by an older version: sealed now, so the file stops giving it away.
    writeToken(text);
    return text;
#endif
}

bool SettingsTrustStore::writeToken(const QString &token)
{
    // Whoever copies the home folder would get what this token opens without the master password's cost.
    if (isKeyringOnly(token))
        return false;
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
    const QString sealed = seal(token, m_machineId, m_userId);
    if (sealed.isEmpty())
        return false; // no machine id to seal it with: never the token as it is
#else
    const QString sealed = token;
#endif
    auto settings = openSettings();
    settings->setValue(TokenName, sealed);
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

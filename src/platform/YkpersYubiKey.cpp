#include "platform/YkpersYubiKey.h"

#include <ykcore.h>
#include <ykdef.h>
#include <ykpers.h>
#include <ykstatus.h>

#include <QByteArray>
#include <QCoreApplication>

#include <cstring>
#include <memory>

namespace {

// yk_init/yk_release set up one USB context for the process; several clients (tests) share it.
int s_usbUsers = 0;
bool s_usbReady = false;

struct ConfigDeleter
{
    void operator()(YKP_CONFIG *c) const { ykp_free_config(c); }
};
using ConfigPtr = std::unique_ptr<YKP_CONFIG, ConfigDeleter>;

struct StatusDeleter
{
    void operator()(YK_STATUS *s) const { ykds_free(s); }
};
using StatusPtr = std::unique_ptr<YK_STATUS, StatusDeleter>;

struct KeyCloser
{
    void operator()(YK_KEY *k) const { yk_close_key(k); }
};
using KeyPtr = std::unique_ptr<YK_KEY, KeyCloser>;

// The caller's flag numbers and the ykpers flags they stand for, with what the programming's write of each
// does. The configuration starts with every flag off; the five switched on make a static password in
// scan-code mode: the stored key codes are typed as they are, then Enter.
struct FlagMapping
{
    int number;
    int (*set)(YKP_CONFIG *, bool);
};
constexpr FlagMapping FlagMap[] = {
    {5, ykp_set_tktflag_APPEND_CR},           // on: Enter after the secret, the login window signs in on it
    {6, ykp_set_tktflag_PROTECT_CFG2},        // off: slot 2 stays writable
    {10, ykp_set_cfgflag_PACING_10MS},        // off: no pause between key strokes
    {11, ykp_set_cfgflag_PACING_20MS},        // off: (the longer pause neither)
    {12, ykp_set_cfgflag_SHORT_TICKET},       // on, with STATIC_TICKET off: the key codes are typed as stored
    {13, ykp_set_cfgflag_STATIC_TICKET},      // off: on, it would type a modhex ticket instead
    {14, ykp_set_cfgflag_STRONG_PW1},         // off: no letters upper-cased
    {15, ykp_set_cfgflag_STRONG_PW2},         // off: no letters turned into digits
    {28, ykp_set_extflag_USE_NUMERIC_KEYPAD}, // off: digits from the main row, as their codes say
    {29, ykp_set_extflag_DORMANT},            // off: the configuration works at once
    {30, ykp_set_extflag_SERIAL_API_VISIBLE}, // on: the serial stays readable, the poll and the watchdog compare it
    {32, ykp_set_extflag_ALLOW_UPDATE},       // on: flags and access code can be updated later
    {33, ykp_set_extflag_FAST_TRIG},          // on: a short touch types at once while slot 2 is empty
};

const FlagMapping *mappingOf(int number)
{
    for (const FlagMapping &m : FlagMap) {
        if (m.number == number)
            return &m;
    }
    return nullptr;
}

// YK_STATUS is the status_st of ykdef.h; ykpers keeps the type opaque but the layout is public.
status_st &fields(YK_STATUS *status)
{
    return *reinterpret_cast<status_st *>(status);
}

ConfigPtr buildConfiguration(const YubiKeyWrites &w, YK_STATUS *status)
{
    ConfigPtr cfg(ykp_alloc());
    if (!cfg)
        return nullptr;
    ykp_configure_version(cfg.get(), status);
    if (!ykp_configure_command(cfg.get(), SLOT_CONFIG))
        return nullptr;

    // The secret's key codes one after the other across fixed, uid and key; the rest stays zero (no key).
    const std::optional<QByteArray> first = YubiKeyClient::codeBytes(w.staticId);
    const std::optional<QByteArray> second = YubiKeyClient::codeBytes(w.key);
    if (!first || !second || first->size() > FIXED_SIZE || second->size() > KEY_SIZE)
        return nullptr;
    unsigned char codes[FIXED_SIZE + UID_SIZE + KEY_SIZE] = {};
    std::memcpy(codes, first->constData(), size_t(first->size()));
    std::memcpy(codes + first->size(), second->constData(), size_t(second->size()));
    if (!ykp_set_fixed(cfg.get(), codes, FIXED_SIZE) || !ykp_set_uid(cfg.get(), codes + FIXED_SIZE, UID_SIZE))
        return nullptr;
    ykp_AES_key_from_raw(cfg.get(), reinterpret_cast<const char *>(codes + FIXED_SIZE + UID_SIZE));

    for (const auto &[number, value] : w.flags) {
        const FlagMapping *m = mappingOf(number);
        // Switching off what this key does not have, or what we do not know, asks for nothing.
        if (!m || !m->set(cfg.get(), value)) {
            if (value)
                return nullptr;
        }
    }

    if (w.newAccessCode) {
        std::optional<std::array<std::uint8_t, 6>> code = YubiKeyClient::accessCodeBytes(*w.newAccessCode);
        if (!code || !ykp_set_access_code(cfg.get(), code->data(), code->size()))
            return nullptr;
    }
    return cfg;
}

} // namespace

YkpersYubiKey::YkpersYubiKey()
{
    if (s_usbUsers++ == 0)
        s_usbReady = yk_init() != 0;
    m_usb = s_usbReady;
}

YkpersYubiKey::~YkpersYubiKey()
{
    if (--s_usbUsers == 0 && s_usbReady) {
        yk_release();
        s_usbReady = false;
    }
}

namespace {

QString noAccess()
{
    return QCoreApplication::translate("YkpersYubiKey", "无法访问YubiKey，请检查本程序是否有权限使用该USB设备！");
}

KeyPtr openKey(bool usb, QString &error)
{
    error.clear();
    if (!usb) {
        error = QCoreApplication::translate("YkpersYubiKey", "无法使用USB设备，YubiKey功能不可用！");
        return nullptr;
    }
    KeyPtr key(yk_open_first_key());
    if (!key && yk_errno != YK_ENOKEY)
        error = noAccess();
    return key;
}

StatusPtr readStatus(YK_KEY *key, QString &error)
{
    StatusPtr status(ykds_alloc());
    if (!status || !yk_get_status(key, status.get())) {
        error = noAccess();
        return nullptr;
    }
    return status;
}

QString serialOf(YK_KEY *key)
{
    unsigned int serial = 0;
    if (!yk_get_serial(key, 0, 0, &serial))
        return QString();
    return QString::number(serial);
}

bool holdsConfiguration(YK_STATUS *status)
{
    const status_st &s = fields(status);
    // The slot bits exist from firmware 2.1 on; before, a programming sequence of 0 means no configuration.
    if (s.versionMajor > 2 || (s.versionMajor == 2 && s.versionMinor >= 1))
        return ykds_touch_level(status) & CONFIG1_VALID;
    return ykds_pgm_seq(status) != 0;
}

} // namespace

int YkpersYubiKey::ykIsInserted()
{
    const KeyPtr key = openKey(m_usb, m_error);
    return key && readStatus(key.get(), m_error) ? 1 : 0;
}

QString YkpersYubiKey::ykSerialNumber()
{
    const KeyPtr key = openKey(m_usb, m_error);
    return key ? serialOf(key.get()) : QString();
}

int YkpersYubiKey::ykIsConfigured()
{
    const KeyPtr key = openKey(m_usb, m_error);
    const StatusPtr status = key ? readStatus(key.get(), m_error) : nullptr;
    return status && holdsConfiguration(status.get()) ? 1 : 0;
}

YubiKeyReadings YkpersYubiKey::readAll()
{
    YubiKeyReadings readings;
    const KeyPtr key = openKey(m_usb, m_error);
    if (!key)
        return readings;
    // The serial does not depend on the status, as with the reads one by one.
    readings.serial = serialOf(key.get());
    if (const StatusPtr status = readStatus(key.get(), m_error)) {
        readings.inserted = 1;
        readings.configured = holdsConfiguration(status.get()) ? 1 : 0;
    }
    return readings;
}

bool YkpersYubiKey::ykProgram()
{
    const KeyPtr key = openKey(m_usb, m_error);
    if (!key)
        return false;
    const StatusPtr status = readStatus(key.get(), m_error);
    if (!status || !yk_check_firmware_version2(status.get()))
        return false;
    const ConfigPtr cfg = buildConfiguration(m_writes, status.get());
    if (!cfg)
        return false;
    std::array<std::uint8_t, 6> current{};
    unsigned char *unlock = nullptr;
    if (!m_writes.currentAccessCode.isEmpty()) {
        const std::optional<std::array<std::uint8_t, 6>> code = accessCodeBytes(m_writes.currentAccessCode);
        if (!code)
            return false;
        current = *code;
        unlock = current.data();
    }
    // ykcore compares the programming sequence afterwards, so a wrong access code is a failure here too.
    return yk_write_command(key.get(), ykp_core_config(cfg.get()), std::uint8_t(ykp_command(cfg.get())), unlock) != 0;
}

std::optional<QString> YkpersYubiKey::exportConfiguration(const YubiKeyWrites &writes, Firmware firmware)
{
    StatusPtr status(ykds_alloc());
    if (!status)
        return std::nullopt;
    status_st &s = fields(status.get());
    std::memset(&s, 0, sizeof s);
    s.versionMajor = static_cast<unsigned char>(firmware.major);
    s.versionMinor = static_cast<unsigned char>(firmware.minor);
    s.versionBuild = static_cast<unsigned char>(firmware.build);
    const ConfigPtr cfg = buildConfiguration(writes, status.get());
    if (!cfg)
        return std::nullopt;
    char text[1024] = {};
    if (ykp_export_config(cfg.get(), text, sizeof text, YKP_FORMAT_LEGACY) <= 0)
        return std::nullopt;
    return QString::fromLatin1(text);
}

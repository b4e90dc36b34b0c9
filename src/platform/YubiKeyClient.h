#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// Everything a caller writes before ykProgram: one static-password configuration and how to unlock the key.
struct YubiKeyWrites
{
    bool notifications = false;
    QString staticId;                     // key codes as hex digits, the first part of the secret
    QString key;                          // key codes as hex digits, the rest of the secret
    QString currentAccessCode;            // unlocks a protected key; empty for none
    std::optional<QString> newAccessCode; // the code the key keeps; not written: the key keeps none
    QList<std::pair<int, bool>> flags;    // ykFlagProperty writes in the order made (a later write wins)
};

// What one look at the key shows, in the forms of ykIsInserted, ykSerialNumber and ykIsConfigured.
struct YubiKeyReadings
{
    int inserted = 0;   // 1 when a key is plugged in, else 0
    QString serial;     // decimal digits; empty when no key shows one
    int configured = 0; // 1 when the key holds a configuration, else 0
};

// All contact with a YubiKey. Reads never fail: a key that is missing or cannot be reached reads as not
// inserted, and a configuration that cannot be written makes ykProgram report failure. One instance serves
// the whole run; ykClear makes it as good as a fresh one.
class YubiKeyClient
{
public:
    virtual ~YubiKeyClient() = default;

    // Forgets everything written so far.
    virtual void ykClear() = 0;
    virtual void ykEnableNotifications(bool on) = 0;

    virtual int ykIsInserted() = 0;       // 1 when a key is plugged in, else 0
    virtual QString ykSerialNumber() = 0; // decimal digits; empty when no key shows one
    virtual int ykIsConfigured() = 0;     // 1 when the key holds a configuration, else 0

    // The three readings above from a single opening of the key. A real key cannot type while it is open, so
    // whatever polls it opens it once per look rather than once per reading.
    virtual YubiKeyReadings readAll() = 0;

    virtual void ykStaticID(const QString &hex) = 0; // at most 32 hex digits
    virtual void ykKey(const QString &hex) = 0;      // at most 32 hex digits
    virtual void ykCurPWD(const QString &code) = 0;  // 0-12 characters
    virtual void ykNewPWD(const QString &code) = 0;  // 1-12 characters
    virtual void ykFlagProperty(int flag, bool value) = 0;

    // Writes the configuration to the key. True when the key took it.
    virtual bool ykProgram() = 0;

    // Why the key could not be reached at the last read, as a sentence for the user; empty when the read went
    // fine or simply found no key.
    virtual QString lastError() const = 0;

    // The numeric reading of a text, as the platform's string-to-number conversion gives it: the leading
    // digits (after leading blanks) without leading zeros, "0" when there are none. Serial numbers of any
    // length compare as numbers this way.
    static QString numericReading(QStringView text);

    // An access code of 1-12 hex digits as the key's 6 bytes, padded on the left with zeros (so "1" is
    // 000000000001). No value for anything else.
    static std::optional<std::array<std::uint8_t, 6>> accessCodeBytes(QStringView code);

    // Key codes written as hex digits back to bytes; no value when the text is not whole hex bytes.
    static std::optional<QByteArray> codeBytes(QStringView hex);
};

// Holds the writes the same way for every implementation.
class YubiKeyClientBase : public YubiKeyClient
{
public:
    void ykClear() override { m_writes = {}; }
    void ykEnableNotifications(bool on) override { m_writes.notifications = on; }
    void ykStaticID(const QString &hex) override { m_writes.staticId = hex; }
    void ykKey(const QString &hex) override { m_writes.key = hex; }
    void ykCurPWD(const QString &code) override { m_writes.currentAccessCode = code; }
    void ykNewPWD(const QString &code) override { m_writes.newAccessCode = code; }
    void ykFlagProperty(int flag, bool value) override { m_writes.flags.append({flag, value}); }

    const YubiKeyWrites &writes() const { return m_writes; }

protected:
    YubiKeyWrites m_writes;
};

// The real key; in a build with the simulated key (tests, try-outs), that one when the environment names its state
// file (SimulatedYubiKey::Variable).
std::unique_ptr<YubiKeyClient> createYubiKeyClient();

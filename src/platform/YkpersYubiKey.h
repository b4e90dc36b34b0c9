#pragma once

#include "platform/YubiKeyClient.h"

// The YubiKey over libykpers-1 (USB). The secret goes into configuration slot 1, the one a short touch
// types. Every failure on the way (no USB, no permission, the key pulled half-way) reads as "not inserted"
// or makes ykProgram report failure.
class YkpersYubiKey : public YubiKeyClientBase
{
public:
    YkpersYubiKey();
    ~YkpersYubiKey() override;
    YkpersYubiKey(const YkpersYubiKey &) = delete;
    YkpersYubiKey &operator=(const YkpersYubiKey &) = delete;

    int ykIsInserted() override;
    QString ykSerialNumber() override;
    int ykIsConfigured() override;
    YubiKeyReadings readAll() override;
    bool ykProgram() override;
    QString lastError() const override { return m_error; }

    struct Firmware
    {
        int major = 0, minor = 0, build = 0;
    };
    // The configuration ykProgram would write for these writes to a key with this firmware, in ykpers' text
    // export (fixed, uid, key, acc_code and the three flag sets). No value when the writes make no
    // configuration this key can take.
    static std::optional<QString> exportConfiguration(const YubiKeyWrites &writes, Firmware firmware);

private:
    bool m_usb = false;
    QString m_error;
};

#pragma once

#include "platform/YubiKeyClient.h"

#include <QMap>

// A YubiKey that lives in a small text file, for trying every YubiKey path without one. The file has one
// "name=value" per line ("#" starts a comment) and is read again at every call, so editing it plugs, pulls
// or swaps the key while the program runs:
//   inserted=1          1 while the key is plugged in
//   serial=4711001      the serial number
//   configured=0        1 once it holds a configuration
//   accesscode=         the access code that protects it (hex digits), empty for none
// Programming replaces the file (owner-only) with configured=1, the new access code and the configuration
// written: staticid=, key= (key codes as hex), flags= (number:0/1 in the order written) and output=, the text
// the key types on a touch (then Enter).
class SimulatedYubiKey : public YubiKeyClientBase
{
public:
    // The environment variable that names the state file. Only a build with the simulated key reads it
    // (KESTROVA_SIMULATED_YUBIKEY in CMake); a package has neither.
    static constexpr const char *Variable = "KESTROVA_SIMULATED_YUBIKEY";

    explicit SimulatedYubiKey(const QString &stateFile);

    int ykIsInserted() override;
    QString ykSerialNumber() override;
    int ykIsConfigured() override;
    YubiKeyReadings readAll() override;
    bool ykProgram() override;
    QString lastError() const override { return m_error; }

    // How often the key was opened (every read and every programming is one): a real key gives up its
    // keyboard while it is open, so tests count how often that happens.
    int opens() const { return m_opens; }

    // What a US keyboard makes of key codes written as hex digits (Shift in the top bit); codes without a
    // character are skipped.
    static QString typedText(QStringView hex);

private:
    using State = QMap<QString, QString>;
    // No value when the file cannot be read (the key reads as not inserted).
    std::optional<State> read();
    bool write(const State &state);

    QString m_path;
    QString m_error;
    int m_opens = 0;
};

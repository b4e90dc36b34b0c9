#pragma once

#include <QString>

#include <chrono>

// The [lock] group of the settings file: what the program does about secrets left behind when nobody watches.
namespace LockSettings {

inline constexpr std::chrono::seconds DefaultClipboardDelay{20};

// clipboard= in seconds: how long a secret the program copied stays on the clipboard; 0 means until the program
// ends. A missing file, a missing key or a value that is not a whole number from 0 up gives the default.
std::chrono::seconds clipboardDelay(const QString &settingsFile);

// The same, from the settings file beside the trust token.
std::chrono::seconds clipboardDelayFromEnvironment();

inline constexpr std::chrono::minutes DefaultIdleTime{10};

// When the window program locks the vault by itself.
struct Triggers
{
    std::chrono::minutes idle = DefaultIdleTime; // idle= minutes without keyboard or mouse input; 0 never
    bool screen = true;                          // screen= the desktop's screen locks (true/false, 1/0, yes/no)
    bool sleep = true;                           // sleep= before the machine sleeps
};

// A missing file or key, or a value that does not read, gives the default of that key alone.
Triggers triggers(const QString &settingsFile);
Triggers triggersFromEnvironment();

} // namespace LockSettings

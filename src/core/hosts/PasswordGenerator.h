#pragma once

#include <QString>

#include <functional>
#include <optional>

class Dialogs;

// The editor's random passwords: drawn from the operating system's cryptographic source, every character of the
// set equally likely.
namespace PasswordGenerator {

inline const QString BaseSet = QStringLiteral("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString ExtendedSet = BaseSet + QStringLiteral("~!@#$%^&*()_+-=,.;<>{}");

struct Request
{
    bool isNumber = false; // false: ask again
    int length = 0;        // the whole part of the number; valid from 1 to 128
    bool extended = false; // the option after the first comma is exactly "H"
    bool inRange() const { return length >= 1 && length <= 128; }
};

// "32", "32,H", "16,6": the length text is the answer without its option, read as a number.
Request parse(const QString &answer);

QString generate(int length, bool extended);

// The prompt (again after an answer that is no number; a second Cancel leaves it), the range message, and the
// password. None when nothing is to be generated.
std::optional<QString> ask(Dialogs &dialogs);

// Places the password on the clipboard through `tryPlace` (true when it took), trying again for about a second
// while another program holds the clipboard; then the confirmation or the clipboard message.
void placeOnClipboard(Dialogs &dialogs, const std::function<bool()> &tryPlace, int attempts = 20, int waitMs = 50);

} // namespace PasswordGenerator

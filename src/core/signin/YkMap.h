#pragma once

#include <QString>

// Module ykmap: the static secret's characters as the key codes a YubiKey types (USB HID keyboard page).
namespace ykmap {

// Two lower-case hex digits per character, 0x80 added for the ones that need Shift; characters without a code
// (the blank, anything outside the table) are dropped.
QString ScanCodeHex(QStringView text);

} // namespace ykmap

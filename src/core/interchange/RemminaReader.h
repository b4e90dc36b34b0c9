#pragma once

#include "core/interchange/ImportSources.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Remmina's connection profiles: a folder of *.remmina key files, their stored passwords decrypted with the
// secret of remmina.pref.
namespace RemminaReader {

// Where Remmina keeps its profiles: $XDG_DATA_HOME/remmina, else the older ~/.remmina; the first that exists.
QString defaultPath();

// Every *.remmina file in `folder`, in name order; other files are not looked at. Throws ImportError naming the
// file and line for a profile that is not a key file or has no [remmina] group.
ImportSources::Source read(const QString &folder);

// A password as Remmina stores it: Base64 of 3DES-CBC under the 32-byte secret (key: its first 24 bytes, IV: the
// last 8) of the zero-padded text. No value when it is not one made with this secret.
std::optional<QString> decrypt(const QByteArray &secret, const QString &stored);

} // namespace RemminaReader

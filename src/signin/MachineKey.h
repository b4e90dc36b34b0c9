#pragma once

#include <QByteArray>
#include <QString>

// The key of the trust token: it ties the token to this machine.
namespace MachineKey {

// The last 8 hexadecimal digits of a machine id, upper case; empty when the id has fewer digits or is all
// zeros (an unusable id must not turn into a key everyone shares).
QString fromMachineId(const QByteArray &id);

// Windows: the serial of volume C:\ as 8 upper-case hexadecimal digits. Elsewhere: /etc/machine-id, else
// /var/lib/dbus/machine-id. Empty when nothing usable can be read.
QString read();

} // namespace MachineKey

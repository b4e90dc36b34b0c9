#pragma once

#include <QByteArray>
#include <QString>

// Where the key of the trust token comes from: it ties the token to this machine.
class MachineKeySource
{
public:
    virtual ~MachineKeySource() = default;
    // The key; empty when nothing usable can be read.
    virtual QString read() = 0;
};

// This machine's key. Windows: the serial of volume C:\ as 8 upper-case hexadecimal digits. Elsewhere:
// /etc/machine-id, else /var/lib/dbus/machine-id, through fromMachineId.
class SystemMachineKey : public MachineKeySource
{
public:
    QString read() override;

    // The last 8 hexadecimal digits of a machine id, upper case; empty when the id has fewer digits or is all
    // zeros (an unusable id must not turn into a key everyone shares).
    static QString fromMachineId(const QByteArray &id);

    // The whole machine id, its 128 bits as 16 bytes; empty when it cannot be read or is not a usable id.
    static QByteArray machineId();
    static QByteArray machineIdBytes(const QByteArray &id);
};

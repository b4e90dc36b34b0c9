#pragma once

#include "platform/MachineKeySource.h"

// A machine key that is whatever the test says, so trust tokens can be made on a machine without an id of its
// own; empty stands for such a machine.
class FixedMachineKey : public MachineKeySource
{
public:
    explicit FixedMachineKey(const QString &machineKey) : key(machineKey) {}
    QString read() override { return key; }

    QString key;
};

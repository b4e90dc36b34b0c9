#pragma once

#include <QString>
#include <QStringList>

// Every outside tool starts through this: a program and its argument vector, each value one argument, never
// through a shell.
class ToolLauncher
{
public:
    virtual ~ToolLauncher() = default;
    // False when the program could not be started.
    virtual bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) = 0;
};

class ProcessToolLauncher : public ToolLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) override;
};

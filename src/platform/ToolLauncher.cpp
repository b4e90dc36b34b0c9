#include "platform/ToolLauncher.h"

#include <QProcess>

bool ProcessToolLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    // The tool outlives us in a session of its own, and holds on to nothing of ours: a command piped into a reader
    // ends when it is done, not when the tool is closed.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

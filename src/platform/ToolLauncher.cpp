#include "platform/ToolLauncher.h"

#include <QProcess>

bool ProcessToolLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    // Detached: the tool outlives us and nothing of it is waited for.
    return QProcess::startDetached(program, arguments, workingDirectory);
}

/*
 * Derives a tool's possible local names from its Windows file name, and reads the home folder from
 * the environment.
 */
#include "platform/ToolNames.h"

namespace ToolNames {

QString nativeName(const QString &fileName)
{
#ifdef Q_OS_WIN
    return fileName;
#else
    // The match is case-sensitive: "putty.exe" becomes "putty", "PUTTY.EXE" stays.
    return fileName.endsWith(QLatin1String(".exe")) ? fileName.chopped(4) : fileName;
#endif
}

QStringList candidates(const QString &fileName)
{
    QStringList names{fileName};
    const QString native = nativeName(fileName);
    // Nothing stripped, as on Windows, means one entry, not a duplicate.
    if (native != fileName)
        names << native;
    return names;
}

QString homeFolder()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERPROFILE");
#else
    return qEnvironmentVariable("HOME");
#endif
}

} // namespace ToolNames

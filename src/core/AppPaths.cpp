/*
 * Chooses the program folder from the command line or the executable's own folder, and accepts it
 * only if it exists.
 */
#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace AppPaths {

std::optional<QString> appDir(const QStringList &arguments, const QString &executableDir, QString *error)
{
    QString dir = executableDir;
    // Index 0 is the program itself. When the option is repeated, the last one wins.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--app-dir")) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("--app-dir 需要一个目录。");
                return std::nullopt;
            }
            dir = arguments[++i];
        } else if (a.startsWith(QLatin1String("--app-dir="))) {
            dir = a.mid(10);
        }
    }
    const QFileInfo info(dir);
    if (dir.isEmpty() || !info.isDir()) {
        *error = QStringLiteral("程序目录不存在：%1").arg(QDir::toNativeSeparators(dir));
        return std::nullopt;
    }
    QString path = info.absoluteFilePath();
    // Callers append file names directly, so "/opt/x" becomes "/opt/x/" while "/" stays as it is.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace AppPaths

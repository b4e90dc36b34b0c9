/*
 * Decides which folder a run keeps its vault in, and creates that folder when it is the user's
 * data folder. appDir() chains the two steps: choose() only looks at the arguments, the
 * environment and the disk, and prepare() creates what is missing. Both write the error text on
 * failure alone and do so unchecked, so the pointer must not be null.
 */
#include "core/session/AppPaths.h"

#include "core/vault/VaultDatabase.h"
#include "platform/FileUtil.h"
#include "platform/Portable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

namespace {

// QDir::cleanPath drops a trailing slash, so callers clean first and add the slash last;
// Session::setAppDir appends the file name directly to the result.
QString withSeparator(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString dataFolder()
{
    // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return {};
        base = home + QStringLiteral("/.local/share");
    }
    return withSeparator(QDir::cleanPath(base + QStringLiteral("/kestrova")));
}

std::optional<Choice> choose(const QStringList &arguments, const QString &executableDir, QString *error)
{
    std::optional<QString> option;
    // Index 0 is the program itself. The loop does not stop at a match, so the last of several
    // --app-dir options wins.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--app-dir")) {
            if (i + 1 >= arguments.size()) {
                *error = QCoreApplication::translate("AppPaths", "--app-dir 需要一个目录。");
                return std::nullopt;
            }
            // Stepping past the value keeps it from being read as an option in its own right.
            option = arguments[++i];
        } else if (a.startsWith(QLatin1String("--app-dir="))) {
            // The prefix is 10 characters long. With nothing after it the option is set but empty,
            // which is refused below instead of falling back to another folder.
            option = a.mid(10);
        }
    }
    if (option) {
        const QFileInfo info(*option);
        if (option->isEmpty() || !info.isDir()) {
            *error =
                QCoreApplication::translate("AppPaths", "程序目录不存在：%1").arg(QDir::toNativeSeparators(*option));
            return std::nullopt;
        }
        return Choice{withSeparator(QDir::cleanPath(info.absoluteFilePath())), Reason::Option};
    }
    // A vault beside the executable is a portable copy: it stays where it is.
    if (!Platform::AlwaysPortable &&
        !QFileInfo::exists(QDir(executableDir).filePath(QLatin1String(VaultDatabase::FileName)))) {
        const QString data = dataFolder();
        if (data.isEmpty()) {
            *error = QCoreApplication::translate(
                "AppPaths", "找不到用户数据目录：请设置 HOME 或 XDG_DATA_HOME，或用 --app-dir 指定目录。");
            return std::nullopt;
        }
        return Choice{data, Reason::DataFolder};
    }
    return Choice{withSeparator(QDir::cleanPath(QFileInfo(executableDir).absoluteFilePath())), Reason::Portable};
}

bool prepare(const Choice &choice, QString *error)
{
    if (choice.reason != Reason::DataFolder || FileUtil::makeOwnerOnlyFolders(choice.dir))
        return true;
    *error = QCoreApplication::translate("AppPaths", "无法创建数据目录：%1").arg(QDir::toNativeSeparators(choice.dir));
    return false;
}

std::optional<QString> appDir(const QStringList &arguments, const QString &executableDir, QString *error)
{
    const std::optional<Choice> choice = choose(arguments, executableDir, error);
    if (!choice || !prepare(*choice, error))
        return std::nullopt;
    return choice->dir;
}

} // namespace AppPaths

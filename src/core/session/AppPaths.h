#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the vault and the outside tools live (AppDir). One rule for the window program and the command line:
// "--app-dir DIR" / "--app-dir=DIR" wins; else the executable's folder when the vault is already there (portable
// use; on Windows always); else the user's data folder.
namespace AppPaths {

enum class Reason {
    Option,     // --app-dir DIR
    Portable,   // the executable's folder
    DataFolder, // the user's data folder
};

struct Choice
{
    QString dir; // with a trailing separator
    Reason reason;
};

// $XDG_DATA_HOME/kestrova/, or ~/.local/share/kestrova/ when XDG_DATA_HOME is unset or not an absolute path;
// empty when HOME is not known either.
QString dataFolder();

// Decides AppDir and creates nothing. No value (and error set) for a missing or bad DIR, or no data folder.
std::optional<Choice> choose(const QStringList &arguments, const QString &executableDir, QString *error);

// The data folder, made owner-only when it is missing (its missing parents too); other choices exist already.
bool prepare(const Choice &choice, QString *error);

// choose() and prepare(): the folder a program starts with.
std::optional<QString> appDir(const QStringList &arguments, const QString &executableDir, QString *error);

} // namespace AppPaths

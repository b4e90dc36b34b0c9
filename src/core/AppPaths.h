#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace AppPaths {

// The folder that holds the vault and the outside tools, with a trailing separator: the executable's folder,
// or DIR from "--app-dir DIR" / "--app-dir=DIR". No value (and error set) for a missing or bad DIR.
std::optional<QString> appDir(const QStringList &arguments, const QString &executableDir, QString *error);

} // namespace AppPaths

#pragma once

#include "core/interchange/ImportSources.h"

#include <QString>

// A password manager's CSV export (Group,Title,Username,Password,URL,Notes,...); the URL says where and how.
namespace KeePassXcCsvReader {

// The hosts of the file at `path`. Throws ImportError naming the file and line.
ImportSources::Source read(const QString &path);

} // namespace KeePassXcCsvReader

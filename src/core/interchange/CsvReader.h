#pragma once

#include "core/interchange/ImportSources.h"

#include <QString>

// Our own CSV export (export --format csv): its columns by name, the list's state too when the file has it.
namespace CsvReader {

// The hosts of the file at `path`. Throws ImportError naming the file and line.
ImportSources::Source read(const QString &path);

} // namespace CsvReader

#pragma once

#include "core/interchange/ImportSources.h"

#include <QString>

// PuTTY's saved sessions on Linux: a folder with one file of key=value lines per session, named after it.
namespace PuttySessionsReader {

// ~/.putty/sessions.
QString defaultPath();

// Every session in the folder `path`. Throws ImportError naming the file and line.
ImportSources::Source read(const QString &path);

} // namespace PuttySessionsReader

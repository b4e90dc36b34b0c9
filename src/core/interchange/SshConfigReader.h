#pragma once

#include "core/interchange/ImportSources.h"

#include <QString>

// An OpenSSH client configuration: every host a Host line names, resolved as `ssh -G` resolves it.
namespace SshConfigReader {

// ~/.ssh/config.
QString defaultPath();

// The hosts of the file at `path`. Throws ImportError naming the file and line.
ImportSources::Source read(const QString &path);

} // namespace SshConfigReader

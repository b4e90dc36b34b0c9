#pragma once

#include "cli/Cli.h"

namespace Cli {

class CommandContext;

// One function per command; each says what happened by its exit code, its messages already on standard error.
namespace Commands {

// ReadCommands.cpp
ExitCode list(CommandContext &c);
ExitCode show(CommandContext &c);
// ConnectCommand.cpp
ExitCode connect(CommandContext &c);
// WriteCommands.cpp
ExitCode add(CommandContext &c);
ExitCode edit(CommandContext &c);
ExitCode remove(CommandContext &c);
ExitCode recycle(CommandContext &c);
ExitCode star(CommandContext &c);
// PasswdCommand.cpp
ExitCode passwd(CommandContext &c);
// TransferCommands.cpp
ExitCode exportVault(CommandContext &c);
ExitCode importVault(CommandContext &c);

} // namespace Commands

} // namespace Cli

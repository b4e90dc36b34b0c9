#pragma once

#include "cli/Cli.h"

namespace Cli {

class CommandContext;

// One function per command; each says what happened by its exit code, its messages already on standard error.
namespace Commands {

// ReadCommands.cpp
ExitCode list(CommandContext &context);
ExitCode show(CommandContext &context);
ExitCode where(CommandContext &context);
// ConnectCommand.cpp
ExitCode connect(CommandContext &context);
ExitCode ssh(CommandContext &context);
// WriteCommands.cpp
ExitCode add(CommandContext &context);
ExitCode edit(CommandContext &context);
ExitCode remove(CommandContext &context);
ExitCode recycle(CommandContext &context);
ExitCode star(CommandContext &context);
// PasswdCommand.cpp
ExitCode passwd(CommandContext &context);
// TransferCommands.cpp
ExitCode exportVault(CommandContext &context);
ExitCode importVault(CommandContext &context);
// ImportCommand.cpp: import --from, the hosts of other tools
ExitCode importFrom(CommandContext &context);

} // namespace Commands

} // namespace Cli

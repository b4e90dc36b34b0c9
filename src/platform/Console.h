#pragma once

#include <QString>

#include <optional>

// The process's controlling terminal (/dev/tty; the console on Windows), apart from standard input and output,
// either of which may be redirected. A process started by cron or by an SSH command without a terminal has none.
namespace Console {

// Shows the prompt on the terminal and reads one line there, without its line end; with echo off nothing typed
// is shown. No value when there is no terminal or its input has ended.
std::optional<QString> readLine(const QString &prompt, bool echo);

// Whether standard output goes to a terminal (rather than a file or a pipe).
bool standardOutputIsTerminal();

} // namespace Console

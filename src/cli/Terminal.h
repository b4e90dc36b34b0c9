#pragma once

#include <QString>

#include <optional>

// The user's terminal, apart from standard input and output (either may be redirected): where a password is typed
// without echo and a question is answered.
class Terminal
{
public:
    virtual ~Terminal() = default;
    // Shows the prompt and reads one line, without its line end; with echo off nothing typed is shown. No value
    // when there is no terminal or its input has ended.
    virtual std::optional<QString> readLine(const QString &prompt, bool echo) = 0;
};

// The controlling terminal (Console). A process started by cron or by an SSH command without a terminal has none.
class TtyTerminal : public Terminal
{
public:
    std::optional<QString> readLine(const QString &prompt, bool echo) override;
};

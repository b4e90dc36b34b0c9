/*
 * Hands each terminal read straight to Console, prompt and echo unchanged.
 */
#include "cli/Terminal.h"

#include "platform/Console.h"

std::optional<QString> TtyTerminal::readLine(const QString &prompt, bool echo)
{
    return Console::readLine(prompt, echo);
}

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Hands a password to one tool through a named pipe in the user's runtime folder: the pipe is owner-only, the
// secret never touches a disk, it is written once to the first reader and the pipe is removed right after, or
// after timeoutMs when nobody reads it. Needs a running event loop.
namespace SecretFifo {

// The user's runtime folder: $XDG_RUNTIME_DIR when it is ours and owner-only, else privateFolderUnder("/tmp").
// Empty when neither can be had.
QString runtimeFolder();
// The same folder in every run of this user: $XDG_RUNTIME_DIR or /tmp/kestrova-UID, each only when it is ours and
// owner-only; empty when another user holds the name (runtimeFolder then makes a fresh one for the run).
QString stableRuntimeFolder();
// base/kestrova-UID when it is ours, a real folder and owner-only; else (another user made it first, say) a fresh
// base/kestrova-UID-XXXXXX. Empty when neither can be had.
QString privateFolderUnder(const QString &base);

// The pipe's path, or empty when it cannot be made. `done` runs once the secret is gone (read or timed out).
QString offer(const QByteArray &secret, int timeoutMs, std::function<void(bool read)> done = {});

// Removes every pipe still waiting and forgets its secret: a program ending does this first.
void withdrawAll();

// The environment variable that carries the pipe's path to the askpass helper.
inline constexpr const char *AskpassVariable = "KESTROVA_ASKPASS_FIFO";
// The one "user@host" whose password question the helper answers from the pipe.
inline constexpr const char *AskpassTargetVariable = "KESTROVA_ASKPASS_FOR";

} // namespace SecretFifo

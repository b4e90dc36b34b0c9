#pragma once

#include "core/connect/ToolFinder.h"

#include <QString>
#include <QStringList>

#include <optional>

class Knocker;
class MachineKeySource;
class QIODevice;
class Terminal;
class ToolLauncher;
class TrustStore;

// kestrova-cli: the vault and the connections from a terminal, over the same core as the windows.
namespace Cli {

enum ExitCode : int {
    Done = 0,
    Usage = 1,    // a usage error, bad input, or a question answered no
    Locked = 2,   // wrong password, or no password to unlock the vault with
    NotFound = 3, // no entry of that name
    Failed = 4,   // the vault or an outside tool failed
};

// What a run reaches beyond the vault: main hands in the real ones, tests their doubles.
struct Environment
{
    Environment(QIODevice &input, QIODevice &output, QIODevice &errors, TrustStore &trustStore,
                MachineKeySource &machineKeySource, ToolLauncher &toolLauncher, Knocker &udpKnocker)
        : in(input), out(output), err(errors), trust(trustStore), machineKey(machineKeySource), launcher(toolLauncher),
          knocker(udpKnocker)
    {
    }

    QIODevice &in;                // standard input: the answers of --password-stdin
    QIODevice &out;               // standard output: what a command produces
    QIODevice &err;               // standard error: the program's messages
    bool outIsTerminal = false;   // export refuses to write to a terminal without --force
    Terminal *terminal = nullptr; // none: there is no terminal to type a password or an answer at
    TrustStore &trust;
    MachineKeySource &machineKey; // the key the trust token is encrypted under
    ToolLauncher &launcher;
    Knocker &knocker;
    QString executableDir;            // AppDir unless --app-dir says otherwise
    std::optional<quint16> knockPort; // the router's port when it is not the program's own
    // How long a Remote Desktop start in the background keeps the process alive: the dispatcher deletes the
    // launcher's files 2 s after the start.
    int rdpCleanUpWaitMs = 2500;
    // Where the tools are looked for besides AppDir; by default AppDir only.
    ToolFinder::Search toolSearch;
    // How long the trust store may take to answer (the keyring over D-Bus), at the unlock and at the end.
    int trustWaitMs = 10000;
};

// Runs one command line (arguments[0] is the program's name) to its end and returns the exit code.
int run(const QStringList &arguments, Environment &env);

QString usageText();

} // namespace Cli

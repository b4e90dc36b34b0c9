/*
 * Builds the streams, stores, launcher and knocker the commands work with, gathers them in one
 * Environment and returns the result of Cli::run as the exit code. They are locals of main, so
 * they outlive the run.
 */
#include "cli/Cli.h"
#include "cli/Terminal.h"
#include "core/connect/Knocker.h"
#include "core/session/Language.h"
#include "platform/Console.h"
#include "platform/KeyringTrustStore.h"
#include "platform/MachineKeySource.h"
#include "platform/RuntimeFolderWarning.h"
#include "platform/ToolLauncher.h"
#include "platform/TrustStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// kestrova-cli: no window and no display; it runs beside an open window program (the single-instance rule is
// the window's).
int main(int argc, char *argv[])
{
    // Comes before the application object, so it is in effect for everything Qt does from there
    // on.
    silenceRuntimeFolderWarning();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    Language::installTranslator(Language::fromEnvironment());

    QFile in;
    QFile out;
    QFile err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly);
    // Unbuffered, so prompts and errors appear at once.
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);

    TtyTerminal terminal;
    SettingsTrustStore trustFile;
    // Built on trustFile, which must therefore be declared first.
    KeyringTrustStore trust(trustFile);
    SystemMachineKey machineKey;
    ProcessToolLauncher launcher;
    UdpKnocker knocker;
    Cli::Environment env(in, out, err, trust, machineKey, launcher, knocker);
    env.outIsTerminal = Console::standardOutputIsTerminal();
    env.terminal = &terminal;
    env.executableDir = QCoreApplication::applicationDirPath();
    env.toolSearch = ToolFinder::Search::fromEnvironment();
    const int code = Cli::run(QCoreApplication::arguments(), env);
    // Output is buffered, so what is left is pushed out before returning.
    out.flush();
    return code;
}

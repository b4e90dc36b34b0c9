#pragma once

#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "support/FixedMachineKey.h"
#include "support/ScriptedDialogs.h"

#include <QString>

class TrustStore;

// One run of the program on an AppDir: its own session and dialogs and the sign-in flow between them. The trust
// store is the user's and outlives the run, so a test hands the same one to each run. The machine key is
// SignInHarness::machineKey() unless the run is given a source of its own (the real one, say).
struct SignInRun
{
    SignInRun(const QString &appDir, TrustStore &trust, MachineKeySource *machineKeySource = nullptr);

    // Starts up to the login window and signs in with the password, declining the upgrade offer a vault below
    // the highest level makes. Fails the test unless that ends signed in at `level`: check QTest::currentTestFailed().
    void startAndSignIn(const QString &password, SecurityLevel level);

    FixedMachineKey machineKey;
    Session session;
    ScriptedDialogs dialogs;
    SignInFlow flow;
};

namespace SignInHarness {

// The master password a new vault starts with.
QString initialPassword();

// The machine key of a run that is given none: every machine has it, whether it has an id of its own or not.
QString machineKey();

// A trust token as the trust button stores it: the master password encrypted under the machine key.
QString trustToken(const QString &password, const QString &machineKey);

} // namespace SignInHarness

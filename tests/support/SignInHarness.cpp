/*
 * Puts together one run of the sign-in flow and drives it from start-up to signed in, with a fixed
 * machine key and trust tokens made under it.
 */
#include "support/SignInHarness.h"

#include "BuildSettings.h"
#include "core/vault/FieldCipher.h"

#include <QTest>

SignInRun::SignInRun(const QString &appDir, TrustStore &trust, MachineKeySource *machineKeySource)
    : machineKey(SignInHarness::machineKey()),
      flow(session, dialogs, trust, machineKeySource ? *machineKeySource : machineKey)
{
    session.setAppDir(appDir);
}

void SignInRun::startAndSignIn(const QString &password, SecurityLevel level)
{
    QCOMPARE(flow.startUp(), SignInFlow::Outcome::Waiting);
    // The No must be queued before signIn(), because the upgrade offer comes up during that call
    // and a question without an answer fails the test.
    if (level != HighestLevel)
        dialogs.questionAnswers << false;
    QCOMPARE(flow.signIn(password), SignInFlow::Outcome::SignedIn);
    QCOMPARE(flow.level(), level);
}

namespace SignInHarness {

QString initialPassword()
{
    return QString::fromUtf16(BuildSettings::InitialPassword);
}

QString machineKey()
{
    return QStringLiteral("5EC0FFEE");
}

QString trustToken(const QString &password, const QString &machineKey)
{
    FieldCipher cipher;
    return cipher.EncryptString(password, machineKey);
}

} // namespace SignInHarness

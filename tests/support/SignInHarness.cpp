#include "support/SignInHarness.h"

#include "BuildSettings.h"
#include "vault/FieldCipher.h"

#include <QTest>

SignInRun::SignInRun(const QString &appDir, TrustStore &trust) : flow(session, dialogs, trust)
{
    session.setAppDir(appDir);
}

void SignInRun::startAndSignIn(const QString &password, SecurityLevel level)
{
    QCOMPARE(flow.startUp(), SignInFlow::Outcome::Waiting);
    if (level != SecurityLevel::Level3)
        dialogs.questionAnswers << false;
    QCOMPARE(flow.signIn(password), SignInFlow::Outcome::SignedIn);
    QCOMPARE(flow.level(), level);
}

namespace SignInHarness {

QString initialPassword()
{
    return QString::fromUtf16(BuildSettings::InitialPassword);
}

QString trustToken(const QString &password, const QString &machineKey)
{
    FieldCipher cipher;
    return cipher.EncryptString(password, machineKey);
}

} // namespace SignInHarness

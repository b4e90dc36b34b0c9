#include "BuildSettings.h"
#include "core/AppPaths.h"
#include "core/Session.h"
#include "support/TestVault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void appDir_data();
    void appDir();
    void firstStartCreatesVaultSecondLeavesIt();
    void unreadableVaultIsReportedAndKept();
};

void TestStartup::appDir_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // "EXE", "OTHER" or "" for an error
    QTest::newRow("no argument: the executable's folder") << QStringList{"kestrova"} << "EXE";
    QTest::newRow("--app-dir DIR") << QStringList{"kestrova", "--app-dir", "OTHER"} << "OTHER";
    QTest::newRow("--app-dir=DIR") << QStringList{"kestrova", "--app-dir=OTHER"} << "OTHER";
    QTest::newRow("other arguments are left alone")
        << QStringList{"kestrova", "-style", "x", "--app-dir", "OTHER"} << "OTHER";
    QTest::newRow("missing DIR") << QStringList{"kestrova", "--app-dir"} << "";
    QTest::newRow("DIR does not exist") << QStringList{"kestrova", "--app-dir", "OTHER/missing"} << "";
}

void TestStartup::appDir()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    TempAppDir exe, other;
    const QString otherDir = QDir(other.path()).absolutePath();
    arguments.replaceInStrings(QStringLiteral("OTHER"), otherDir);
    QString error;
    const auto dir = AppPaths::appDir(arguments, QDir(exe.path()).absolutePath(), &error);
    if (expected.isEmpty()) {
        QVERIFY(!dir);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(dir, qPrintable(error));
    QCOMPARE(*dir, (expected == QLatin1String("EXE") ? QDir(exe.path()).absolutePath() : otherDir) + u'/');
}

static QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TestStartup::firstStartCreatesVaultSecondLeavesIt()
{
    TempAppDir dir;
    {
        Session session;
        session.setAppDir(dir.path());
        QCOMPARE(session.DbPath, dir.path() + QStringLiteral("data.mdb"));
        session.openVault();
        QVERIFY(session.vault->TableExists(QStringLiteral("login")));
    }
    const QByteArray before = fileHash(dir.dbPath());
    QVERIFY(!before.isEmpty());
    {
        Session session;
        session.setAppDir(dir.path());
        session.openVault();
        const auto login = session.vault->readLogin();
        QVERIFY(login);
        QCOMPARE(login->miao, QStringLiteral(""));
        const QString initial = QString::fromUtf16(BuildSettings::InitialPassword);
        QCOMPARE(session.keys.SignIn(initial, login->passwd).level, std::optional(SecurityLevel::Level3));
    }
    QCOMPARE(fileHash(dir.dbPath()), before);
}

void TestStartup::unreadableVaultIsReportedAndKept()
{
    TempAppDir dir;
    {
        QFile f(dir.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = fileHash(dir.dbPath());
    Session session;
    session.setAppDir(dir.path());
    try {
        session.openVault();
        QFAIL("a damaged vault was opened");
    } catch (const VaultError &e) {
        QVERIFY(e.text().contains(QStringLiteral("data.mdb")));
        QVERIFY(!e.text().contains(session.DbPassword));
    }
    QCOMPARE(fileHash(dir.dbPath()), before);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

/*
 * Checks what makes an open vault lock without the user asking: the [lock] section of the settings
 * file, and D-Bus signals about the screen and about sleep. The settings and the session path are
 * checked as plain input and output. The signal test starts a private bus, puts a
 * ScreenLockWatcher on one connection and plays the desktop on a second one, then uses a marker
 * signal to know when the outcome is final. The last test runs the built program itself on such a
 * bus and follows its log from the sign-in to the lock.
 */
#include "core/session/LockSettings.h"
#include "platform/MachineKeySource.h"
#include "platform/ScreenLockWatcher.h"
#include "support/PrivateBus.h"
#include "support/SettingsFile.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Counts a marker signal the test sends after the one under test: signals from one sender arrive in order, so once
// the marker is in, the signal before it has been delivered or dropped.
class Marker : public QObject
{
    Q_OBJECT

public:
    // Starts at zero for each row, as the test makes a new object every time; one arrival is
    // expected.
    int seen = 0;

public slots:
    // Connected by name through SLOT(), so it has to stay a slot with this exact signature; a
    // mismatch shows up at run time and not when compiling.
    void arrived() { ++seen; }
};

} // namespace

// When the vault locks by itself: the [lock] settings, and the desktop's signals that the screen locks or the
// machine sleeps.
class TestLock : public QObject
{
    Q_OBJECT

private slots:
    void triggersFromTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("idle");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("sleep");
        // The defaults that the later rows fall back to: idle 10, screen on, sleep on.
        QTest::newRow("no file") << QByteArray() << 10 << true << true;
        QTest::newRow("no [lock]") << "[tools]\nssh=putty\n"_ba << 10 << true << true;
        // Two spellings of no are mixed here, false and 0; the row on spaces and case adds No and
        // YES.
        QTest::newRow("all three") << "[lock]\nidle=3\nscreen=false\nsleep=0\n"_ba << 3 << false << false;
        // Zero is a valid value of its own and must not be mistaken for a missing one, which would
        // give 10.
        QTest::newRow("never idle") << "[lock]\nidle=0\n"_ba << 0 << true << true;
        QTest::newRow("spaces and case") << "[lock]\nidle = 25 \nscreen = No\nsleep = YES\n"_ba << 25 << false << true;
        QTest::newRow("unreadable values keep their defaults")
            << "[lock]\nidle=soon\nscreen=maybe\nsleep=\n"_ba << 10 << true << true;
        // Out of range below. The result is the default of 10, not 0, so a mistyped value does not
        // switch the idle lock off.
        QTest::newRow("negative idle") << "[lock]\nidle=-5\n"_ba << 10 << true << true;
        // Out of range above. The value is replaced by the default and not cut down to the largest
        // one allowed.
        QTest::newRow("idle beyond a week") << "[lock]\nidle=99999999\n"_ba << 10 << true << true;
    }

    void triggersFromTheSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, idle);
        QFETCH(bool, screen);
        QFETCH(bool, sleep);
        const SettingsFile settings(content);
        QVERIFY(settings.isValid());
        const LockSettings::Triggers t = LockSettings::triggers(settings.path());
        QCOMPARE(t.idle.count(), idle);
        QCOMPARE(t.screen, screen);
        QCOMPARE(t.sleep, sleep);
    }

    void sessionPath_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QString() << QString();
        // A digit at the start of a D-Bus path element is written as an underscore and its
        // hexadecimal code: the character 2 is 0x32, hence _32.
        QTest::newRow("a number") << u"2"_s << u"/org/freedesktop/login1/session/_32"_s;
        // A digit that is not the first character stays as it is.
        QTest::newRow("letters first") << u"c1"_s << u"/org/freedesktop/login1/session/c1"_s;
        // A dash is not allowed in an object path wherever it stands. Its code is 0x2d, so a-b
        // becomes a, _2d, b.
        QTest::newRow("a dash") << u"a-b"_s << u"/org/freedesktop/login1/session/a_2db"_s;
    }

    void sessionPath()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QCOMPARE(ScreenLockWatcher::sessionPathOf(id), path);
    }

    void desktopSignals_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("locked");
        QTest::addColumn<int>("sleeping");
        const QString login1 = u"org.freedesktop.login1"_s;
        // The path for session id 7, whose character code is 0x37. It has to equal the path given
        // to the watcher in desktopSignals(), or the rows for this session would test a foreign
        // one.
        const QString ours = u"/org/freedesktop/login1/session/_37"_s;
        QTest::newRow("logind locks this session")
            << login1 << ours << u"org.freedesktop.login1.Session"_s << u"Lock"_s << QVariantList() << 1 << 0;
        // Same sender, interface and signal name as in the row before; the path alone tells the
        // sessions apart.
        QTest::newRow("logind locks another session")
            << login1 << u"/org/freedesktop/login1/session/_38"_s << u"org.freedesktop.login1.Session"_s << u"Lock"_s
            << QVariantList() << 0 << 0;
        QTest::newRow("logind unlocks this session")
            << login1 << ours << u"org.freedesktop.login1.Session"_s << u"Unlock"_s << QVariantList() << 0 << 0;
        // logind sends PrepareForSleep twice, with true before the machine sleeps and with false
        // after it wakes. The argument decides, not the arrival of the signal.
        QTest::newRow("before sleep") << login1 << u"/org/freedesktop/login1"_s << u"org.freedesktop.login1.Manager"_s
                                      << u"PrepareForSleep"_s << QVariantList{true} << 0 << 1;
        QTest::newRow("after sleep") << login1 << u"/org/freedesktop/login1"_s << u"org.freedesktop.login1.Manager"_s
                                     << u"PrepareForSleep"_s << QVariantList{false} << 0 << 0;
        QTest::newRow("screen saver on") << u"org.freedesktop.ScreenSaver"_s << u"/org/freedesktop/ScreenSaver"_s
                                         << u"org.freedesktop.ScreenSaver"_s << u"ActiveChanged"_s << QVariantList{true}
                                         << 1 << 0;
        QTest::newRow("screen saver on, KDE's path")
            << u"org.freedesktop.ScreenSaver"_s << u"/ScreenSaver"_s << u"org.freedesktop.ScreenSaver"_s
            << u"ActiveChanged"_s << QVariantList{true} << 1 << 0;
        QTest::newRow("screen saver off")
            << u"org.freedesktop.ScreenSaver"_s << u"/org/freedesktop/ScreenSaver"_s << u"org.freedesktop.ScreenSaver"_s
            << u"ActiveChanged"_s << QVariantList{false} << 0 << 0;
        QTest::newRow("GNOME's screen saver on")
            << u"org.gnome.ScreenSaver"_s << u"/org/gnome/ScreenSaver"_s << u"org.gnome.ScreenSaver"_s
            << u"ActiveChanged"_s << QVariantList{true} << 1 << 0;
        // Whoever does not own the name cannot lock for it.
        QTest::newRow("from a stranger") << QString() << ours << u"org.freedesktop.login1.Session"_s << u"Lock"_s
                                         << QVariantList() << 0 << 0;
    }

    // Sent on a private bus started by the test, standing for both the session and the system bus.
    void desktopSignals()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        QFETCH(int, locked);
        QFETCH(int, sleeping);
        const PrivateBus bus;
        if (!bus.isUp())
            QSKIP("dbus-daemon did not start (scripts/install-deps installs it)");
        // Two connections, so that the signals really travel over the bus and carry a sender other
        // than the watcher's own connection.
        QDBusConnection program = bus.connect(u"program"_s);
        QDBusConnection desktop = bus.connect(u"desktop"_s);
        QVERIFY(program.isConnected() && desktop.isConnected());
        // Qt keeps a named connection until it is disconnected by name, and the next row uses the
        // same two names. The guard is declared before the watcher and after the bus, so it runs
        // once the watcher is gone and while the bus is still up.
        const auto disconnect = qScopeGuard([] {
            QDBusConnection::disconnectFromBus(u"program"_s);
            QDBusConnection::disconnectFromBus(u"desktop"_s);
        });
        // The row with the empty service sends under the connection's unique name alone and thus
        // owns none of the names the other rows register.
        if (!service.isEmpty())
            QVERIFY(desktop.registerService(service));
        ScreenLockWatcher watcher(program, program, u"/org/freedesktop/login1/session/_37"_s);
        QSignalSpy screen(&watcher, &ScreenLockWatcher::screenLocked);
        QSignalSpy sleep(&watcher, &ScreenLockWatcher::aboutToSleep);
        Marker marker;
        // The empty service name accepts the marker from any sender, so it arrives in the
        // stranger's row too.
        QVERIFY(program.connect(QString(), u"/test"_s, u"test.Marker"_s, u"Arrived"_s, &marker, SLOT(arrived())));
        // A round trip first: the watcher's match rules are in place before anything is sent.
        QVERIFY(program.interface()->isServiceRegistered(u"org.freedesktop.DBus"_s));

        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        QVERIFY(desktop.send(signal));
        // Then the marker.
        QVERIFY(desktop.send(QDBusMessage::createSignal(u"/test"_s, u"test.Marker"_s, u"Arrived"_s)));
        // Runs the event loop until the marker is in. From here on a count of zero means that the
        // signal was ignored, not that it is still on its way.
        QTRY_COMPARE(marker.seen, 1);
        QCOMPARE(screen.size(), locked);
        QCOMPARE(sleep.size(), sleeping);
    }

    // The program as the build made it, trusted so that it signs in by itself, on a bus where the test then plays
    // the desktop's screen saver: it locks.
    void runningProgramLocksWithTheScreen()
    {
        // The token stored below is encrypted under this machine's key. Without a key the program
        // could not sign in by itself and the wait for the log line would run out.
        const QString machineKey = SystemMachineKey().read();
        if (machineKey.isEmpty())
            QSKIP("this machine has no usable machine id, so it cannot be trusted");
        const PrivateBus bus;
        if (!bus.isUp())
            QSKIP("dbus-daemon did not start (scripts/install-deps installs it)");
        TempAppDir dir;
        // A level-1 vault whose password is too short for an upgrade offer: nothing is asked between start and window.
        const QString password = u"Tr5st-1"_s;
        TestVault::make(dir.dbPath(), SecurityLevel::Level1, password, {});
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QVERIFY(QDir(config.path()).mkpath(u"quorvel"_s));
        {
            // The settings object lives in a block of its own because its destructor writes the
            // file, which has to be on disk before the program starts.
            QSettings settings(config.filePath(u"quorvel/kestrova.ini"_s), QSettings::IniFormat);
            settings.setValue(u"token"_s, SignInHarness::trustToken(password, machineKey));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        env.insert(u"XDG_CONFIG_HOME"_s, config.path());
        // The test follows the program through its log, so the info messages of this category have
        // to be switched on.
        env.insert(u"QT_LOGGING_RULES"_s, u"kestrova.vault.info=true"_s);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KESTROVA_PROGRAM_PATH), {u"--app-dir"_s, dir.path()});
        QVERIFY(program.waitForStarted(30000));
        // waitForReadyRead() watches the current read channel, and the log lines are read from
        // standard error.
        program.setReadChannel(QProcess::StandardError);
        // Whichever check fails, the program is ended before the process object and the temporary
        // directories go away.
        const auto ended = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(30000);
        });
        QByteArray said;
        // Collects log output until the line is in, the program has ended or 60 seconds have
        // passed. The text read so far is kept between calls, so a line that arrived together with
        // an earlier one is still found.
        const auto waitFor = [&](const QByteArray &line) {
            QElapsedTimer clock;
            clock.start();
            while (!said.contains(line) && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
                program.waitForReadyRead(200);
                said += program.readAllStandardError();
            }
            return said.contains(line);
        };
        QVERIFY2(waitFor("signed in at level 1"), said.constData());
        // Rules out a lock from some other cause before the signal is sent; otherwise the last
        // check could pass without it.
        QVERIFY2(!said.contains("locked"), said.constData());

        QDBusConnection desktop = bus.connect(u"desktop"_s);
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"desktop"_s); });
        // The signal has to come from the owner of this name, as the stranger's row of
        // desktopSignals() shows for logind.
        QVERIFY(desktop.registerService(u"org.freedesktop.ScreenSaver"_s));
        QDBusMessage on = QDBusMessage::createSignal(u"/org/freedesktop/ScreenSaver"_s,
                                                     u"org.freedesktop.ScreenSaver"_s, u"ActiveChanged"_s);
        on.setArguments({true});
        QVERIFY(desktop.send(on));
        QVERIFY2(waitFor("locked: the keys are wiped"), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestLock)
#include "tst_lock.moc"

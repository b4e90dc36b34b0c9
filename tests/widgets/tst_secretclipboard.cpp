/*
 * Checks how a secret is put on the clipboard and taken off again, using the application's real
 * clipboard but no real waiting. SecretClipboard gets its timer function from Timers, which stores
 * each callback; a test lets time pass by calling it. Because that function points back to its
 * Timers, the Timers object is declared first and so outlives the clipboard object. The last test
 * reads the delay from settings files and touches no timer.
 */
#include "core/session/LockSettings.h"
#include "gui/widgets/SecretClipboard.h"
#include "support/SettingsFile.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <chrono>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Secret = u"k3y 喵 pass"_s;

// The single-shots the clipboard asked for, fired when the test says time has passed.
struct Timers
{
    // Kept in the order of the copies and never removed, so a test can fire an outdated callback
    // on purpose.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> started;

    SecretClipboard::StartTimer starter()
    {
        // Captures this: the Timers object must stay in place for as long as the returned function
        // may be called.
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            started.emplace_back(delay, std::move(fire));
        };
    }
};

QString clipboardText()
{
    return QApplication::clipboard()->text();
}

} // namespace

class TestSecretClipboard : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row too, so a text left by the previous one cannot pass for a result.
    void init() { QApplication::clipboard()->setText(u"before"_s); }

    void clearsOnlyItsOwnText_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("userCopies"); // empty: the user copies nothing meanwhile
        QTest::addColumn<bool>("timePasses");
        QTest::addColumn<bool>("clearNow");
        QTest::addColumn<QString>("expected");

        QTest::newRow("time passes") << 20 << QString() << true << false << QString();
        QTest::newRow("user copied something else") << 20 << u"mine"_s << true << false << u"mine"_s;
        // The text decides, not who copied it: the same secret copied by hand is cleared as well.
        QTest::newRow("user copied the same text again") << 20 << Secret << true << false << QString();
        QTest::newRow("time not yet passed") << 20 << QString() << false << false << Secret;
        // With 0 no timer is started, so letting time pass has nothing to fire and the secret
        // stays.
        QTest::newRow("setting 0 keeps it") << 0 << QString() << true << false << Secret;
        QTest::newRow("clearNow") << 0 << QString() << false << true << QString();
        QTest::newRow("clearNow after the user copied") << 20 << u"mine"_s << false << true << u"mine"_s;
    }

    void clearsOnlyItsOwnText()
    {
        QFETCH(int, delay);
        QFETCH(QString, userCopies);
        QFETCH(bool, timePasses);
        QFETCH(bool, clearNow);
        QFETCH(QString, expected);

        Timers timers;
        SecretClipboard clipboard(std::chrono::seconds(delay), timers.starter());
        QVERIFY(clipboard.copy(Secret));
        QCOMPARE(clipboardText(), Secret);
        if (delay == 0) {
            QVERIFY(timers.started.empty());
        } else {
            QCOMPARE(timers.started.size(), size_t(1));
            // The delay is given in seconds and handed on in milliseconds: 20 becomes 20000.
            QCOMPARE(timers.started.front().first, std::chrono::milliseconds(std::chrono::seconds(delay)));
        }
        if (!userCopies.isEmpty())
            QApplication::clipboard()->setText(userCopies);
        if (timePasses)
            for (auto &[after, fire] : timers.started)
                fire();
        if (clearNow)
            clipboard.clearNow();
        QCOMPARE(clipboardText(), expected);
    }

    // Copying twice: the first copy's time must not cut the second one short.
    void latestCopyKeepsItsFullTime()
    {
        Timers timers;
        SecretClipboard clipboard(20s, timers.starter());
        clipboard.copy(u"first"_s);
        clipboard.copy(Secret);
        QCOMPARE(timers.started.size(), size_t(2));
        // A started timer cannot be cancelled through this interface, so the first one still fires
        // and must leave the newer secret alone.
        timers.started[0].second();
        QCOMPARE(clipboardText(), Secret);
        timers.started[1].second();
        QCOMPARE(clipboardText(), QString());
    }

    void marksTheTextForClipboardManagers()
    {
        Timers timers;
        SecretClipboard clipboard(20s, timers.starter());
        clipboard.copy(Secret);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), Secret);
        // Clipboard managers such as KDE's Klipper read this hint and keep the entry out of their
        // history.
        QCOMPARE(data->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
    }

    // The end of the program: the secret goes, what the user copied stays.
    void clearsAtTheEnd_data()
    {
        QTest::addColumn<QString>("userCopies");
        QTest::addColumn<QString>("expected");
        QTest::newRow("still ours") << QString() << QString();
        QTest::newRow("the user's") << u"mine"_s << u"mine"_s;
    }

    void clearsAtTheEnd()
    {
        QFETCH(QString, userCopies);
        QFETCH(QString, expected);
        {
            Timers timers;
            // A delay of 0 starts no timer, so only the destructor at the end of this block can
            // clear the text.
            SecretClipboard clipboard(0s, timers.starter());
            clipboard.copy(Secret);
            if (!userCopies.isEmpty())
                QApplication::clipboard()->setText(userCopies);
        }
        QCOMPARE(clipboardText(), expected);
    }

    // What the windows call goes through the run's instance while there is one, and is still marked without.
    void putUsesTheRunsInstance()
    {
        {
            Timers timers;
            SecretClipboard clipboard(20s, timers.starter());
            // put is static and is not given the object. The timer recorded below shows that it
            // found the living instance and used its delay.
            QVERIFY(SecretClipboard::put(Secret));
            QCOMPARE(timers.started.size(), size_t(1));
            timers.started.front().second();
            QCOMPARE(clipboardText(), QString());
        }
        // The instance is gone and nothing will clear this text by time, but the copy must still
        // work and carry the hint.
        QVERIFY(SecretClipboard::put(Secret));
        QCOMPARE(clipboardText(), Secret);
        QCOMPARE(QApplication::clipboard()->mimeData()->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
    }

    void delayFromTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("expected");
        QTest::newRow("no file") << QByteArray() << 20;
        QTest::newRow("no key") << QByteArray("[tools]\nssh=putty\n") << 20;
        QTest::newRow("seconds") << QByteArray("[lock]\nclipboard=45\n") << 45;
        QTest::newRow("spaces") << QByteArray("[lock]\nclipboard = 7 \n") << 7;
        // 0 is a valid setting and must not be taken for a missing one, which would give 20.
        QTest::newRow("never by time") << QByteArray("[lock]\nclipboard=0\n") << 0;
        // From here on each value is unusable and gives the default of 20; it is not rounded or
        // moved to the nearest bound, so 2.5 does not become 2.
        QTest::newRow("negative") << QByteArray("[lock]\nclipboard=-5\n") << 20;
        QTest::newRow("words") << QByteArray("[lock]\nclipboard=soon\n") << 20;
        QTest::newRow("fraction") << QByteArray("[lock]\nclipboard=2.5\n") << 20;
        QTest::newRow("empty") << QByteArray("[lock]\nclipboard=\n") << 20;
        // Far over the 86400 seconds of a day, and too large for 32 bits.
        QTest::newRow("beyond a day") << QByteArray("[lock]\nclipboard=99999999999\n") << 20;
    }

    void delayFromTheSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        const SettingsFile settings(content);
        QVERIFY(settings.isValid());
        QCOMPARE(LockSettings::clipboardDelay(settings.path()).count(), expected);
    }
};

// The clipboard belongs to the GUI application, so this test needs a full QApplication and a
// platform plugin.
QTEST_MAIN(TestSecretClipboard)
#include "tst_secretclipboard.moc"

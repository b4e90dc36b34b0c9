/*
 * Lets connection tests start tools and send knocks for real, yet read back what happened.
 * prepare() comes first: it fills the vault, signs in, writes shell scripts as the tools and binds
 * a loopback socket for the knocks. The scripts append to a log that calls() parses, while
 * datagrams() empties the socket. Starts and knocks pass through recording wrappers, and idle()
 * uses the knock count to tell when nothing is pending.
 */
#include "support/ConnectHarness.h"

#include "core/connect/JumpForward.h"
#include "platform/SecretFifo.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ConnectTest {

const QString MasterPassword = u"Adm1n#Kestrova"_s;
const QStringList AllTools = {u"winbox"_s, u"winbox3"_s, u"putty"_s, u"rdp"_s, u"rdp2"_s};
const QString BackgroundQuestion = u"是否以后台桌面连接？"_s;

HomeGuard::HomeGuard(const QString &home) : m_old(qgetenv("HOME"))
{
    // The variable is process-wide and inherited by child processes, so nested guards must end in
    // reverse order.
    qputenv("HOME", QFile::encodeName(home));
}

HomeGuard::~HomeGuard()
{
    qputenv("HOME", m_old);
}

} // namespace ConnectTest

bool RecordingLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    const bool started = m_real.start(program, arguments, workingDirectory);
    // Failed starts are recorded too; started() filters them out.
    starts << Start{program, arguments, workingDirectory, started};
    return started;
}

bool RecordingLauncher::startWith(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                                  const Options &options)
{
    const bool started = m_real.startWith(program, arguments, workingDirectory, options);
    starts << Start{program, arguments, workingDirectory, started};
    return started;
}

int RecordingLauncher::started() const
{
    return int(std::count_if(starts.cbegin(), starts.cend(), [](const Start &s) { return s.started; }));
}

void RecordingKnocker::knock(const QString &host, quint16 port, const QByteArray &payload, std::function<void()> then)
{
    // Counted before the call, so the number holds even if the callback runs before knock()
    // returns. The callback uses this object, which must outlive a pending knock.
    ++m_pending;
    m_real.knock(host, port, payload, [this, then = std::move(then)] {
        --m_pending;
        then();
    });
}

ConnectHarness::~ConnectHarness()
{
    SecretFifo::withdrawAll();
    JumpForward::stopAll();
}

bool ConnectHarness::prepare(SecurityLevel level, const QList<EntryRow> &entries, const QStringList &tools)
{
    TestVault::make(dir.dbPath(), level, ConnectTest::MasterPassword, entries);
    if (!TestVault::signIn(session, dir.path(), ConnectTest::MasterPassword, level))
        return false;
    for (const QString &t : tools) {
        addTool(t);
        // addTool() returns nothing, and its QVERIFY leaves only that function, so a failure is
        // picked up here.
        if (QTest::currentTestFailed())
            return false;
    }
    // Port 0 lets the system choose a free one; the number is known only after binding.
    if (!router.bind(QHostAddress::LocalHost, 0))
        return false;
    dispatcher.setKnockPort(router.localPort());
    return true;
}

// The script keeps one value per line; none of the values the tests pass holds a line break.
void ConnectHarness::addTool(const QString &fileName, bool executable)
{
    QFile f(dir.path() + fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A record is the script's name, its physical folder, one line per argument and an end marker:
    // putty run in /tmp/a with -x logs putty, /tmp/a, -x, --end--. It is gathered first and
    // printed in one go, to keep parallel tools' records apart.
    f.write("#!/bin/sh\n"
            "r=\"${0##*/}\n$(pwd -P)\"\n"
            "for a in \"$@\"; do r=\"$r\n$a\"; done\n"
            "printf '%s\\n--end--\\n' \"$r\" >> '" +
            QFile::encodeName(logPath()) + "'\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QVERIFY(f.setPermissions(p));
}

QList<ConnectTest::Call> ConnectHarness::calls() const
{
    QList<ConnectTest::Call> out;
    QFile f(logPath());
    // Before any tool has run there is no log, which counts as no calls.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QStringList record;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line != u"--end--"_s) {
            record << line;
            continue;
        }
        // Only an end marker completes a record, so lines of one still being written are left out.
        if (record.size() >= 2)
            out << ConnectTest::Call{record[0], record[1], record.mid(2)};
        record.clear();
    }
    return out;
}

bool ConnectHarness::idle()
{
    // The wait runs the event loop, which lets the knock callbacks fire.
    return QTest::qWaitFor([this] { return dispatcher.pendingStarts() == 0 && knocker.pending() == 0; },
                           Knocker::LookupTimeoutMs + 3000);
}

QList<QByteArray> ConnectHarness::datagrams()
{
    static const QByteArray fence = "-- the test's own datagram --";
    QUdpSocket sender;
    sender.writeDatagram(fence, QHostAddress::LocalHost, router.localPort());
    QList<QByteArray> out;
    const bool fenced = QTest::qWaitFor([&] {
        while (router.hasPendingDatagrams()) {
            const QByteArray d = router.receiveDatagram().data();
            if (d == fence)
                return true;
            // Anything queued behind the fence stays for the next call.
            out << d;
        }
        return false;
    });
    if (!fenced)
        QTest::qFail("the router stand-in did not get the test's own datagram", __FILE__, __LINE__);
    return out;
}

QString ConnectHarness::canonicalAppDir() const
{
    return QFileInfo(dir.path()).canonicalFilePath();
}

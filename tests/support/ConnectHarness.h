#pragma once

#include "core/connect/Dispatcher.h"
#include "core/connect/Knocker.h"
#include "core/session/Session.h"
#include "platform/ToolLauncher.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <functional>

// What the connection tests share: a signed-in session with the real launcher and knocker, fake tools that log
// how they were started, and a router stand-in that receives the knock. Nothing here needs widgets.
namespace ConnectTest {

extern const QString MasterPassword;
// Every tool a double-click can start, without .exe.
extern const QStringList AllTools;
extern const QString BackgroundQuestion;

// HOME points at a folder of the test's own while it lives, so the launcher clean-up never reaches a real one.
class HomeGuard
{
public:
    explicit HomeGuard(const QString &home);
    ~HomeGuard();
    HomeGuard(const HomeGuard &) = delete;
    HomeGuard &operator=(const HomeGuard &) = delete;

private:
    QByteArray m_old;
};

// A folder of the test's own as HOME while it lives.
class TempHome
{
public:
    TempHome() : m_guard(m_dir.path()) {}
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir; // made before the guard points HOME at it
    HomeGuard m_guard;
};

// One start of a fake tool: the file that ran, the folder it ran in and its argument vector.
struct Call
{
    QString tool;
    QString cwd;
    QStringList args;
};

} // namespace ConnectTest

// The real launcher, keeping every start it is asked for: what was started is known the moment it is, without
// waiting for a tool to write its log.
class RecordingLauncher : public ToolLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        bool started; // what the real launcher returned
    };

    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) override;
    bool startWith(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                   const Options &options) override;
    QByteArray output(const QString &program, const QStringList &arguments, int timeoutMs) override
    {
        return m_real.output(program, arguments, timeoutMs);
    }
    // How many tools the real launcher did start.
    int started() const;

    QList<Start> starts; // every start asked for, in order

private:
    ProcessToolLauncher m_real;
};

// The real knocker, counting the knocks whose tool start is still to come.
class RecordingKnocker : public Knocker
{
public:
    void knock(const QString &host, quint16 port, const QByteArray &payload, std::function<void()> then) override;

    int pending() const { return m_pending; }

private:
    UdpKnocker m_real;
    int m_pending = 0;
};

// A signed-in session over a vault of its own, the real launcher and knocker, fake tools in AppDir and a router
// stand-in listening on 127.0.0.1.
struct ConnectHarness
{
    TempAppDir dir;
    Session session;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    RecordingKnocker knocker;
    Dispatcher dispatcher{session, dialogs, launcher, knocker};
    QUdpSocket router;

    // As the program does when it ends: no pipe is left for a later test to find, no forward running.
    ~ConnectHarness();

    // Writes the vault with these plain entries at `level`, signs in, writes the tools and binds the router, whose
    // port becomes the knock port. False when any of it fails.
    bool prepare(SecurityLevel level, const QList<EntryRow> &entries, const QStringList &tools = ConnectTest::AllTools);

    QString logPath() const { return dir.path() + QStringLiteral("calls.log"); }

    // A script that logs its name, working folder and arguments to logPath(); a failure fails the running test.
    void addTool(const QString &fileName, bool executable = true);

    // Every start logged so far, in order.
    QList<ConnectTest::Call> calls() const;

    // Waits until no tool waits for its knock any more (at most the knock's time limit): from then on the dispatcher
    // starts and sends nothing more of what it was asked before. False when it does not come to that.
    bool idle();

    // Takes every knock sent so far. A datagram of the test's own goes after them and is waited for: the loopback
    // delivers in the order sent, so once it is in, so is everything sent before it.
    QList<QByteArray> datagrams();

    QString canonicalAppDir() const;
};

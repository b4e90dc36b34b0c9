#pragma once

#include "core/connect/Connection.h"
#include "core/connect/ToolFinder.h"
#include "platform/ToolLauncher.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dialogs;
class EntryStore;
class Knocker;
class Session;

// The double-click on a host: the entry looked up by its stored name, the tool's presence, the address and
// password decoded, the knock and the start. What needs another window comes back as a request.
class Dispatcher
{
public:
    // Where the RDP options window connects once a size is chosen.
    struct RdpTarget
    {
        Connection::Address address;
        QString user;
        QString password;
        Connection::Chain jumps = {}; // reached through these, by a forward of ssh's
    };

    struct Request
    {
        enum class Kind { ChooseAddress, RdpOptions } kind;
        Connection::Type type;
        QStringList addresses; // ChooseAddress: the pieces of the address list
        QString user;          // ChooseAddress: the entry's credentials for the address chosen
        QString password;
        RdpTarget rdp;                // RdpOptions
        Connection::Chain jumps = {}; // ChooseAddress: the entry's jump hosts
    };

    Dispatcher(Session &session, Dialogs &dialogs, ToolLauncher &launcher, Knocker &knocker);

    // The row's displayed name and its type text. A request carries what its window needs.
    std::vector<Request> doubleClick(const QString &name, const QString &typeText);

    // One address with the given credentials: knock and start, or ask about the background desktop. Returns the
    // target when the RDP options window must open. Through jump hosts there is no knock (it would not reach the
    // router): ssh goes through them itself, the other tools through a forward of ssh's.
    std::optional<RdpTarget> launch(Connection::Type type, const QString &address, const QString &user,
                                    const QString &password, const Connection::Chain &jumps = {});

    // The jump hosts of the entry of this name with this jump host, first reached first; empty for none. `refusal`
    // gets why they cannot be gone through. Throws VaultError as the store does.
    static Connection::Chain jumpChain(const EntryStore &store, const QString &name, const QString &type,
                                       const QString &via, QString &refusal);

    // A size button of the RDP options window.
    void startRdp2(const RdpTarget &target, const QStringList &switches);

    // The port the router's knock script listens on.
    void setKnockPort(quint16 port) { m_knockPort = port; }

    // Tools waiting for their knock to leave (a name being looked up); they start within Knocker::LookupTimeoutMs.
    int pendingStarts() const { return m_pendingStarts; }
    // Passwords waiting for their tool to read them, and FreeRDP starts not yet connected nor failed (nor past
    // their watch): a command line program stays until these are done.
    int pendingHandOvers() const { return m_pendingHandOvers; }
    // Forwards through jump hosts still open: each lives as long as the tool it serves.
    static int openForwards();

    // What is said beside a start that goes on (a tool of AppDir passed over): by default a message box.
    void setNotice(std::function<void(const QString &)> notice) { m_notice = std::move(notice); }

    // Where tools are looked for besides AppDir, and the user's choices. By default AppDir only.
    void setToolSearch(const ToolFinder::Search &search) { m_search = search; }
    const ToolFinder::Search &toolSearch() const { return m_search; }

    // How long a started FreeRDP is watched for a failure: long enough for its two tries of 15 s at a server that
    // does not answer. A command line program waits until FreeRDP says it is connected or has failed. And how long
    // a password waits to be read: PuTTY reads it as it starts; ssh in a terminal only after the user has
    // answered an unknown host key's question.
    static constexpr int WatchMs = 40000;
    static constexpr int HandOverMs = 10000;
    static constexpr int TerminalHandOverMs = 180000;

    // Deletes the launcher's *.rdp files in the LaunchRDP folders under home, and nothing else.
    static void cleanUpLaunchFiles(const QString &home);

private:
    // `password`: the start's secret, masked where the start is logged.
    bool start(const std::optional<ToolFinder::Found> &found, const QString &fileName, const QStringList &arguments,
               const QString &password, const ToolLauncher::Options &options = {});
    std::optional<ToolFinder::Found> find(Connection::Type type, bool rdp2 = false);
    void startSsh(const Connection::Address &address, const QString &user, const QString &password,
                  const Connection::Chain &jumps);
    void startSshThrough(const Connection::Address &address, const QString &user, const QString &password,
                         const Connection::Chain &jumps);
    // Opens a forward to `target` through `jumps` (at a Unix socket of ours for a tool that takes one, else at a port
    // on 127.0.0.1) and then calls `start` with the forwarded address and the options that end the forward with the
    // tool; false from `start` ends it at once.
    void throughForward(const Connection::Chain &jumps, const Connection::Address &target, bool socket,
                        std::function<bool(const Connection::Address &local, ToolLauncher::Options options)> start);
    bool startFreeRdpAt(const ToolFinder::Found &found, const RdpTarget &target, const Connection::Address &local,
                        const QStringList &switches, ToolLauncher::Options options);
    bool startFreeRdp(const ToolFinder::Found &found, const RdpTarget &target, const QStringList &switches);
    struct RdpWatch;
    void rdpConnected(const std::shared_ptr<RdpWatch> &watch);
    void rdpFailed(const std::shared_ptr<RdpWatch> &watch, int exitCode, const QByteArray &output);
    void rdpWatchOver(const std::shared_ptr<RdpWatch> &watch);
    void noteNewCertificate(RdpWatch &watch);
    QString versionOf(const QString &program);

    Session &m_session;
    Dialogs &m_dialogs;
    ToolLauncher &m_launcher;
    Knocker &m_knocker;
    int m_pendingStarts = 0;
    int m_pendingHandOvers = 0;
    ToolFinder::Search m_search;
    // Callbacks that may come after the dispatcher is gone look at this first.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint16 m_knockPort = Connection::DefaultKnockPort;
    std::function<void(const QString &)> m_notice;
    QStringList m_toldPassedOver;
};

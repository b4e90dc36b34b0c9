#include "core/connect/Dispatcher.h"

#include "core/connect/FreeRdpReport.h"
#include "core/connect/JumpForward.h"
#include "core/connect/Knocker.h"
#include "core/hosts/EntryStore.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/vault/CodePage936.h"
#include "platform/Logging.h"
#include "platform/SecretFifo.h"
#include "platform/ToolLauncher.h"
#include "platform/ToolNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

using Connection::Type;

Dispatcher::Dispatcher(Session &session, Dialogs &dialogs, ToolLauncher &launcher, Knocker &knocker)
    : m_session(session), m_dialogs(dialogs), m_launcher(launcher), m_knocker(knocker)
{
}

std::vector<Dispatcher::Request> Dispatcher::doubleClick(const QString &name, const QString &typeText)
{
    std::vector<Request> requests;
    KeyScheme &keys = m_session.keys;
    const std::optional<QString> key = m_session.store().key(name);
    if (!key)
        return requests;
    std::vector<EntryRow> rows;
    if (!runShowingError(m_dialogs, [&] { rows = m_session.vault->entriesNamed(*key); }))
        return requests;

    // The type comes from the list row, as the user saw it; an unknown one does nothing.
    const std::optional<Type> type = Connection::typeOf(typeText);
    for (const EntryRow &row : rows) {
        if (!type)
            continue;
        if (!find(*type)) {
            m_dialogs.message(ToolFinder::missingMessage(*type, m_search, m_session.AppDir));
            continue;
        }
        const std::optional<QString> addresses = keys.DecryptField(Column::IP, row.ip, row.id);
        const std::optional<QString> password = keys.DecryptField(Column::Password, row.password, row.id);
        const std::optional<QString> user = keys.DecryptField(Column::UserName, row.user, row.id);
        const std::optional<QString> via =
            row.via.isEmpty() ? std::optional(QString()) : keys.DecryptField(Column::Via, row.via, row.id);
        // At level 4 the row's sealed name must be the one asked for: the index is no proof.
        const bool moved = keys.SealedValues && keys.DecryptField(Column::Name, row.name, row.id) != name;
        if (keys.SealedValues && (!addresses || !password || !user || !via || moved)) {
            m_dialogs.message(EntryStore::tamperedText());
            continue;
        }
        if (!addresses || !password) {
            m_dialogs.message(QCoreApplication::translate("Dispatcher", "该条目的地址或密码无法解密，未启动连接。"));
            continue;
        }
        // Never straight to the target when its jump host cannot be read.
        if (!via) {
            m_dialogs.message(QCoreApplication::translate("Dispatcher", "该条目的跳板无法解密，未启动连接。"));
            continue;
        }
        QString refusal;
        Connection::Chain jumps;
        if (!runShowingError(m_dialogs, [&] { jumps = jumpChain(m_session.store(), name, typeText, *via, refusal); }))
            continue;
        if (!refusal.isEmpty()) {
            m_dialogs.message(refusal);
            continue;
        }
        const QStringList pieces = Connection::splitAddresses(*addresses);
        if (pieces.size() > 1) {
            requests.push_back({Request::Kind::ChooseAddress,
                                *type,
                                pieces.mid(0, 3),
                                user.value_or(QString()),
                                *password,
                                {},
                                jumps});
            continue;
        }
        if (std::optional<RdpTarget> rdp = launch(*type, *addresses, user.value_or(QString()), *password, jumps))
            requests.push_back({Request::Kind::RdpOptions, *type, {}, {}, {}, std::move(*rdp), {}});
    }
    return requests;
}

Connection::Chain Dispatcher::jumpChain(const EntryStore &store, const QString &name, const QString &type,
                                        const QString &via, QString &refusal)
{
    Connection::Chain chain;
    refusal.clear();
    if (via.isEmpty())
        return chain;
    Entries::Fields entry;
    entry.name = name;
    entry.type = type;
    entry.via = via;
    for (const Entries::Fields &hop : store.jumpChain(entry, refusal)) {
        // A jump host is reached at the first of its addresses, at its ssh port.
        const QString first = Connection::splitAddresses(hop.ip).constFirst();
        chain.push_back({hop.name, Connection::parseAddress(first, QStringLiteral("22")), hop.user, hop.password});
    }
    return chain;
}

int Dispatcher::openForwards()
{
    return JumpForward::openCount();
}

std::optional<Dispatcher::RdpTarget> Dispatcher::launch(Type type, const QString &address, const QString &user,
                                                        const QString &password, const Connection::Chain &jumps)
{
    const Connection::Tool &tool = Connection::tool(type);
    // Neither PuTTY nor WinBox has a way to end its options: a value that could read as one never reaches them.
    if (const std::optional<QString> refused = Connection::refusedConnection(address, user)) {
        m_dialogs.message(*refused);
        return std::nullopt;
    }
    switch (type) {
    case Type::WinBox:
    case Type::WinBox3: {
        if (!jumps.isEmpty()) {
            throughForward(jumps, Connection::parseAddress(address, QStringLiteral("8291")), false,
                           [this, type, fileName = tool.fileName, user,
                            password](const Connection::Address &local, const ToolLauncher::Options &options) {
                               const QString forwarded = local.host + u':' + local.port;
                               return start(find(type), fileName,
                                            Connection::winboxArguments(forwarded, user, password), password, options);
                           });
            return std::nullopt;
        }
        // The native WinBox takes the password on its command line like the one in AppDir: it has no other way.
        const QStringList arguments = Connection::winboxArguments(address, user, password);
        const std::optional<QString> host =
            m_session.KnockPassword.isEmpty() ? std::nullopt : Connection::knockHost(address);
        if (!host) {
            start(find(type), tool.fileName, arguments, password);
            return std::nullopt;
        }
        // The tool starts once the knock has left: the router would drop its first packets otherwise.
        ++m_pendingStarts;
        m_knocker.knock(*host, m_knockPort, CodePage936::encode(m_session.KnockPassword),
                        [this, type, fileName = tool.fileName, arguments, password] {
                            --m_pendingStarts;
                            start(find(type), fileName, arguments, password);
                        });
        return std::nullopt;
    }
    case Type::Ssh:
        startSsh(Connection::parseAddress(address, tool.defaultPort), user, password, jumps);
        return std::nullopt;
    case Type::Rdp:
        break;
    }
    const Connection::Address parsed = Connection::parseAddress(address, tool.defaultPort);
    if (!m_dialogs.question(QCoreApplication::translate("Dispatcher", "是否以后台桌面连接？")))
        return RdpTarget{parsed, user, password, jumps};
    const std::optional<ToolFinder::Found> found = find(type);
    if (found && found->kind == ToolFinder::Kind::FreeRdp) {
        startFreeRdp(*found, {parsed, user, password, jumps}, Connection::freerdpBackgroundSwitches());
        return std::nullopt;
    }
    const auto startLauncher = [this, found, fileName = tool.fileName, user,
                                password](const Connection::Address &at, const ToolLauncher::Options &options) {
        if (!start(found, fileName, Connection::rdpArguments(at, user, password), password, options))
            return false;
        // The launcher needs its files for a moment; they go 2 s later, without holding up the window.
        const QString home = ToolNames::homeFolder();
        QTimer::singleShot(2000, [home] { cleanUpLaunchFiles(home); });
        return true;
    };
    if (jumps.isEmpty() || !found)
        startLauncher(parsed, {});
    else
        throughForward(jumps, parsed, false, startLauncher);
    return std::nullopt;
}

void Dispatcher::startRdp2(const RdpTarget &target, const QStringList &switches)
{
    const std::optional<ToolFinder::Found> found = find(Type::Rdp, true);
    if (found && found->kind == ToolFinder::Kind::FreeRdp) {
        startFreeRdp(*found, target, switches);
        return;
    }
    const auto startRdp2 = [this, found, target, switches](const Connection::Address &at,
                                                           const ToolLauncher::Options &options) {
        return start(found, QStringLiteral("rdp2.exe"),
                     Connection::rdp2Arguments(at, target.user, target.password, switches), target.password, options);
    };
    if (target.jumps.isEmpty() || !found)
        startRdp2(target.address, {});
    else
        throughForward(target.jumps, target.address, false, startRdp2);
}

void Dispatcher::throughForward(
    const Connection::Chain &jumps, const Connection::Address &target, bool socket,
    std::function<bool(const Connection::Address &local, ToolLauncher::Options options)> startTool)
{
    // The command line waits for the forward as for a password being handed over.
    ++m_pendingHandOvers;
    auto forward = std::make_shared<std::weak_ptr<JumpForward>>();
    const std::weak_ptr<bool> alive = m_alive;
    *forward = JumpForward::open(
        m_launcher, m_search, jumps, target, socket ? JumpForward::Listen::Socket : JumpForward::Listen::Port,
        [alive, this, forward, startTool = std::move(startTool)](const std::optional<Connection::Address> &local,
                                                                 const QString &failure, const QStringList &firstKeys) {
            const std::shared_ptr<JumpForward> open = forward->lock();
            if (!alive.lock()) {
                if (open)
                    open->stop();
                return;
            }
            --m_pendingHandOvers;
            if (!firstKeys.isEmpty())
                m_dialogs.message(QCoreApplication::translate(
                                      "Dispatcher", "ssh 第一次见到这些主机的密钥，已记下（以后有变会拒绝连接）：\n%1")
                                      .arg(firstKeys.join(u'\n')),
                                  Dialogs::Icon::Information);
            if (!local) {
                m_dialogs.message(failure, Dialogs::Icon::Warning);
                return;
            }
            // The forward lives as long as the tool.
            ToolLauncher::Options options;
            options.ended = [forward](int) {
                if (const std::shared_ptr<JumpForward> f = forward->lock())
                    f->stop();
            };
            if (!startTool(*local, options) && open)
                open->stop();
        });
}

std::optional<ToolFinder::Found> Dispatcher::find(Type type, bool rdp2)
{
    QString passedOver;
    std::optional<ToolFinder::Found> found = ToolFinder::find(m_session.AppDir, type, rdp2, m_search, &passedOver);
    // Said once for each file: the user learns why their tool was not the one started.
    if (!passedOver.isEmpty() && !m_toldPassedOver.contains(passedOver)) {
        m_toldPassedOver << passedOver;
        const QString text = ToolFinder::passedOverMessage(passedOver);
        if (m_notice)
            m_notice(text);
        else
            m_dialogs.message(text);
    }
    return found;
}

void Dispatcher::startSshThrough(const Connection::Address &address, const QString &user, const QString &password,
                                 const Connection::Chain &jumps)
{
    for (const Connection::Hop &hop : jumps) {
        if (const std::optional<QString> refused = Connection::refusedJump(hop)) {
            m_dialogs.message(*refused);
            return;
        }
    }
    // PuTTY would take a jump host's password only into its saved sessions, in the clear: OpenSSH goes through them.
    const std::optional<ToolFinder::Found> found = ToolFinder::findOpenSsh(m_search);
    if (!found) {
        m_dialogs.message(QCoreApplication::translate(
            "Dispatcher", "经跳板连接要用 OpenSSH：PATH 中没有找到 ssh 或可以运行它的终端，未启动连接。"));
        return;
    }
    // The target's password for the ssh we start, each jump host's for the ssh that reaches it.
    QList<ToolFinder::Search::Answer> answers;
    const auto offer = [this, &answers](const QString &secret, const QString &whom, const QString &host) {
        ++m_pendingHandOvers;
        const QString channel =
            SecretFifo::offer(secret.toUtf8(), TerminalHandOverMs, [alive = std::weak_ptr<bool>(m_alive), this](bool) {
                if (alive.lock())
                    --m_pendingHandOvers;
            });
        if (channel.isEmpty())
            --m_pendingHandOvers;
        answers.push_back({channel, whom, host});
        return !channel.isEmpty();
    };
    bool offered = offer(password, user, address.host);
    for (qsizetype i = jumps.size() - 1; i >= 0; --i)
        offered = offer(jumps[i].password, jumps[i].user, jumps[i].address.host) && offered;
    if (!offered) {
        m_dialogs.message(
            QCoreApplication::translate("Dispatcher", "无法在运行目录中为 ssh 准备密码通道，未启动连接。"));
        return;
    }
    ToolLauncher::Options options;
    options.environment = m_search.askpassEnvironment(answers);
    ToolFinder::Found terminal{ToolFinder::Kind::OpenSsh, found->terminal, QString()};
    start(terminal, QStringLiteral("putty.exe"), Connection::terminalSshArguments(found->program, address, user, jumps),
          password, options);
}

void Dispatcher::startSsh(const Connection::Address &address, const QString &user, const QString &password,
                          const Connection::Chain &jumps)
{
    if (!jumps.isEmpty()) {
        startSshThrough(address, user, password, jumps);
        return;
    }
    const QString putty = QStringLiteral("putty.exe");
    const std::optional<ToolFinder::Found> found = find(Type::Ssh);
    if (!found || found->kind == ToolFinder::Kind::AppDir) {
        start(found, putty, Connection::puttyArguments(address, user, password), password);
        return;
    }
    const bool putty077 =
        found->kind == ToolFinder::Kind::Putty && Connection::puttyTakesPasswordFile(versionOf(found->program));
    if (found->kind == ToolFinder::Kind::Putty && !putty077) {
        // An old PuTTY has no other way to take the password.
        start(found, putty, Connection::puttyArguments(address, user, password), password);
        return;
    }
    // The password waits in a pipe of ours for the one reader it is meant for.
    ++m_pendingHandOvers;
    const QString channel = SecretFifo::offer(password.toUtf8(), putty077 ? HandOverMs : TerminalHandOverMs,
                                              [alive = std::weak_ptr<bool>(m_alive), this](bool) {
                                                  if (alive.lock())
                                                      --m_pendingHandOvers;
                                              });
    if (channel.isEmpty()) {
        --m_pendingHandOvers;
        m_dialogs.message(
            QCoreApplication::translate("Dispatcher", "无法在运行目录中为 ssh 准备密码通道，未启动连接。"));
        return;
    }
    if (putty077) {
        start(found, putty, Connection::puttyFileArguments(address, user, channel), password);
        return;
    }
    ToolLauncher::Options options;
    options.environment = m_search.askpassEnvironment(channel, user, address.host);
    ToolFinder::Found terminal{ToolFinder::Kind::OpenSsh, found->terminal, QString()};
    start(terminal, putty, Connection::terminalSshArguments(found->program, address, user), password, options);
}

// One FreeRDP start, from its start to its session, its failure or the end of its watch.
struct Dispatcher::RdpWatch
{
    ToolFinder::Found found;
    RdpTarget target; // the password is wiped once it cannot be needed for a second try
    QStringList switches;
    Connection::Address known;          // where FreeRDP keeps the server's certificate: its name, the port it used
    QString knownHosts;                 // FreeRDP's store of the certificates it trusts
    std::optional<QString> knownBefore; // the fingerprint trusted for the server before the start
    bool connected = false;
    bool waitedFor = true; // counted in m_pendingHandOvers
    bool certificateTold = false;

    QString server() const
    {
        const QString host =
            target.address.host.contains(u':') ? u'[' + target.address.host + u']' : target.address.host;
        return host + u':' + target.address.port;
    }
    void forgetPassword()
    {
        target.password.fill(u'\0');
        target.password.clear();
    }
};

bool Dispatcher::startFreeRdp(const ToolFinder::Found &found, const RdpTarget &target, const QStringList &switches)
{
    if (target.jumps.isEmpty())
        return startFreeRdpAt(found, target, target.address, switches, {});
    throughForward(target.jumps, target.address, true,
                   [this, found, target, switches](const Connection::Address &local, ToolLauncher::Options options) {
                       return startFreeRdpAt(found, target, local, switches, std::move(options));
                   });
    return true;
}

bool Dispatcher::startFreeRdpAt(const ToolFinder::Found &found, const RdpTarget &target,
                                const Connection::Address &local, const QStringList &switches,
                                ToolLauncher::Options options)
{
    // FreeRDP reads the password as one line of its standard input, before it connects.
    QByteArray input = target.password.toUtf8();
    if (input.contains('\n') || input.size() > FreeRdpReport::PasswordBytes) {
        input.fill('\0');
        m_dialogs.message(FreeRdpReport::unreadablePasswordText());
        return false;
    }
    input.append('\n');
    // At a forward FreeRDP checks the certificate against the target's name, and keeps it under that name.
    const bool forwarded = !target.jumps.isEmpty();
    QStringList certificate{Connection::freerdpCertificateSwitch(versionOf(found.program))};
    if (forwarded)
        certificate = Connection::freerdpCertificateSwitches(versionOf(found.program), target.address.host);

    auto watch = std::make_shared<RdpWatch>();
    watch->found = found;
    watch->target = target;
    watch->switches = switches;
    // Kept under the target's name and the port FreeRDP was given: at a forward's socket the target's own port.
    watch->known = Connection::Address{target.address.host, local.port};
    watch->knownHosts = FreeRdpReport::knownHostsFile();
    watch->knownBefore = FreeRdpReport::storedFingerprint(watch->knownHosts, watch->known.host, watch->known.port);

    // A refused certificate or login ends FreeRDP at once, where nobody sees it: its output says why, and that is
    // said here. FreeRDP asks nothing on its standard input but the password: a changed certificate is refused
    // there, and the question comes from us.
    options.input = std::move(input);
    options.watchMs = WatchMs;
    const std::weak_ptr<bool> alive = m_alive;
    options.outputLine = [alive, this, watch](const QByteArray &line) {
        if (alive.lock() && !watch->connected && FreeRdpReport::saysConnected(line)) {
            watch->connected = true;
            watch->forgetPassword();
            // Not from inside the launcher's reading: a note may open a window.
            QTimer::singleShot(0, [alive, this, watch] {
                if (alive.lock())
                    rdpConnected(watch);
            });
        }
    };
    options.failedSoon = [alive, this, watch](int exitCode, const QByteArray &output) {
        if (alive.lock())
            rdpFailed(watch, exitCode, output);
    };
    options.watchOver = [alive, this, watch] {
        if (alive.lock())
            rdpWatchOver(watch);
    };
    ++m_pendingHandOvers;
    const bool started =
        start(found, QStringLiteral("rdp2.exe"),
              Connection::freerdpArguments(local, target.user, certificate.constFirst(),
                                           certificate.mid(1) + switches + QStringList{FreeRdpReport::logSwitch()}),
              target.password, options);
    options.input.fill('\0');
    if (!started) {
        --m_pendingHandOvers;
        watch->waitedFor = false;
        watch->forgetPassword();
    }
    return started;
}

void Dispatcher::rdpConnected(const std::shared_ptr<RdpWatch> &watch)
{
    qCInfo(logConnect) << watch->found.program << "connected to" << watch->server();
    noteNewCertificate(*watch);
    if (std::exchange(watch->waitedFor, false))
        --m_pendingHandOvers;
}

void Dispatcher::rdpFailed(const std::shared_ptr<RdpWatch> &watch, int exitCode, const QByteArray &output)
{
    // A session that was up and ended in the usual way (the server or the user closed it, or it was killed) is no
    // failure; FreeRDP's own errors are numbered from 128.
    if (watch->connected && exitCode < 128)
        return;
    noteNewCertificate(*watch);
    const FreeRdpReport::Outcome outcome = FreeRdpReport::outcomeOf(exitCode, output);
    static const char *const Outcomes[] = {"certificate changed", "login refused", "unreachable", "other"};
    qCInfo(logConnect) << watch->found.program << "failed with exit code" << exitCode << "seen as"
                       << Outcomes[int(outcome.kind)];
    const QString server = watch->server();
    switch (outcome.kind) {
    case FreeRdpReport::Outcome::Kind::CertificateChanged: {
        const QString file = outcome.knownHostsFile.endsWith(QStringLiteral("/known_hosts2")) ? outcome.knownHostsFile
                                                                                              : watch->knownHosts;
        const Connection::Address &a = watch->known;
        // Only the line FreeRDP compared with can be changed, to exactly what the user was shown.
        if (outcome.oldFingerprint.isEmpty() ||
            FreeRdpReport::storedFingerprint(file, a.host, a.port) != outcome.oldFingerprint) {
            m_dialogs.message(FreeRdpReport::changedText(server, outcome.oldFingerprint, outcome.newFingerprint),
                              Dialogs::Icon::Warning);
            break;
        }
        if (!m_dialogs.cautiousQuestion(
                FreeRdpReport::changedQuestion(server, outcome.oldFingerprint, outcome.newFingerprint)))
            break;
        if (!FreeRdpReport::replaceFingerprint(file, a.host, a.port, outcome.oldFingerprint, outcome.newFingerprint)) {
            m_dialogs.message(FreeRdpReport::trustNotWrittenText(file), Dialogs::Icon::Warning);
            break;
        }
        startFreeRdp(watch->found, watch->target, watch->switches);
        break;
    }
    case FreeRdpReport::Outcome::Kind::LoginRefused:
        m_dialogs.message(FreeRdpReport::loginRefusedText(server, watch->target.user), Dialogs::Icon::Warning);
        break;
    case FreeRdpReport::Outcome::Kind::Unreachable:
        m_dialogs.message(FreeRdpReport::unreachableText(server), Dialogs::Icon::Warning);
        break;
    case FreeRdpReport::Outcome::Kind::Other:
        m_dialogs.message(
            FreeRdpReport::otherText(QDir::toNativeSeparators(watch->found.program), exitCode, outcome.lastLines),
            Dialogs::Icon::Warning);
        break;
    }
    watch->forgetPassword();
}

void Dispatcher::rdpWatchOver(const std::shared_ptr<RdpWatch> &watch)
{
    watch->forgetPassword();
    // A session that came up is told by its own note; a start still connecting when the watch ends is told here.
    if (!watch->connected)
        noteNewCertificate(*watch);
    if (std::exchange(watch->waitedFor, false))
        --m_pendingHandOvers;
}

void Dispatcher::noteNewCertificate(RdpWatch &watch)
{
    // Trusted on first use, without a question that would hold up the connection; the user sees what was trusted.
    if (watch.knownBefore || std::exchange(watch.certificateTold, true))
        return;
    const Connection::Address &a = watch.known;
    if (const std::optional<QString> now = FreeRdpReport::storedFingerprint(watch.knownHosts, a.host, a.port))
        m_dialogs.message(FreeRdpReport::firstCertificateText(watch.server(), *now), Dialogs::Icon::Information);
}

QString Dispatcher::versionOf(const QString &program)
{
    // Asked once per program file as it is: an upgrade in between is seen.
    static QHash<QString, QString> known;
    const QFileInfo info(program);
    const QString key = program + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (!known.contains(key))
        known.insert(key, QString::fromLocal8Bit(m_launcher.output(program, {QStringLiteral("--version")}, 3000)));
    return known.value(key);
}

bool Dispatcher::start(const std::optional<ToolFinder::Found> &found, const QString &fileName,
                       const QStringList &arguments, const QString &password, const ToolLauncher::Options &options)
{
    if (found) {
        const QStringList secrets{password, m_session.KnockPassword};
        qCInfo(logConnect) << "start" << found->program << "in" << m_session.AppDir << "arguments"
                           << Logging::maskedArguments(arguments, secrets) << "environment"
                           << Logging::maskedArguments(options.environment, secrets)
                           << (options.input.isEmpty() ? "" : "password on standard input");
    } else {
        qCInfo(logConnect) << "no tool to start for" << fileName;
    }
    if (!found || !m_launcher.startWith(found->program, arguments, m_session.AppDir, options)) {
        if (found)
            qCInfo(logConnect) << "could not start" << found->program;
        // A missing tool is named as it is installed on this system.
        const QString missing = ToolNames::nativeName(fileName);
        m_dialogs.message(QCoreApplication::translate("Dispatcher", "无法启动 %1。")
                              .arg(QDir::toNativeSeparators(found ? found->program : m_session.AppDir + missing)));
        return false;
    }
    return true;
}

void Dispatcher::cleanUpLaunchFiles(const QString &home)
{
    if (home.isEmpty())
        return;
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    for (const QString &relative :
         {QStringLiteral("/AppData/Local/LaunchRDP"), QStringLiteral("/Local Settings/Application Data/LaunchRDP")}) {
        const QString folder = home + relative;
        // The folder must be where it says: a link anywhere on the way could lead the deletion elsewhere.
        if (canonicalHome.isEmpty() || QFileInfo(folder).canonicalFilePath() != canonicalHome + relative)
            continue;
        QDirIterator it(folder, {QStringLiteral("*.rdp")}, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.isFile() && !file.isSymLink())
                QFile::remove(file.filePath());
        }
    }
}

/*
 * Turns a double-clicked list entry into started connection programs. The entry's rows are read
 * from the vault, their address and password are decrypted, and launch picks the way for the type:
 * WinBox after an optional knock, ssh through startSsh, remote desktop through a question. What
 * still needs the user's choice goes back to the caller as a Request, and a remote desktop size
 * chosen later comes in through startRdp2. All the ways end in start, which reports a failure. The
 * pending counters are raised before work that finishes later and lowered by its callback.
 */
#include "connect/Dispatcher.h"

#include "connect/Knocker.h"
#include "core/Session.h"
#include "platform/Dialogs.h"
#include "platform/SecretFifo.h"
#include "platform/ToolLauncher.h"
#include "platform/ToolNames.h"
#include "vault/CodePage936.h"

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

// The vault is searched by the encrypted name, so it must be open and the keys must be those its
// rows were written with. Several rows can share a name; each is handled on its own, and a row
// that fails leaves the others to go on.
std::vector<Dispatcher::Request> Dispatcher::doubleClick(const QString &name, const QString &typeText)
{
    std::vector<Request> requests;
    KeyScheme &keys = m_session.keys;
    const std::optional<QString> key = keys.EncryptField(Column::Name, name);
    if (!key)
        return requests;
    std::vector<EntryRow> rows;
    try {
        rows = m_session.vault->entriesNamed(*key);
    } catch (const VaultError &e) {
        m_dialogs.message(e.text());
        return requests;
    }

    // The type comes from the list row, as the user saw it; an unknown one does nothing.
    const std::optional<Type> type = Connection::typeOf(typeText);
    for (const EntryRow &row : rows) {
        if (!type)
            continue;
        // The tool is looked for before anything is decrypted, so a missing one costs no question
        // and no knock.
        if (!find(*type)) {
            m_dialogs.message(ToolFinder::missingMessage(*type, m_search, m_session.AppDir));
            continue;
        }
        const std::optional<QString> addresses = keys.DecryptField(Column::IP, row.ip);
        const std::optional<QString> password = keys.DecryptField(Column::Password, row.password);
        if (!addresses || !password) {
            m_dialogs.message(QStringLiteral("该条目的地址或密码无法解密，未启动连接。"));
            continue;
        }
        const QStringList pieces = Connection::splitAddresses(*addresses);
        if (pieces.size() > 1) {
            // At most three addresses are offered: "a,b,c,d" gives a, b and c, and "a," gives a
            // and an empty one.
            requests.push_back({Request::Kind::ChooseAddress, *type, pieces.mid(0, 3), row.user, *password, {}});
            continue;
        }
        // Only a remote desktop whose background question was answered no comes back with a
        // target. It carries its own address, user and password, so the request's other fields
        // stay empty.
        if (std::optional<RdpTarget> rdp = launch(*type, *addresses, row.user, *password))
            requests.push_back({Request::Kind::RdpOptions, *type, {}, {}, {}, std::move(*rdp)});
    }
    return requests;
}

// Gives a target when the caller still has to offer the sizes. No value means there is nothing
// left to choose, not that the tool started: failures have already been shown by then.
std::optional<Dispatcher::RdpTarget> Dispatcher::launch(Type type, const QString &address, const QString &user,
                                                        const QString &password)
{
    const Connection::Tool &tool = Connection::tool(type);
    switch (type) {
    case Type::WinBox:
    case Type::WinBox3: {
        // The native WinBox takes the password on its command line like the one in AppDir: it has no other way.
        const QStringList arguments = Connection::winboxArguments(address, user, password);
        // Without a knock password, or with an IPv6 host, there is no knock and the tool starts at
        // once.
        const std::optional<QString> host =
            m_session.KnockPassword.isEmpty() ? std::nullopt : Connection::knockHost(address);
        if (!host) {
            start(find(type), tool.fileName, arguments);
            return std::nullopt;
        }
        // The tool starts once the knock has left: the router would drop its first packets otherwise.
        ++m_pendingStarts;
        // The callback can run after launch has returned, so it holds copies of the file name and
        // arguments, and it looks for the tool again at that moment.
        m_knocker.knock(*host, m_knockPort, CodePage936::encode(m_session.KnockPassword),
                        [this, type, fileName = tool.fileName, arguments] {
                            --m_pendingStarts;
                            start(find(type), fileName, arguments);
                        });
        return std::nullopt;
    }
    case Type::Ssh:
        startSsh(Connection::parseAddress(address, tool.defaultPort), user, password);
        return std::nullopt;
    case Type::Rdp:
        break;
    }
    const Connection::Address parsed = Connection::parseAddress(address, tool.defaultPort);
    if (!m_dialogs.question(QStringLiteral("是否以后台桌面连接？")))
        return RdpTarget{parsed, user, password};
    const std::optional<ToolFinder::Found> found = find(type);
    if (found && found->kind == ToolFinder::Kind::FreeRdp) {
        startFreeRdp(*found, {parsed, user, password}, Connection::freerdpBackgroundSwitches());
        return std::nullopt;
    }
    if (start(found, tool.fileName, Connection::rdpArguments(parsed, user, password))) {
        // The launcher needs its files for a moment; they go 2 s later, without holding up the window.
        const QString home = ToolNames::homeFolder();
        // The timer holds only a copy of the home path and not this object, so the cleanup does
        // not depend on the dispatcher still being there.
        QTimer::singleShot(2000, [home] { cleanUpLaunchFiles(home); });
    }
    return std::nullopt;
}

void Dispatcher::startRdp2(const RdpTarget &target, const QStringList &switches)
{
    const std::optional<ToolFinder::Found> found = find(Type::Rdp, true);
    if (found && found->kind == ToolFinder::Kind::FreeRdp) {
        startFreeRdp(*found, target, switches);
        return;
    }
    start(found, QStringLiteral("rdp2.exe"),
          Connection::rdp2Arguments(target.address, target.user, target.password, switches));
}

std::optional<ToolFinder::Found> Dispatcher::find(Type type, bool rdp2) const
{
    return ToolFinder::find(m_session.AppDir, type, rdp2, m_search);
}

// The password travels in one of three ways: on the command line for the AppDir tool or an old
// PuTTY, as a file argument for a newer PuTTY, or through the environment for ssh in a terminal.
// When nothing was found, the first branch leaves the message to start.
void Dispatcher::startSsh(const Connection::Address &address, const QString &user, const QString &password)
{
    const QString putty = QStringLiteral("putty.exe");
    const std::optional<ToolFinder::Found> found = find(Type::Ssh);
    if (!found || found->kind == ToolFinder::Kind::AppDir) {
        start(found, putty, Connection::puttyArguments(address, user, password));
        return;
    }
    // The version is asked of a PuTTY only. "Release 0.76" counts as old; 0.77, or a text without
    // a release, counts as new.
    const bool putty077 =
        found->kind == ToolFinder::Kind::Putty && Connection::puttyTakesPasswordFile(versionOf(found->program));
    if (found->kind == ToolFinder::Kind::Putty && !putty077) {
        // An old PuTTY has no other way to take the password.
        start(found, putty, Connection::puttyArguments(address, user, password));
        return;
    }
    // The password waits in a pipe of ours for the one reader it is meant for.
    ++m_pendingHandOvers;
    // The count falls whatever the outcome passed in. It is a member, so the callback first checks
    // through m_alive that the dispatcher still exists.
    const QString channel = SecretFifo::offer(password.toUtf8(), putty077 ? HandOverMs : TerminalHandOverMs,
                                              [alive = std::weak_ptr<bool>(m_alive), this](bool) {
                                                  if (alive.lock())
                                                      --m_pendingHandOvers;
                                              });
    // No channel means no hand-over to wait for, so the count is taken back here.
    if (channel.isEmpty()) {
        --m_pendingHandOvers;
        m_dialogs.message(QStringLiteral("无法在运行目录中为 ssh 准备密码通道，未启动连接。"));
        return;
    }
    if (putty077) {
        start(found, putty, Connection::puttyFileArguments(address, user, channel));
        return;
    }
    ToolLauncher::Options options;
    options.environment = m_search.askpassEnvironment(channel);
    // The terminal becomes the program to start, and the ssh path moves into its arguments after
    // "-e".
    ToolFinder::Found terminal{ToolFinder::Kind::OpenSsh, found->terminal, QString()};
    start(terminal, putty, Connection::terminalSshArguments(found->program, address, user), options);
}

// The count is raised before the start because watchOver lowers it; when the start fails, it is
// lowered here instead.
bool Dispatcher::startFreeRdp(const ToolFinder::Found &found, const RdpTarget &target, const QStringList &switches)
{
    const QString certificate = Connection::freerdpCertificateSwitch(versionOf(found.program));
    // A refused certificate or login ends FreeRDP at once, where nobody sees it: that is said here.
    ToolLauncher::Options options;
    options.watchMs = WatchMs;
    const QString program = QDir::toNativeSeparators(found.program);
    options.failedSoon = [alive = std::weak_ptr<bool>(m_alive), this, program](int exitCode) {
        if (alive.lock())
            m_dialogs.message(QStringLiteral("远程桌面没有连上：%1 启动后很快结束（退出码 %2），"
                                             "可能是服务器证书被拒绝、用户名或密码不对，或服务器无法连接。")
                                  .arg(program)
                                  .arg(exitCode));
    };
    ++m_pendingHandOvers;
    options.watchOver = [alive = std::weak_ptr<bool>(m_alive), this] {
        if (alive.lock())
            --m_pendingHandOvers;
    };
    if (start(found, QStringLiteral("rdp2.exe"),
              Connection::freerdpArguments(target.address, target.user, target.password, certificate, switches),
              options))
        return true;
    --m_pendingHandOvers;
    return false;
}

// The key joins path and modification time, so a replaced file is asked again. An empty answer is
// remembered too.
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

// The one place that calls the launcher. AppDir must end with a separator, as the file name is
// appended to it directly.
bool Dispatcher::start(const std::optional<ToolFinder::Found> &found, const QString &fileName,
                       const QStringList &arguments, const ToolLauncher::Options &options)
{
    if (!found || !m_launcher.startWith(found->program, arguments, m_session.AppDir, options)) {
        // A missing tool is named as it is installed on this system.
        const QString missing = ToolNames::nativeName(fileName);
        m_dialogs.message(QStringLiteral("无法启动 %1。")
                              .arg(QDir::toNativeSeparators(found ? found->program : m_session.AppDir + missing)));
        return false;
    }
    return true;
}

void Dispatcher::cleanUpLaunchFiles(const QString &home)
{
    if (home.isEmpty())
        return;
    // The home folder itself may be reached through a link, but nothing below it may. A folder
    // that does not exist has an empty canonical path and is skipped by the same comparison.
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    for (const QString &relative :
         {QStringLiteral("/AppData/Local/LaunchRDP"), QStringLiteral("/Local Settings/Application Data/LaunchRDP")}) {
        const QString folder = home + relative;
        // The folder must be where it says: a link anywhere on the way could lead the deletion elsewhere.
        if (canonicalHome.isEmpty() || QFileInfo(folder).canonicalFilePath() != canonicalHome + relative)
            continue;
        // Subfolders are not entered.
        QDirIterator it(folder, {QStringLiteral("*.rdp")}, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.isFile() && !file.isSymLink())
                QFile::remove(file.filePath());
        }
    }
}

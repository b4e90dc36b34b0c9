#include "connect/Dispatcher.h"

#include "connect/Knocker.h"
#include "core/Session.h"
#include "platform/Dialogs.h"
#include "platform/ToolLauncher.h"
#include "platform/ToolNames.h"
#include "vault/CodePage936.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
        const Connection::Tool &tool = Connection::tool(*type);
        if (Connection::findTool(m_session.AppDir, tool.fileName).isEmpty()) {
            m_dialogs.message(tool.missingMessage);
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
            requests.push_back({Request::Kind::ChooseAddress, *type, pieces.mid(0, 3), row.user, *password, {}});
            continue;
        }
        if (std::optional<RdpTarget> rdp = launch(*type, *addresses, row.user, *password))
            requests.push_back({Request::Kind::RdpOptions, *type, {}, {}, {}, std::move(*rdp)});
    }
    return requests;
}

std::optional<Dispatcher::RdpTarget> Dispatcher::launch(Type type, const QString &address, const QString &user,
                                                        const QString &password)
{
    const Connection::Tool &tool = Connection::tool(type);
    switch (type) {
    case Type::WinBox:
    case Type::WinBox3: {
        const QStringList arguments = Connection::winboxArguments(address, user, password);
        const std::optional<QString> host =
            m_session.KnockPassword.isEmpty() ? std::nullopt : Connection::knockHost(address);
        if (!host) {
            start(tool.fileName, arguments);
            return std::nullopt;
        }
        // The tool starts once the knock has left: the router would drop its first packets otherwise.
        ++m_pendingStarts;
        m_knocker.knock(*host, m_knockPort, CodePage936::encode(m_session.KnockPassword),
                        [this, fileName = tool.fileName, arguments] {
                            --m_pendingStarts;
                            start(fileName, arguments);
                        });
        return std::nullopt;
    }
    case Type::Ssh:
        start(tool.fileName,
              Connection::puttyArguments(Connection::parseAddress(address, tool.defaultPort), user, password));
        return std::nullopt;
    case Type::Rdp:
        break;
    }
    const Connection::Address parsed = Connection::parseAddress(address, tool.defaultPort);
    if (!m_dialogs.question(QStringLiteral("是否以后台桌面连接？")))
        return RdpTarget{parsed, user, password};
    if (start(tool.fileName, Connection::rdpArguments(parsed, user, password))) {
        // The launcher needs its files for a moment; they go 2 s later, without holding up the window.
        const QString home = ToolNames::homeFolder();
        QTimer::singleShot(2000, [home] { cleanUpLaunchFiles(home); });
    }
    return std::nullopt;
}

void Dispatcher::startRdp2(const RdpTarget &target, const QStringList &switches)
{
    start(QStringLiteral("rdp2.exe"),
          Connection::rdp2Arguments(target.address, target.user, target.password, switches));
}

bool Dispatcher::start(const QString &fileName, const QStringList &arguments)
{
    const QString program = Connection::findTool(m_session.AppDir, fileName);
    if (program.isEmpty() || !m_launcher.start(program, arguments, m_session.AppDir)) {
        // A missing tool is named as it is installed on this system.
        const QString missing = ToolNames::nativeName(fileName);
        m_dialogs.message(QStringLiteral("无法启动 %1。")
                              .arg(QDir::toNativeSeparators(program.isEmpty() ? m_session.AppDir + missing : program)));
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

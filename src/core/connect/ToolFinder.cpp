/*
 * Turns a connection type into the program to start, and words what the user is told when there is
 * none. A Search carries the folders and the user's choices; find() hands it to lookFor(), which
 * tries AppDir and then PATH, and logs the outcome. The candidate lists built by sshClients(),
 * terminals() and rdpClients() serve both the search and missingMessage(), so the programs named
 * to the user are those looked for. Nothing is cached: each call looks at the disk again.
 */
#include "core/connect/ToolFinder.h"

#include "platform/FileUtil.h"
#include "platform/Logging.h"
#include "platform/SecretFifo.h"
#include "platform/TrustStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ToolFinder {

namespace {

const QString Putty = QStringLiteral("putty");
const QString OpenSsh = QStringLiteral("openssh");

// The choice is compared exactly, which works because fromSettingsFile() has put it in lower case.
// A recognised choice is the only candidate, so a missing PuTTY is then not replaced by OpenSSH.
QStringList sshClients(const Search &search)
{
    if (search.sshClient == Putty || search.sshClient == OpenSsh)
        return {search.sshClient};
    return {Putty, OpenSsh};
}

// The candidates in order of preference, empty ones left out and each name once: with "xterm" both
// chosen and in $TERMINAL, the list is xterm, x-terminal-emulator.
QStringList terminals(const Search &search)
{
    QStringList names;
    for (const QString &name : {search.terminal, search.terminalEnv, QStringLiteral("x-terminal-emulator")})
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    return names;
}

// A chosen client stands alone here too: the usual names are tried only when nothing was chosen.
QStringList rdpClients(const Search &search)
{
    if (!search.rdpClient.isEmpty())
        return {search.rdpClient};
    return {QStringLiteral("xfreerdp"), QStringLiteral("xfreerdp3"), QStringLiteral("sdl-freerdp3")};
}

// Both spellings, since file names on Linux differ by case.
const QStringList WinBoxNames{QStringLiteral("WinBox"), QStringLiteral("winbox")};

// The order of the names outranks the order of the folders: the first name in the last folder wins
// over the second name in the first folder.
QString firstFound(const QStringList &names, const QStringList &path)
{
    for (const QString &name : names)
        if (const QString found = findExecutable(name, path); !found.isEmpty())
            return found;
    return QString();
}

} // namespace

// Needs the QCoreApplication to exist, as the helper's path is taken from the running program's
// folder. Whether the helper is there is not checked here.
Search Search::fromEnvironment()
{
    Search search = fromSettingsFile(SettingsTrustStore::filePath(), qEnvironmentVariable("PATH"),
                                     qEnvironmentVariable("TERMINAL"));
    search.askpass = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrova-askpass");
    return search;
}

Search Search::fromSettingsFile(const QString &settingsFile, const QString &pathVariable,
                                const QString &terminalVariable)
{
    // Relative folders are dropped along with empty pieces: "/usr/bin::bin:/opt" leaves /usr/bin
    // and /opt.
    Search search;
    // An empty piece of PATH would mean the current folder: never a place to take a tool from.
    for (const QString &dir : pathVariable.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            search.path << dir;
    search.terminalEnv = terminalVariable.trimmed();
    // Without the file the choices stay empty, which the candidate lists read as their defaults.
    if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        // Only this choice is lowered: it is a keyword, while the terminal and the RDP client are
        // file names, where case counts.
        search.sshClient = settings.value(QStringLiteral("tools/ssh")).toString().trimmed().toLower();
        search.terminal = settings.value(QStringLiteral("tools/terminal")).toString().trimmed();
        search.rdpClient = settings.value(QStringLiteral("tools/rdp")).toString().trimmed();
    }
    return search;
}

QStringList Search::askpassEnvironment(const QString &channel, const QString &user, const QString &host) const
{
    return askpassEnvironment(QList<Answer>{{channel, user, host}});
}

QStringList Search::askpassEnvironment(const QList<Answer> &answers) const
{
    // "force" makes ssh ask the helper even when it has a terminal to ask in.
    QStringList environment{QStringLiteral("SSH_ASKPASS=") + askpass, QStringLiteral("SSH_ASKPASS_REQUIRE=force")};
    for (qsizetype depth = 0; depth < answers.size(); ++depth) {
        const Answer &a = answers[depth];
        // A skipped answer still uses up its depth, so the later ones keep the number of their own
        // ssh: channels for the first and third hosts only give the plain variables and those
        // ending in _2.
        if (a.channel.isEmpty())
            continue;
        const QString suffix = depth == 0 ? QString() : u'_' + QString::number(depth);
        environment << QString::fromLatin1(SecretFifo::AskpassVariable) + suffix + u'=' + a.channel
                    << QString::fromLatin1(SecretFifo::AskpassTargetVariable) + suffix + u'=' + a.user + u'@' + a.host;
    }
    return environment;
}

// A name with a slash is taken as a path and must be absolute; a relative one is refused, since it
// would depend on the current folder. The result is an absolute path, or empty when nothing fits.
QString findExecutable(const QString &name, const QStringList &path)
{
    if (name.isEmpty())
        return QString();
    // A folder can carry the executable bit too, hence the test for a file.
    const auto executable = [](const QString &file) {
        const QFileInfo info(file);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    };
    if (name.contains(u'/'))
        return QDir::isAbsolutePath(name) ? executable(name) : QString();
    for (const QString &dir : path)
        if (const QString found = executable(dir + u'/' + name); !found.isEmpty())
            return found;
    return QString();
}

namespace {

// A file in AppDir that fails the ownership test does not end the search: its path goes to
// `passedOver` and PATH is tried next, so `passedOver` can be set although a tool is returned.
// `rdp2` changes only the file name looked for in AppDir.
std::optional<Found> lookFor(const QString &appDir, Connection::Type type, bool rdp2, const Search &search,
                             QString *passedOver)
{
    using Connection::Type;
    const QString appDirFile = rdp2 ? QStringLiteral("rdp2.exe") : Connection::tool(type).fileName;
    if (const QString own = Connection::findTool(appDir, appDirFile); !own.isEmpty()) {
        // It would run as us with the password: only a file nobody else could have put there or changed.
        if (FileUtil::ownedProgram(own))
            return Found{Kind::AppDir, own, QString()};
        qCInfo(logConnect) << "passed over" << own << "in AppDir: not owned by the user or root, or writable by others";
        if (passedOver)
            *passedOver = own;
    }
    if (search.path.isEmpty())
        return std::nullopt;
    switch (type) {
    case Type::WinBox:
    case Type::WinBox3:
        if (const QString winbox = firstFound(WinBoxNames, search.path); !winbox.isEmpty())
            return Found{Kind::WinBox, winbox, QString()};
        return std::nullopt;
    case Type::Ssh:
        for (const QString &client : sshClients(search)) {
            if (client == Putty) {
                if (const QString putty = findExecutable(Putty, search.path); !putty.isEmpty())
                    return Found{Kind::Putty, putty, QString()};
                continue;
            }
            // OpenSSH counts only together with a terminal: ssh without one is treated as not
            // found, and the next client, if there is one, has its turn.
            if (std::optional<Found> openSsh = findOpenSsh(search))
                return openSsh;
        }
        return std::nullopt;
    case Type::Rdp:
        if (const QString freerdp = firstFound(rdpClients(search), search.path); !freerdp.isEmpty())
            return Found{Kind::FreeRdp, freerdp, QString()};
        return std::nullopt;
    }
    // Reached only by a value outside the enum, as each case above returns.
    return std::nullopt;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::AppDir:
        return "in AppDir";
    case Kind::Putty:
        return "PuTTY on PATH";
    case Kind::OpenSsh:
        return "ssh on PATH";
    case Kind::FreeRdp:
        return "FreeRDP on PATH";
    case Kind::WinBox:
        return "WinBox on PATH";
    }
    return "";
}

} // namespace

// The terminal is looked for on its own, so ssh and the terminal may come from different folders.
std::optional<Found> findOpenSsh(const Search &search)
{
    const QString ssh = findExecutable(QStringLiteral("ssh"), search.path);
    const QString terminal = firstFound(terminals(search), search.path);
    if (ssh.isEmpty() || terminal.isEmpty())
        return std::nullopt;
    return Found{Kind::OpenSsh, ssh, terminal};
}

std::optional<Found> find(const QString &appDir, Connection::Type type, bool rdp2, const Search &search,
                          QString *passedOver)
{
    // For the log only, as are the names from kindName(); neither is translated here.
    const QString what = Connection::tool(type).typeText + (rdp2 ? QStringLiteral(" (rdp2)") : QString());
    std::optional<Found> found = lookFor(appDir, type, rdp2, search, passedOver);
    if (!found)
        qCInfo(logConnect).noquote() << "no tool for" << what << "in" << appDir << "nor on PATH"
                                     << search.path.join(QDir::listSeparator());
    else if (found->kind == Kind::OpenSsh)
        qCInfo(logConnect).noquote() << "tool for" << what << kindName(found->kind) << found->program
                                     << "in the terminal" << found->terminal;
    else
        qCInfo(logConnect).noquote() << "tool for" << what << kindName(found->kind) << found->program;
    return found;
}

QString passedOverMessage(const QString &program)
{
    return QCoreApplication::translate("ToolFinder",
                                       "没有使用 %1：它或它所在的文件夹不属于你（或 root），或其他用户可以修改它。")
        .arg(QDir::toNativeSeparators(program));
}

QString missingMessage(Connection::Type type, const Search &search, const QString &appDir)
{
    using Connection::Type;
    QString message = QCoreApplication::translate("Connection", Connection::tool(type).missingMessage);
    if (search.path.isEmpty())
        return message;
    // Installed from a package, "the program's folder" is no folder the user knows: it is named, and PATH offered.
    if (message.endsWith(u'。') || message.endsWith(u'.'))
        message.chop(1);
    const QString either = QCoreApplication::translate("ToolFinder", " 或 ");
    QString names;
    switch (type) {
    case Type::WinBox:
    case Type::WinBox3:
        names = WinBoxNames.join(either);
        break;
    case Type::Ssh: {
        // A copy, because "openssh" is our keyword and no program's name: it is replaced by ssh
        // with the terminals it could run in. With no choices and no $TERMINAL the names are putty
        // and ssh with x-terminal-emulator.
        QStringList clients = sshClients(search);
        if (clients.contains(OpenSsh))
            clients.replace(
                clients.indexOf(OpenSsh),
                QCoreApplication::translate("ToolFinder", "ssh（终端 %1）").arg(terminals(search).join(either)));
        names = clients.join(either);
        break;
    }
    case Type::Rdp:
        names = rdpClients(search).join(either);
        break;
    }
    // All three values go in by one arg() call, which fills them in a single pass: a "%1" inside
    // the folder's path stays as it is.
    return QCoreApplication::translate("ToolFinder", "%1（%2），或将 %3 放在 PATH 中的目录里。")
        .arg(message, QDir::toNativeSeparators(appDir), names);
}

} // namespace ToolFinder

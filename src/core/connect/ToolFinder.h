#pragma once

#include "core/connect/Connection.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which program a connection starts: a tool the user put into AppDir first (it gets the AppDir argument vectors
// unchanged), otherwise what a Linux desktop has on PATH.
namespace ToolFinder {

// Where to look and what the user chose. Empty path: AppDir only.
struct Search
{
    QStringList path;    // the folders of PATH, in order
    QString sshClient;   // "putty" or "openssh"; anything else: PuTTY first, then OpenSSH
    QString terminal;    // the terminal OpenSSH runs in; empty: $TERMINAL, then x-terminal-emulator
    QString terminalEnv; // $TERMINAL
    QString rdpClient;   // the FreeRDP program; empty: xfreerdp, xfreerdp3, sdl-freerdp3
    QString askpass;     // our askpass helper, which hands ssh the password

    // PATH and TERMINAL from the environment, the choices from the settings file (group "tools": ssh, terminal,
    // rdp), the askpass helper beside the running program.
    static Search fromEnvironment();
    static Search fromSettingsFile(const QString &settingsFile, const QString &pathVariable,
                                   const QString &terminalVariable);

    // What ssh needs to ask our helper, which reads the password from the pipe `channel` for the password
    // question of `user` at `host` only.
    QStringList askpassEnvironment(const QString &channel, const QString &user, const QString &host) const;
    // The same for a chain: the first answer is for the ssh we start, each next one for the ssh that one starts to
    // reach the jump host before it (-J), outward. An empty channel leaves that host's question to the user.
    struct Answer
    {
        QString channel, user, host;
    };
    QStringList askpassEnvironment(const QList<Answer> &answers) const;
};

enum class Kind {
    AppDir,  // a tool in AppDir
    Putty,   // PuTTY from PATH
    OpenSsh, // ssh from PATH in a terminal
    FreeRdp, // FreeRDP from PATH
    WinBox,  // the native WinBox from PATH
};

struct Found
{
    Kind kind;
    QString program;  // the file to start
    QString terminal; // OpenSsh: the terminal ssh runs in
};

// What a launch of this type starts; rdp2 is the RDP options window's tool. Nothing when nothing is there. A tool
// in AppDir that another user could have put there or changed is passed over for PATH; `passedOver` then gets
// its path.
std::optional<Found> find(const QString &appDir, Connection::Type type, bool rdp2, const Search &search,
                          QString *passedOver = nullptr);

// OpenSSH in a terminal from PATH, whatever the choice of ssh client: what goes through jump hosts.
std::optional<Found> findOpenSsh(const Search &search);

// What the user is told of a tool in AppDir that was passed over.
QString passedOverMessage(const QString &program);

// The type's missing-tool message. When PATH was searched too, it names the program folder `appDir` and says
// that the programs looked for there would do as well.
QString missingMessage(Connection::Type type, const Search &search, const QString &appDir);

// An executable file: a path as it is, a bare name in the folders in order.
QString findExecutable(const QString &name, const QStringList &path);

} // namespace ToolFinder

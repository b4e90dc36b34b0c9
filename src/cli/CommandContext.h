#pragma once

#include "cli/Cli.h"
#include "core/hosts/Entries.h"
#include "core/session/AppPaths.h"
#include "core/session/Session.h"
#include "core/vault/StoredCodes.h"

#include <QTextStream>

#include <functional>
#include <optional>

class QJsonDocument;

namespace Cli {

class CommandLine;

// What every command works with: the command line, the terminal's streams, the session, and the steps they
// share (unlocking, answers, confirmation, the entry the command names).
class CommandContext
{
public:
    CommandContext(Environment &env, const CommandLine &line);

    Environment &env() { return m_env; }
    const CommandLine &line() const { return m_line; }
    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }
    Session &session() { return m_session; }
    // The folder of the vault and why it is that one.
    const AppPaths::Choice &appDir() const { return m_appDir; }
    void setAppDir(const AppPaths::Choice &choice)
    {
        m_appDir = choice;
        m_session.setAppDir(choice.dir);
    }
    // The unlocked vault under the keys of the sign-in; after unlock().
    EntryStore &store() { return m_session.store(); }

    // The sign-in of the login window, with its decision, levels and messages.
    ExitCode unlock();

    // The entry's key, the stored form of its name; none, and said why, when the level's key is not defined.
    std::optional<QString> entryKey(const QString &name);
    // The preamble of every command on one entry: unlock, then `ready` (what the command checks in the open
    // vault first, when given), the entry's key, and `find`, which looks the entry up by its key and may act on
    // it. When `find` finds nothing, the entry is not there.
    using Find = std::function<bool(const QString &key)>;
    ExitCode findEntry(const QString &name, const Find &find, const std::function<ExitCode()> &ready = {});
    // findEntry with the editor's load as `find`.
    struct LoadedEntry
    {
        QString key;
        Entries::Fields fields;
    };
    ExitCode loadEntry(const QString &name, std::optional<LoadedEntry> &entry,
                       const std::function<ExitCode()> &ready = {});

    // A password or another secret answer: from standard input with --password-stdin, else typed at the terminal
    // without echo. None, and said why, when there is none.
    std::optional<QString> readAnswer(const QString &prompt, const QString &what);
    // A question the window would ask: --yes answers it, else the user at the terminal.
    bool confirm(const QString &question);
    ExitCode notConfirmed();

    ExitCode fail(ExitCode code, const QString &text);
    void writeOut(const QByteArray &bytes);
    void writeJson(const QJsonDocument &doc);

private:
    bool passwordStdin() const;

    Environment &m_env;
    const CommandLine &m_line;
    QTextStream m_out;
    QTextStream m_err;
    Session m_session;
    bool m_initialPasswordWarned = false; // said once per run, however often the vault is unlocked
    AppPaths::Choice m_appDir{QString(), AppPaths::Reason::Option};
};

} // namespace Cli

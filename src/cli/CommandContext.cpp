/*
 * Opens the vault for a command, finds the entry it names, and carries questions, messages and
 * output over the terminal or the standard streams. A command on one entry goes through findEntry
 * or loadEntry, which unlock first, then turn the name into its stored key, then look it up.
 * Whatever uses store() relies on an earlier unlock() that returned Done. Failures are written to
 * the error stream where they are found, so a caller that gets an exit code back need only pass it
 * on.
 */
#include "cli/CommandContext.h"

#include "cli/CommandLine.h"
#include "cli/Terminal.h"
#include "cli/TerminalDialogs.h"
#include "core/signin/SignInFlow.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonDocument>

namespace Cli {

CommandContext::CommandContext(Environment &env, const CommandLine &line)
    : m_env(env), m_line(line), m_out(&env.out), m_err(&env.err)
{
}

// The switch changes two things together: unlock() leaves the trust store out, and readAnswer()
// takes its lines from standard input instead of the terminal.
bool CommandContext::passwordStdin() const
{
    return m_line.isSet(QStringLiteral("password-stdin"));
}

// The trust token when this machine is trusted, else the typed master password. Only the level-upgrade offer is
// never taken: a command opens the vault at the level it has.
ExitCode CommandContext::unlock()
{
    // A vault of an older layout is brought up to date by the window program's F1 alone, after its warning to
    // make a backup; the login window's "press F1" means nothing here.
    m_session.openVault();
    if (m_session.vault->needsSchemaUpgrade())
        return fail(Failed,
                    QCoreApplication::translate(
                        "CommandContext", "数据文件是旧版本的格式，本命令不能使用。请先做好备份，再用窗口程序打开它，"
                                          "在登录窗口按 F1 升级。"));
    NoTrust noTrust;
    TrustStore &trust = passwordStdin() ? static_cast<TrustStore &>(noTrust) : m_env.trust;
    // A keyring that does not answer in time is no keyring: the settings file is what is left.
    loadAndWait(trust, m_session.AppDir, m_env.trustWaitMs);
    TerminalDialogs dialogs(m_err, [](const QString &) { return false; });
    SignInFlow flow(m_session, dialogs, trust, m_env.machineKey);
    SignInFlow::Outcome outcome = flow.startUp();
    // Waiting here leads to the typed master password, which is read and tried once. A second
    // Waiting ends in Locked below, so a wrong password ends the command instead of asking again.
    if (outcome == SignInFlow::Outcome::Waiting) {
        const std::optional<QString> typed = readAnswer(QCoreApplication::translate("CommandContext", "主密码："),
                                                        QCoreApplication::translate("CommandContext", "主密码"));
        if (!typed)
            return Locked;
        outcome = flow.signIn(*typed);
    }
    switch (outcome) {
    case SignInFlow::Outcome::SignedIn:
        if (m_session.UsesInitialPassword && !m_initialPasswordWarned) {
            m_initialPasswordWarned = true;
            m_err << QCoreApplication::translate("SignInFlow", InitialPasswordWarning)
                  << QCoreApplication::translate("CommandContext", "请用 kestrova-cli passwd 修改主密码。") << Qt::endl;
        }
        return Done;
    case SignInFlow::Outcome::Waiting:
        return Locked; // "密码错误！" has been said
    case SignInFlow::Outcome::Exit:
        break;
    }
    return Failed;
}

std::optional<QString> CommandContext::entryKey(const QString &name)
{
    const std::optional<QString> key = store().key(name);
    if (!key)
        m_err << QCoreApplication::translate("CommandContext",
                                             "当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。")
              << Qt::endl;
    return key;
}

ExitCode CommandContext::findEntry(const QString &name, const Find &find, const std::function<ExitCode()> &ready)
{
    // Done is 0, so this branch is taken for failures alone.
    if (const ExitCode rc = unlock())
        return rc;
    // Runs before the key is made and looked up, so a refusal by `ready` is reported ahead of a
    // missing entry.
    if (ready) {
        if (const ExitCode rc = ready())
            return rc;
    }
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    if (!find(*key))
        return fail(NotFound, QCoreApplication::translate("CommandContext", "没有名为“%1”的条目。").arg(name));
    return Done;
}

ExitCode CommandContext::loadEntry(const QString &name, std::optional<LoadedEntry> &entry,
                                   const std::function<ExitCode()> &ready)
{
    // `entry` must arrive empty: has_value() is what reports the find, so a value left in it from
    // before would pass for a loaded entry.
    const auto load = [this, &entry](const QString &key) {
        if (std::optional<Entries::Fields> f = store().load(key))
            entry = LoadedEntry{key, std::move(*f)};
        return entry.has_value();
    };
    return findEntry(name, load, ready);
}

std::optional<QString> CommandContext::readAnswer(const QString &prompt, const QString &what)
{
    std::optional<QString> answer;
    if (passwordStdin()) {
        // At the end of input readLine gives no bytes and `answer` stays unset; a blank line still
        // holds its "\n" and becomes an empty answer, which is not the same. "abc\r\n" loses the
        // "\n" first, then the "\r", leaving "abc".
        QByteArray line = m_env.in.readLine();
        if (!line.isEmpty()) {
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            answer = QString::fromUtf8(line);
            line.fill('\0');
        }
    } else if (m_env.terminal) {
        answer = m_env.terminal->readLine(prompt, false);
    }
    if (!answer) {
        m_err << (passwordStdin()
                      ? QCoreApplication::translate("CommandContext", "标准输入里没有%1。").arg(what)
                      : QCoreApplication::translate("CommandContext",
                                                    "没有读到%1：没有终端时请用 --password-stdin 从标准输入提供。")
                            .arg(what))
              << Qt::endl;
    }
    return answer;
}

bool CommandContext::confirm(const QString &question)
{
    if (m_line.isSet(QStringLiteral("yes")))
        return true;
    // Asked at the terminal even with --password-stdin, so a question never uses up a password
    // line. The reply is trimmed and lowered, so " Y " agrees; an empty line is a no.
    const std::optional<QString> answer =
        m_env.terminal ? m_env.terminal->readLine(question + QStringLiteral(" [y/N] "), true) : std::nullopt;
    if (!answer) {
        m_err << question << Qt::endl
              << QCoreApplication::translate("CommandContext", "没有终端可以回答：请加 --yes。") << Qt::endl;
        return false;
    }
    const QString a = answer->trimmed().toLower();
    // The Chinese yes is taken in every language.
    return a == QLatin1String("y") || a == QLatin1String("yes") || a == QStringLiteral("是");
}

ExitCode CommandContext::notConfirmed()
{
    return fail(Usage, QCoreApplication::translate("CommandContext", "没有确认，未作修改。"));
}

ExitCode CommandContext::fail(ExitCode code, const QString &text)
{
    m_err << text << Qt::endl;
    return code;
}

void CommandContext::writeOut(const QByteArray &bytes)
{
    // m_out buffers its text while the write below goes straight to the device. Without the flush,
    // text written earlier could come out after these bytes.
    m_out.flush();
    m_env.out.write(bytes);
}

void CommandContext::writeJson(const QJsonDocument &doc)
{
    writeOut(doc.toJson(QJsonDocument::Indented));
}

} // namespace Cli

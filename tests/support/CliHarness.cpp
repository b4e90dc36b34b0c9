/*
 * Runs the command line inside the test process, with buffers for its streams, and hands back the
 * exit code and output. Trust store, launcher and terminal belong to the CliUser, so what one run
 * leaves in them is there for the next. The free functions supply vault rows and read notes and
 * listings back for comparison.
 */
#include "support/CliHarness.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

namespace CliTest {

std::optional<QString> ScriptedTerminal::readLine(const QString &prompt, bool echo)
{
    prompts << prompt;
    echoes << echo;
    // Called before the answers are looked at, so it can still append the answer to this very
    // prompt.
    if (whileAsking)
        whileAsking(prompt);
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}

Result CliUser::run(const QStringList &arguments, const QByteArray &input)
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Cli::Environment env(in, out, err, trust, machineKey, launcher, knocker);
    env.outIsTerminal = outIsTerminal;
    env.terminal = hasTerminal ? &terminal : nullptr;
    env.executableDir = executableDir; // unless a test says otherwise, only --app-dir leads to the vault
    env.knockPort = knockPort;
    env.rdpCleanUpWaitMs = 0;
    Result r;
    const QStringList option = appDir.isEmpty() ? QStringList() : QStringList{u"--app-dir"_s, appDir};
    r.code = Cli::run(QStringList{u"kestrova-cli"_s} + option + arguments, env);
    // Kept raw as well, since decoding replaces invalid UTF-8 and would hide it.
    r.outBytes = out.data();
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    r.unread = in.bytesAvailable();
    return r;
}

QList<EntryRow> officeEntries()
{
    EntryRow core = host(u"core-router"_s, u"10.0.0.1"_s).star(u"1"_s, u"2026-01-02 03:04:05"_s);
    core.remark = u"第一行\n第二行\t完"_s;
    return {core, host(u"Edge-Switch"_s, u"10.0.0.2"_s).group(u"机房"_s),
            host(u"edge-router"_s, u"10.0.0.3"_s).group(u"机房"_s),
            host(u"北京防火墙"_s, u"10.0.0.4"_s).recycled(u"1"_s), host(u"no-address"_s, u""_s)};
}

QList<Note> readNotes(const QString &path, const QString &password, SecurityLevel level)
{
    OpenVault v(path, password, level);
    return TestVault::readNotes(*v.db, v.keys);
}

QStringList listedNames(const QString &out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // the header
    QStringList names;
    for (const QString &l : lines)
        names << l.section(u'\t', 0, 0);
    return names;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // On failure this returns from writeFile() only; the caller carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace CliTest

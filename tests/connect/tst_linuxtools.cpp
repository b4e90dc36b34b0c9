/*
 * Checks how SSH, RDP and WinBox clients are found and started on Linux, and how each of them gets
 * its password. The rules of ToolFinder, Connection and FreeRdpReport are tested by tables of
 * plain inputs and results. The whole flow is tested through the harness's dispatcher, which
 * starts shell scripts that stand for the real clients and log their arguments and what they read.
 * Those tests need the scripts, the tool search and the scripted dialog answers in place before
 * doubleClick, and then wait, because the tools are separate processes. The askpass helper runs
 * for real on a pseudo-terminal, and SecretFifo works on real named pipes.
 */
#include "core/connect/Connection.h"
#include "core/connect/FreeRdpReport.h"
#include "core/connect/ToolFinder.h"
#include "platform/SecretFifo.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Connection::Type;
using ToolFinder::Kind;

// Lets Type be a column of the test tables, from which QFETCH takes it back by its meta type.
Q_DECLARE_METATYPE(Type)

namespace {

// A file in the temporary folder; executable unless told otherwise.
void writeTool(const QString &path, bool executable = true)
{
    // Tools go into folders such as a/ and b/ that may not exist yet; mkpath also succeeds when
    // the folder is already there, so several tools can share one.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed QVERIFY would only leave this helper and let the test go on without its tool;
    // qFatal ends the whole program.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    // The mode is set outright instead of being left to the umask: 0700 for a tool that may run,
    // 0600 for one that may not. Group and others get nothing, which the AppDir check needs before
    // it accepts a file.
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        mode |= QFileDevice::ExeOwner;
    f.setPermissions(mode);
}

// The settings file beside the program in `folder`, holding `text`; no file when the text is empty. Its path.
QString writeSettings(const QString &folder, const QString &text)
{
    const QString path = QDir(folder).filePath(u"kestrova.ini"_s);
    // The caller then hands fromSettingsFile a path with no file behind it, which has to mean the
    // same as no choice made.
    if (text.isEmpty())
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The text reaches the disk when f is destroyed on return, so it is complete before the caller
    // reads the settings.
    f.write(text.toUtf8());
    return path;
}

// A tool on PATH that logs like the harness's AppDir tools, answers --version with `version` and ends with `exitCode`.
// `extra` is shell text run after the log line; what it prints to $log is part of the record.
void writePathTool(const ConnectHarness &h, const QString &path, const QString &version, int exitCode,
                   const QByteArray &extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // A record is the tool's name taken from $0, the working folder, then one line per argument,
    // closed by --end--. What EXTRA logs falls before --end-- and so reads back as further
    // arguments. The --version branch ends before anything is logged, so asking a tool for its
    // version never counts as a call.
    QByteArray script = R"sh(#!/bin/sh
log='LOG'
if [ "$1" = --version ]; then printf '%s\n' 'VERSION'; exit 0; fi
r="${0##*/}
$(pwd -P)"
for a in "$@"; do r="$r
$a"; done
printf '%s\n' "$r" >> "$log"
EXTRA
printf -- '--end--\n' >> "$log"
exit CODE
)sh";
    // The markers are replaced one after another over the whole text, so a value put in early is
    // searched again for the later markers. A log path must not contain VERSION, EXTRA or CODE in
    // capitals, and extra must not contain CODE.
    script.replace("LOG", QFile::encodeName(h.logPath()))
        .replace("VERSION", version.toUtf8())
        .replace("EXTRA", extra)
        .replace("CODE", QByteArray::number(exitCode));
    f.write(script);
    f.close();
    // Without the owner's right to run it the lookup would pass over the tool, as it does over
    // a/putty! in lookup_data.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// PuTTY logs what it read from its -pwfile.
const QByteArray ReadPasswordFile = R"sh(prev=
for a in "$@"; do
    [ "$prev" = -pwfile ] && printf 'read:%s\n' "$(cat "$a")" >> "$log"
    prev=$a
done)sh";
// FreeRDP logs the line its standard input holds, and anything after it.
const QByteArray ReadStandardInput = R"sh(IFS= read -r pw; printf 'read:%s\n' "$pw" >> "$log"
if IFS= read -r more; then printf 'more:%s\n' "$more" >> "$log"; fi)sh";
// The terminal asks the askpass helper as ssh would: the password once, then again (no answer).
const QByteArray AskTwice = R"sh(printf 'require:%s\n' "$SSH_ASKPASS_REQUIRE" >> "$log"
printf 'read:%s\n' "$("$SSH_ASKPASS" "admin@10.0.0.1's password: ")" >> "$log"
"$SSH_ASKPASS" "admin@10.0.0.1's password: " < /dev/null > /dev/null 2>&1 || printf 'again:refused\n' >> "$log")sh";

// A FreeRDP on PATH that plays one run of `runs` per start: it logs the password line of its standard input,
// writes the run's output (as FreeRDP 2.11 writes it) and adds the run's line to known_hosts2 as /cert:tofu
// does; then it ends with the run's exit code, or stays connected until the test ends it.
struct FakeRun
{
    // Printed only after the log record is closed and the trusts line is added, so the store
    // already holds the new line when the program reads that FreeRDP is connected.
    QByteArray output;
    int exitCode = 0;  // -1: stays
    QByteArray trusts; // a line it adds to known_hosts2
};

// Each run becomes three files, outN, trustsN and codeN, and a file named count holds the number
// of starts so far. With two runs the first start raises count to 1 and plays out1, the second
// raises it to 2 and plays out2. A start beyond the list is still logged, so comparing the number
// of calls with runs.size() finds it.
void writeFakeFreeRdp(const ConnectHarness &h, const QString &bin, const QList<FakeRun> &runs)
{
    const QString dir = h.dir.path() + u"fake/"_s;
    QDir().mkpath(dir);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // Numbered from 1, because the script raises its counter before it uses it.
        const QString n = QString::number(i + 1);
        QFile out(dir + u"out"_s + n);
        QFile trusts(dir + u"trusts"_s + n);
        if (!out.open(QIODevice::WriteOnly) || !trusts.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake's runs");
        out.write(runs[i].output);
        trusts.write(runs[i].trusts);
        QFile code(dir + u"code"_s + n);
        if (!code.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake's runs");
        code.write(QByteArray::number(runs[i].exitCode));
    }
    // This part closes the record with its own --end--, since a run that stays connected never
    // reaches the one in writePathTool's script. It always leaves by exec or exit, so the outer
    // --end-- is not written a second time. exec puts sleep in the shell's place under the same
    // process id, so the logged pid names the process that stays. The pid has to remain the last
    // line of the record: freerdpOutcome reads it with args.last().
    QByteArray extra = R"sh(dir='DIR'
n=$(($(cat "$dir/count" 2>/dev/null || echo 0) + 1)); echo $n > "$dir/count"
IFS= read -r pw; printf 'read:%s\n' "$pw" >> "$log"
code=$(cat "$dir/code$n")
printf 'pid:%s\n' $$ >> "$log"
printf -- '--end--\n' >> "$log"
known="$XDG_CONFIG_HOME/freerdp/known_hosts2"
if [ -s "$dir/trusts$n" ]; then mkdir -p "$(dirname "$known")"; cat "$dir/trusts$n" >> "$known"; fi
cat "$dir/out$n"
if [ "$code" = -1 ]; then exec sleep 600; fi
exit $code)sh";
    extra.replace("DIR", QFile::encodeName(dir));
    // The exit code 0 given here is not reached, as extra ends the script with the run's own code.
    // --version is answered before extra, so asking for it uses up no run.
    writePathTool(h, bin + u"/xfreerdp"_s, u"This is FreeRDP version 2.11.7 (2.11.7)"_s, 0, extra);
}

// FreeRDP 2.11's lines, as it wrote them against freerdp-shadow-cli.
QByteArray stateLines(const QList<QByteArray> &states)
{
    // Each pair of neighbours makes one line: three states give two lines, {"INITIAL", "NEGO"}
    // gives one, and fewer than two give none.
    QByteArray lines;
    for (qsizetype i = 1; i < states.size(); ++i)
        lines += "[07:35:08:140] [15065:15075] [DEBUG][com.freerdp.core.connection] - rdp_client_transition_to_state "
                 "CONNECTION_STATE_" +
                 states[i - 1] + " --> CONNECTION_STATE_" + states[i] + "\n";
    return lines;
}
// A warning that comes with good connections too: it is part of Connected, for which the program
// must say nothing, and so must not be taken for a failure by itself.
const QByteArray SelfSigned =
    "[07:33:29:246] [13250:13254] [WARN][com.freerdp.crypto] - Certificate verification failure 'self-signed "
    "certificate (18)' at stack position 0\n[07:33:29:246] [13250:13254] [WARN][com.freerdp.crypto] - CN = vm\n";
// The prompt "Password: " has no line break, so the first log line follows it on the same line.
// The end holds both kinds of line that the /log-filters switch asks for: the state changes up to
// ACTIVE and the gdi line.
const QByteArray Connected =
    "Password: " + stateLines({"INITIAL", "NEGO"}) + SelfSigned +
    stateLines({"NEGO", "NLA", "MCS_CONNECT", "CAPABILITIES_EXCHANGE", "FINALIZATION", "ACTIVE"}) +
    "[07:35:03:946] [14976:14977] [INFO][com.freerdp.gdi] - Local framebuffer format  "
    "PIXEL_FORMAT_BGRX32\n";
// Differs from NewPrint in its first pair only, 38 against 37, so old and new are told apart only
// where the whole fingerprint is compared or shown.
const QByteArray OldPrint =
    "38:d7:bb:02:ed:f4:a1:86:51:1c:6d:68:04:4d:4e:53:d5:b8:98:8f:0d:5d:bd:75:45:93:d7:09:45:44:b1:eb";
const QByteArray NewPrint =
    "37:d7:bb:02:ed:f4:a1:86:51:1c:6d:68:04:4d:4e:53:d5:b8:98:8f:0d:5d:bd:75:45:93:d7:09:45:44:b1:eb";
QByteArray changedOutput(const QByteArray &knownHosts)
{
    return "Password: " + stateLines({"INITIAL", "NEGO"}) + SelfSigned +
           "[07:33:29:248] [13250:13254] [ERROR][com.freerdp.crypto] - The host key for 10.0.0.1:2222 has changed\n"
           "[07:33:29:248] [13250:13254] [ERROR][com.freerdp.crypto] - @    WARNING: REMOTE HOST IDENTIFICATION HAS "
           "CHANGED!     @\n"
           "[07:33:29:248] [13250:13254] [ERROR][com.freerdp.crypto] - The fingerprint for the host key sent by the "
           "remote host is " +
           NewPrint + "\n[07:33:29:248] [13250:13254] [ERROR][com.freerdp.crypto] - Add correct host key in " +
           knownHosts +
           " to get rid of this message.\n"
           "!!!Certificate for 10.0.0.1:2222 (RDP-Server) has changed!!!\n\nNew Certificate details:\n"
           "\tCommon Name: vm\n\tSubject:     CN = vm\n\tIssuer:      CN = vm\n\tThumbprint:  " +
           NewPrint +
           "\n\nOld Certificate details:\n\tSubject:     CN = vm\n\tIssuer:      CN = vm\n\tThumbprint:  " + OldPrint +
           "\n\nThe above X.509 certificate does not match the certificate used for previous connections.\n"
           "[07:33:29:248] [13250:13254] [ERROR][com.freerdp.crypto] - certificate not trusted, aborting.\n"
           "[07:33:29:248] [13250:13254] [ERROR][com.freerdp.core] - transport_connect_tls:freerdp_set_last_error_ex "
           "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n";
}
// The same two lines serve two rows with different meanings. After NEGO --> NLA they stand for a
// login that was not accepted; after a session was connected they are just quoted. The states
// before them decide, not the error name.
const QByteArray TransportFailed =
    "[07:35:09:350] [15065:15075] [ERROR][com.freerdp.core.transport] - BIO_read returned a system error 0: Success\n"
    "[07:35:09:350] [15065:15075] [ERROR][com.freerdp.core] - transport_read_layer:freerdp_set_last_error_ex "
    "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n";
} // namespace

// Placed after the unnamed namespace is closed, because the macro specializes a Qt template and
// that cannot be done from inside another namespace. The tables hold FakeRun in a QList, whose
// meta type builds on this one.
Q_DECLARE_METATYPE(FakeRun)

class TestLinuxTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared. Before a test it calls the slot of
    // the same name ending in _data, and then runs the test once for each row that slot made.
    void lookup_data();
    void lookup();
    void appDirToolNobodyElseCouldWrite_data();
    void appDirToolNobodyElseCouldWrite();
    void settingsAndPath_data();
    void settingsAndPath();
    void missingMessage_data();
    void missingMessage();
    void sshArguments_data();
    void sshArguments();
    void jumpArguments_data();
    void jumpArguments();
    void freerdpAtASocket();
    void failureTextKeepsWhatItQuotes();
    void refusedJump_data();
    void refusedJump();
    void pathToolArguments_data();
    void pathToolArguments();
    void sshThroughJumpHostInTheTerminal();
    void freerdpOutcome_data();
    void freerdpOutcome();
    void askpassOnTheTerminal_data();
    void askpassOnTheTerminal();
    void privateFolderWhenTheNameIsTaken_data();
    void privateFolderWhenTheNameIsTaken();
    void pipeWriterWritesOnlyItsOwnPipe();
};

// program and terminal are given relative to the temporary folder, and they count only when kind
// is not -1. A file name that ends in ! is written without the right to run it.
void TestLinuxTools::lookup_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("rdp2");
    QTest::addColumn<QStringList>("files");   // under the temporary folder: app/ is AppDir, a/ and b/ are on PATH
    QTest::addColumn<QString>("settings");    // the settings file's text
    QTest::addColumn<QString>("terminalEnv"); // $TERMINAL
    QTest::addColumn<int>("kind");            // -1: nothing found
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("terminal");

    const QString none;
    // On PATH there is something for each type, all of it in a/. A row that adds a file to this
    // list therefore tests which one comes first, while a row with its own short list tests what
    // happens when something is missing.
    const QStringList linux{u"a/putty"_s, u"a/ssh"_s, u"a/x-terminal-emulator"_s, u"a/xfreerdp"_s, u"a/WinBox"_s};
    QTest::newRow("AppDir putty before PATH") << Type::Ssh << false << (linux + QStringList{u"app/putty"_s}) << none
                                              << none << int(Kind::AppDir) << u"app/putty"_s << none;
    QTest::newRow("AppDir putty.exe") << Type::Ssh << false << (linux + QStringList{u"app/putty.exe"_s}) << none << none
                                      << int(Kind::AppDir) << u"app/putty.exe"_s << none;
    QTest::newRow("PuTTY from PATH") << Type::Ssh << false << linux << none << none << int(Kind::Putty) << u"a/putty"_s
                                     << none;
    // b/putty is written first, yet a/ comes first on the path: the order of the folders decides,
    // not the order in which the files were made.
    QTest::newRow("the first PATH folder wins") << Type::Ssh << false << QStringList{u"b/putty"_s, u"a/putty"_s} << none
                                                << none << int(Kind::Putty) << u"a/putty"_s << none;
    QTest::newRow("a later PATH folder") << Type::Ssh << false << QStringList{u"b/putty"_s} << none << none
                                         << int(Kind::Putty) << u"b/putty"_s << none;
    // If a/putty counted in spite of its mode, the row would find PuTTY. Passed over, it leaves
    // ssh and its terminal in b/ as the next choice.
    QTest::newRow("not executable is not there")
        << Type::Ssh << false << QStringList{u"a/putty!"_s, u"b/ssh"_s, u"b/x-terminal-emulator"_s} << none << none
        << int(Kind::OpenSsh) << u"b/ssh"_s << u"b/x-terminal-emulator"_s;
    QTest::newRow("OpenSSH without PuTTY")
        << Type::Ssh << false << QStringList{u"a/ssh"_s, u"a/x-terminal-emulator"_s} << none << none
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    // A find of OpenSSH has to name a terminal to run it in. Without one the result is no find at
    // all, not a find with an empty terminal.
    QTest::newRow("OpenSSH needs a terminal")
        << Type::Ssh << false << QStringList{u"a/ssh"_s} << none << none << -1 << none << none;
    // The setting beats PuTTY although a/putty is there, and its value is read without regard to
    // case.
    QTest::newRow("setting openssh") << Type::Ssh << false << linux << u"[tools]\nssh=OpenSSH\n"_s << none
                                     << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    // The ssh setting excludes the other client: ssh and a terminal are both on PATH, and still
    // nothing is found.
    QTest::newRow("setting putty without PuTTY")
        << Type::Ssh << false << QStringList{u"a/ssh"_s, u"a/x-terminal-emulator"_s} << u"[tools]\nssh=putty\n"_s
        << none << -1 << none << none;
    // The ssh setting chooses among the tools on PATH only; a putty in AppDir is still taken
    // before it is considered.
    QTest::newRow("setting openssh keeps AppDir first")
        << Type::Ssh << false << (linux + QStringList{u"app/putty"_s}) << u"[tools]\nssh=openssh\n"_s << none
        << int(Kind::AppDir) << u"app/putty"_s << none;
    QTest::newRow("$TERMINAL before x-terminal-emulator")
        << Type::Ssh << false << (linux + QStringList{u"b/kitty"_s}) << u"[tools]\nssh=openssh\n"_s << u"kitty"_s
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"b/kitty"_s;
    QTest::newRow("the terminal setting before $TERMINAL")
        << Type::Ssh << false << (linux + QStringList{u"b/kitty"_s, u"b/xterm"_s})
        << u"[tools]\nssh=openssh\nterminal=xterm\n"_s << u"kitty"_s << int(Kind::OpenSsh) << u"a/ssh"_s
        << u"b/xterm"_s;
    // Unlike the ssh setting, the choice of a terminal is only a preference. Neither nosuchterm
    // from the settings nor nothere from $TERMINAL exists, so the search goes on to
    // x-terminal-emulator.
    QTest::newRow("a terminal that is not there falls back")
        << Type::Ssh << false << linux << u"[tools]\nssh=openssh\nterminal=nosuchterm\n"_s << u"nothere"_s
        << int(Kind::OpenSsh) << u"a/ssh"_s << u"a/x-terminal-emulator"_s;
    QTest::newRow("rdp from AppDir") << Type::Rdp << false << (linux + QStringList{u"app/rdp"_s}) << none << none
                                     << int(Kind::AppDir) << u"app/rdp"_s << none;
    // With rdp2 set, the name looked for in AppDir is rdp2, so app/rdp does not count and xfreerdp
    // from PATH is taken.
    QTest::newRow("rdp2 is looked for by the options window")
        << Type::Rdp << true << (linux + QStringList{u"app/rdp"_s}) << none << none << int(Kind::FreeRdp)
        << u"a/xfreerdp"_s << none;
    QTest::newRow("rdp2 from AppDir") << Type::Rdp << true << (linux + QStringList{u"app/rdp2.exe"_s}) << none << none
                                      << int(Kind::AppDir) << u"app/rdp2.exe"_s << none;
    // Both programs are in the same folder, so the order of the names decides: xfreerdp3 is tried
    // before sdl-freerdp3.
    QTest::newRow("FreeRDP 3") << Type::Rdp << false << QStringList{u"b/sdl-freerdp3"_s, u"b/xfreerdp3"_s} << none
                               << none << int(Kind::FreeRdp) << u"b/xfreerdp3"_s << none;
    // The chosen program is taken from b/ although a/xfreerdp stands in an earlier folder.
    QTest::newRow("setting rdp") << Type::Rdp << false << (linux + QStringList{u"b/sdl-freerdp3"_s})
                                 << u"[tools]\nrdp=sdl-freerdp3\n"_s << none << int(Kind::FreeRdp)
                                 << u"b/sdl-freerdp3"_s << none;
    QTest::newRow("no FreeRDP") << Type::Rdp << false << QStringList{u"a/putty"_s} << none << none << -1 << none
                                << none;
    QTest::newRow("native WinBox") << Type::WinBox << false << linux << none << none << int(Kind::WinBox)
                                   << u"a/WinBox"_s << none;
    QTest::newRow("winbox in lower case for winbox3") << Type::WinBox3 << false << QStringList{u"b/winbox"_s} << none
                                                      << none << int(Kind::WinBox) << u"b/winbox"_s << none;
    QTest::newRow("winbox3 from AppDir") << Type::WinBox3 << false << (linux + QStringList{u"app/winbox3"_s}) << none
                                         << none << int(Kind::AppDir) << u"app/winbox3"_s << none;
    // On PATH either spelling of WinBox does for both types, but in AppDir the name must be the
    // type's own. The winbox there is not taken for winbox3, and PATH offers nothing.
    QTest::newRow("winbox in AppDir is not winbox3")
        << Type::WinBox3 << false << QStringList{u"app/winbox"_s} << none << none << -1 << none << none;
}

// AppDir first; then PATH in its order, per type, as the settings choose.
void TestLinuxTools::lookup()
{
    QFETCH(Type, type);
    QFETCH(bool, rdp2);
    QFETCH(QStringList, files);
    QFETCH(QString, settings);
    QFETCH(QString, terminalEnv);
    QFETCH(int, kind);
    QFETCH(QString, program);
    QFETCH(QString, terminal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + u'/';
    // Made for each row, so that a row without app/ files looks into an empty AppDir and not into
    // a missing one.
    QDir().mkpath(root + u"app"_s);
    // A copy of each name, because the ! mark is cut off before the name is used as a path.
    for (QString file : files) {
        const bool executable = !file.endsWith(u'!');
        if (!executable)
            file.chop(1);
        writeTool(root + file, executable);
    }
    const QString settingsFile = writeSettings(root, settings);
    // An empty piece and a relative one would mean the current folder: they are left out.
    const QString path = u"::relative:"_s + root + u"a:"_s + root + u"b"_s;
    // Split at the colons, the text gives two empty pieces, "relative", and the absolute a and b.
    // The comparison below lets only the last two through, in their order.
    const ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(settingsFile, path, terminalEnv);
    QCOMPARE(search.path, (QStringList{root + u"a"_s, root + u"b"_s}));

    const std::optional<ToolFinder::Found> found = ToolFinder::find(root + u"app/"_s, type, rdp2, search);
    // The value -1 stands for no find; such a row says nothing about a program, and the test ends
    // here for it.
    QCOMPARE(found.has_value(), kind >= 0);
    if (!found)
        return;
    QCOMPARE(int(found->kind), kind);
    QCOMPARE(found->program, root + program);
    // Only OpenSSH has a terminal. For the other kinds the field must be empty, so root is put
    // only before a name that the row gives.
    QCOMPARE(found->terminal, terminal.isEmpty() ? QString() : root + terminal);
}

// Each row after the first spoils one thing about the tool in app/ or its folder. used tells
// whether that tool may still be taken.
void TestLinuxTools::appDirToolNobodyElseCouldWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("used");

    QTest::newRow("own file in an own folder") << u"own"_s << true;
    QTest::newRow("the file of another user") << u"file owner"_s << false;
    QTest::newRow("a file others may write") << u"file mode"_s << false;
    QTest::newRow("a folder others may write") << u"folder mode"_s << false;
    QTest::newRow("a folder of another user") << u"folder owner"_s << false;
    QTest::newRow("a link to another user's file") << u"link"_s << false;
}

// A tool in AppDir runs as the user with the password: one that another user could have put there or changed
// (the README's old example was a folder under /tmp) is passed over for PATH, and the user is told why.
void TestLinuxTools::appDirToolNobodyElseCouldWrite()
{
    QFETCH(QString, how);
    QFETCH(bool, used);
    // The link row counts here too, because it gives the link's target to another user. The rows
    // that only change a mode run for any user.
    if (::geteuid() != 0 && (how.contains(u"owner"_s) || how == u"link"_s))
        QSKIP("giving a file to another user needs root (CI runs as root)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + u'/';
    const QString app = root + u"app"_s;
    QVERIFY(QDir().mkpath(app));
    // mkpath leaves the mode to the umask. A loose one could make the folder writable by others,
    // and then even the user's own tool would be passed over.
    QVERIFY(::chmod(QFile::encodeName(app).constData(), 0755) == 0);
    // The one to fall back on: whenever the tool in app/ is refused, this one must be found, so
    // found holds a value in every row.
    writeTool(root + u"a/putty"_s, true);
    const QString tool = app + u"/putty"_s;
    // Needs no account behind it, since root can give a file to any number. It only has to be
    // neither root nor the user who runs the test.
    const uid_t other = 54321;
    // The link and the folder it stands in belong to the user; only the file it leads to does not.
    // The check therefore has to look at the target's owner and not only at the link's.
    if (how == u"link"_s) {
        writeTool(root + u"elsewhere/putty"_s, true);
        QVERIFY(::chown(QFile::encodeName(root + u"elsewhere/putty"_s).constData(), other, other) == 0);
        QVERIFY(QFile::link(root + u"elsewhere/putty"_s, tool));
    } else {
        writeTool(tool, true);
    }
    const QByteArray file = QFile::encodeName(tool), folder = QFile::encodeName(app);
    if (how == u"file owner"_s)
        QVERIFY(::chown(file.constData(), other, other) == 0);
    if (how == u"file mode"_s)
        QVERIFY(::chmod(file.constData(), 0777) == 0);
    // The sticky bit, as /tmp has it, keeps other users from removing a file but not from adding
    // one, so it must not excuse a folder that all may write.
    if (how == u"folder mode"_s)
        QVERIFY(::chmod(folder.constData(), 01777) == 0);
    if (how == u"folder owner"_s)
        QVERIFY(::chown(folder.constData(), other, other) == 0);

    const ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), root + u"a"_s, QString());
    QString passedOver;
    const std::optional<ToolFinder::Found> found = ToolFinder::find(app + u'/', Type::Ssh, false, search, &passedOver);
    QVERIFY(found);
    QCOMPARE(found->program, used ? tool : root + u"a/putty"_s);
    // Stays empty when the tool in app/ is used. Otherwise it holds the path as it is spelled in
    // AppDir, which for the link row is the link and not its target.
    QCOMPARE(passedOver, used ? QString() : tool);
    if (!used)
        QCOMPARE(ToolFinder::passedOverMessage(passedOver),
                 u"没有使用 %1：它或它所在的文件夹不属于你（或 root），或其他用户可以修改它。"_s.arg(tool));
}

void TestLinuxTools::settingsAndPath_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("ssh");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("rdp");

    QTest::newRow("no file") << QString() << u""_s << u""_s << u""_s;
    // A file without a [tools] group gives the same empty choices as no file at all.
    QTest::newRow("the token alone") << u"[General]\ntoken=abc\n"_s << u""_s << u""_s << u""_s;
    // " PuTTY " comes back as "putty", without the spaces and in lower case. A terminal may be
    // given as a full path as well as by name.
    QTest::newRow("all three")
        << u"[General]\ntoken=abc\n[tools]\nssh= PuTTY \nterminal=/usr/bin/xterm\nrdp=xfreerdp3\n"_s << u"putty"_s
        << u"/usr/bin/xterm"_s << u"xfreerdp3"_s;
}

// The choices live in the settings file beside the trust token.
void TestLinuxTools::settingsAndPath()
{
    QFETCH(QString, settings);
    QFETCH(QString, ssh);
    QFETCH(QString, terminal);
    QFETCH(QString, rdp);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = writeSettings(dir.path(), settings);
    // $TERMINAL is passed as empty, so that a terminal in the result can come from the settings
    // only.
    const ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(file, u"/usr/bin"_s, QString());
    QCOMPARE(search.sshClient, ssh);
    QCOMPARE(search.terminal, terminal);
    QCOMPARE(search.rdpClient, rdp);
}

void TestLinuxTools::missingMessage_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("message"); // %1: the AppDir

    const QString putty = u"当前目录没有找到putty,请将putty放在本程序同目录"_s;
    // With no folders on PATH there is nothing to suggest there, so the text stops after AppDir
    // and does not name its path; this message is the one without a %1.
    QTest::newRow("AppDir only") << Type::Ssh << QString() << false << putty + u"。"_s;
    QTest::newRow("ssh") << Type::Ssh << QString() << true
                         << putty + u"（%1），或将 putty 或 ssh（终端 x-terminal-emulator） 放在 PATH 中的目录里。"_s;
    QTest::newRow("ssh, putty chosen") << Type::Ssh << u"[tools]\nssh=putty\n"_s << true
                                       << putty + u"（%1），或将 putty 放在 PATH 中的目录里。"_s;
    // The terminals are named in the order find tries them, the chosen one and then
    // x-terminal-emulator. putty is no longer offered for PATH, as the setting rules it out there,
    // but it still is for AppDir, where the setting does not count.
    QTest::newRow("ssh, terminal chosen")
        << Type::Ssh << u"[tools]\nssh=openssh\nterminal=xterm\n"_s << true
        << putty + u"（%1），或将 ssh（终端 xterm 或 x-terminal-emulator） 放在 PATH 中的目录里。"_s;
    QTest::newRow("rdp") << Type::Rdp << QString() << true
                         << u"当前目录没有找到rdp,请将rdp放在本程序同目录（%1），或将 xfreerdp 或 xfreerdp3 或 "
                            u"sdl-freerdp3 放在 PATH 中的目录里。"_s;
    QTest::newRow("winbox")
        << Type::WinBox << QString() << true
        << u"当前目录没有找到winbox,请将winbox放在本程序同目录（%1），或将 WinBox 或 winbox 放在 PATH 中的目录里。"_s;
    // The same split as in the lookup: winbox3 is asked for in AppDir, while on PATH either
    // spelling of WinBox would do.
    QTest::newRow("winbox3")
        << Type::WinBox3 << QString() << true
        << u"当前目录没有找到winbox3,请将winbox3放在本程序同目录（%1），或将 WinBox 或 winbox 放在 PATH 中的目录里。"_s;
}

// Nothing found: the type's message, naming the program folder and what would do on PATH.
void TestLinuxTools::missingMessage()
{
    QFETCH(Type, type);
    QFETCH(QString, settings);
    QFETCH(bool, withPath);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = writeSettings(dir.path(), settings);
    // The temporary folder itself serves as PATH. It holds at most the settings file, so no row
    // can find a tool in it.
    const ToolFinder::Search search =
        ToolFinder::Search::fromSettingsFile(file, withPath ? dir.path() : QString(), QString());
    const QString appDir = dir.path() + u'/';
    QVERIFY(!ToolFinder::find(appDir, type, false, search));
    // arg() on a text without a place marker prints a warning, so the message without %1 is
    // compared as it stands.
    QCOMPARE(ToolFinder::missingMessage(type, search, appDir),
             message.contains(u"%1"_s) ? message.arg(appDir) : message);
}

// extra is what the user typed. The expected order is our port and user, the user's options, our
// --, the host, and last the user's command.
void TestLinuxTools::sshArguments_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("args");

    const QStringList base{u"-p"_s, u"2222"_s, u"-l"_s, u"admin"_s};
    const QString host = u"10.0.0.1"_s;
    const QString end = u"--"_s; // ours, always: the host is never read as an option
    QTest::newRow("none") << QStringList{} << base + QStringList{end, host};
    // -o takes the next word as its value, while -oUserKnownHostsFile=/k carries its value with
    // it. So true is the first word that is neither an option nor a value, and the command begins
    // there.
    QTest::newRow("options and a command")
        << QStringList{u"-o"_s, u"StrictHostKeyChecking=accept-new"_s, u"-oUserKnownHostsFile=/k"_s, u"true"_s}
        << base + QStringList{u"-o"_s,  u"StrictHostKeyChecking=accept-new"_s, u"-oUserKnownHostsFile=/k"_s, end, host,
                              u"true"_s};
    // In -vtL the letters v and t take no value, but L does; as the last letter it takes the next
    // word, 8080:a:80. The command is then uname, and its own -a stays behind it.
    QTest::newRow("flags together, then a value")
        << QStringList{u"-vtL"_s, u"8080:a:80"_s, u"uname"_s, u"-a"_s}
        << base + QStringList{u"-vtL"_s, u"8080:a:80"_s, end, host, u"uname"_s, u"-a"_s};
    // Once the command has begun, a dash means nothing special: this -l belongs to ls and must not
    // reach ssh as a login name.
    QTest::newRow("a command only") << QStringList{u"ls"_s, u"-l"_s} << base + QStringList{end, host, u"ls"_s, u"-l"_s};
    // The user's -- is dropped and ours stands in its place before the host, so there is only one.
    // What followed it is the command, even though -x looks like an option.
    QTest::newRow("-- ends the options") << QStringList{u"-v"_s, u"--"_s, u"-x"_s}
                                         << base + QStringList{u"-v"_s, end, host, u"-x"_s};
    // Placed before the host, this word would make ssh run a program. Behind our -- and the host
    // it is only text for the far side.
    QTest::newRow("a command that looks like an option")
        << QStringList{u"--"_s, u"-oProxyCommand=x"_s} << base + QStringList{end, host, u"-oProxyCommand=x"_s};
}

// kestrova-cli ssh passes the user's arguments as they are: options before the host, the command after it.
void TestLinuxTools::sshArguments()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, args);
    // Called without a chain of jump hosts, which means a direct connection and no -J.
    QCOMPARE(Connection::sshArguments({u"10.0.0.1"_s, u"2222"_s}, u"admin"_s, extra), args);
}

void TestLinuxTools::jumpArguments_data()
{
    QTest::addColumn<QStringList>("hops"); // "user@host:port" each, the first reached first
    QTest::addColumn<QStringList>("ssh");
    QTest::addColumn<QStringList>("forward");

    const QStringList target{u"-p"_s, u"2222"_s, u"-l"_s, u"admin"_s};
    const QString end = u"--"_s;
    // The forward goes from the last jump host (its port 22, its user), through the ones before it.
    const auto forward = [&end](const QString &user, const QStringList &before, const QString &host) {
        // ssh is to run no command here, hence -N. Without ExitOnForwardFailure it would stay
        // connected even when it could not listen, and the client would wait on a forward that is
        // not there.
        return QStringList{u"-N"_s,
                           u"-o"_s,
                           u"ExitOnForwardFailure=yes"_s,
                           u"-o"_s,
                           u"StreamLocalBindUnlink=yes"_s,
                           u"-L"_s,
                           u"127.0.0.1:40000:10.0.0.1:2222"_s,
                           u"-p"_s,
                           u"22"_s,
                           u"-l"_s,
                           user} +
               before + QStringList{end, host};
    };
    // With a single jump host there is none before it, so the forward's own arguments hold no -J.
    QTest::newRow("one jump host") << QStringList{u"ops@bastion:22"_s}
                                   << target + QStringList{u"-J"_s, u"ops@bastion:22"_s, end, u"10.0.0.1"_s, u"true"_s}
                                   << forward(u"ops"_s, {}, u"bastion"_s);
    // -J reaches them in order; the forward starts at the last one, reached through the ones before it.
    QTest::newRow("two, the second IPv6")
        << QStringList{u"ops@bastion:2201"_s, u"root@fe80::1:22"_s}
        << target + QStringList{u"-J"_s, u"ops@bastion:2201,root@[fe80::1]:22"_s, end, u"10.0.0.1"_s, u"true"_s}
        << forward(u"root"_s, {u"-J"_s, u"ops@bastion:2201"_s}, u"fe80::1"_s);
}

// Through jump hosts ssh gets them as one -J list among our options, before the host; a forward goes to the
// target from the last of them.
void TestLinuxTools::jumpArguments()
{
    QFETCH(QStringList, hops);
    QFETCH(QStringList, ssh);
    QFETCH(QStringList, forward);
    Connection::Chain chain;
    for (const QString &hop : hops) {
        // The host may contain colons itself, so the port is what follows the last one. For
        // root@fe80::1:22, at is 4 and colon is 12; the host is the 7 characters from position 5,
        // fe80::1, and the port is 22.
        const qsizetype at = hop.indexOf(u'@'), colon = hop.lastIndexOf(u':');
        // The hop's text also serves as its name. The password pw is in neither expected list, so
        // the comparison also shows that it is not put into the arguments.
        chain.push_back({hop, {hop.mid(at + 1, colon - at - 1), hop.mid(colon + 1)}, hop.left(at), u"pw"_s});
    }
    const Connection::Address target{u"10.0.0.1"_s, u"2222"_s};
    QCOMPARE(Connection::sshArguments(target, u"admin"_s, {u"true"_s}, chain), ssh);
    QCOMPARE(Connection::forwardArguments(chain, u"127.0.0.1:40000"_s, target), forward);
}

// FreeRDP at a forward's Unix socket: the path as the host, the target's port for the certificate's record, the
// certificate checked under the target's name.
void TestLinuxTools::freerdpAtASocket()
{
    // The text a FreeRDP gives to --version decides the spelling. 2.11.7 takes the trust rule and
    // the name in one switch, 2.10.0 needs a switch for each.
    const QStringList certificate =
        Connection::freerdpCertificateSwitches(u"This is FreeRDP version 2.11.7 (2.11.7)"_s, u"desk.example"_s);
    QCOMPARE(certificate, QStringList{u"/cert:tofu,name:desk.example"_s});
    QCOMPARE(Connection::freerdpCertificateSwitches(u"This is FreeRDP version 2.10.0 (2.10.0)"_s, u"desk.example"_s),
             (QStringList{u"/cert-tofu"_s, u"/cert-name:desk.example"_s}));
    // A socket's path has no port in it, so the port goes into a /port: switch of its own; an
    // ordinary address carries it inside /v:, as pathToolArguments_data shows.
    QCOMPARE(Connection::freerdpArguments({u"/run/user/1000/kestrova-1.sock"_s, u"3390"_s}, u"admin"_s,
                                          certificate.first(), {u"/admin"_s}),
             (QStringList{u"/v:/run/user/1000/kestrova-1.sock"_s, u"/port:3390"_s, u"/u:admin"_s,
                          u"/from-stdin:force"_s, u"/cert:tofu,name:desk.example"_s, u"/admin"_s}));
}

// A program's path and FreeRDP's last lines go into the message as they are, never read as its placeholders.
void TestLinuxTools::failureTextKeepsWhatItQuotes()
{
    // If the values were filled in one by one, the %2 in the path would be replaced by the next of
    // them. Here %2, %1 and %3 must all come out as they went in.
    QCOMPARE(FreeRdpReport::otherText(u"/opt/rdp %2/xfreerdp"_s, 131, {u"ERROR %1 %3"_s}),
             u"远程桌面没有连上：/opt/rdp %2/xfreerdp 启动后很快结束（退出码 131）。它最后说：\nERROR %1 %3"_s);
    // With no last lines the sentence ends after the exit code, and the part that introduces them
    // is left out as well.
    QCOMPARE(FreeRdpReport::otherText(u"/opt/%1/xfreerdp"_s, 1, {}),
             u"远程桌面没有连上：/opt/%1/xfreerdp 启动后很快结束（退出码 1）。"_s);
}

// refused is true where a user, host or port could be read as something other than a plain name or
// number once it stands in the -J list.
void TestLinuxTools::refusedJump_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("refused");

    QTest::newRow("plain") << u"ops-1.a_b"_s << u"bastion.example"_s << u"22"_s << false;
    // Letters are not limited to ASCII: the check is about characters with a meaning for the shell
    // or ssh, not about foreign scripts.
    QTest::newRow("letters of any script") << u"运维"_s << u"跳板机"_s << u"22"_s << false;
    QTest::newRow("IPv6") << u"ops"_s << u"::1"_s << u"2222"_s << false;
    // ssh puts the user, host and port into a command line its shell runs.
    QTest::newRow("a user the shell would read") << u"ops;touch /tmp/x"_s << u"bastion"_s << u"22"_s << true;
    QTest::newRow("a user with a quote") << u"o'ps"_s << u"bastion"_s << u"22"_s << true;
    QTest::newRow("a user with a space") << u"o ps"_s << u"bastion"_s << u"22"_s << true;
    QTest::newRow("a user read as an option") << u"-oProxyCommand=x"_s << u"bastion"_s << u"22"_s << true;
    // -J separates its hosts by commas, so a,b@bastion:22 would be read as two of them.
    QTest::newRow("a comma would split the list") << u"a,b"_s << u"bastion"_s << u"22"_s << true;
    QTest::newRow("no user") << u""_s << u"bastion"_s << u"22"_s << true;
    QTest::newRow("a host with a command") << u"ops"_s << u"$(id)"_s << u"22"_s << true;
    QTest::newRow("an IPv6 zone: ssh's own escape") << u"ops"_s << u"fe80::1%eth0"_s << u"22"_s << true;
    // The port is kept as text, so it needs the same check as the names.
    QTest::newRow("a port that is no number") << u"ops"_s << u"bastion"_s << u"22;id"_s << true;
}

void TestLinuxTools::refusedJump()
{
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, refused);
    // An empty result means that the jump host may be used; otherwise the text is the reason to
    // show.
    const std::optional<QString> why = Connection::refusedJump({u"bastion"_s, {host, port}, user, u"pw"_s});
    QCOMPARE(bool(why), refused);
    // The first field is the entry's name, and the reason must quote it so the user knows which
    // entry to change. In the row with the host $(id) the word bastion can come from nowhere else.
    if (why)
        QVERIFY2(why->contains(u"“bastion”"_s), qPrintable(*why));
}

// args is the tool's record after two changes: the pipe's path has become FIFO and the bin folder
// BIN. The read: lines hold the password as the tool received it, so they show that the handover
// worked and not only that it was prepared.
void TestLinuxTools::pathToolArguments_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tool");    // written into bin/ on PATH
    QTest::addColumn<QString>("version"); // what it says to --version
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rdpSize"); // an RDP options size; -1: the background desktop
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("messages");

    // The space, both kinds of quote and the non-ASCII letter would each show a mistake in quoting
    // or encoding on the way to the tool. p must stay equal to the password in pathToolArguments,
    // which spells it out again.
    const QString u = u"admin"_s, p = u"p w\"d 中'"_s;
    const QString fifo = u"FIFO"_s;
    const QStringList none;
    QTest::newRow("PuTTY 0.78 reads a pipe")
        << u"ssh"_s << u"putty"_s << u"PuTTY: Release 0.78"_s << 0 << -1
        << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pwfile"_s, fifo, u"read:"_s + p}
        << none;
    // An empty answer to --version is treated like a new PuTTY: the password goes through the pipe
    // and not into the command line.
    QTest::newRow("PuTTY that does not say")
        << u"ssh"_s << u"putty"_s << u""_s << 0 << -1
        << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s, u, u"-pwfile"_s, fifo, u"read:"_s + p}
        << none;
    // This version is not given -pwfile, so here the password does stand among the arguments, and
    // there is no read: line.
    QTest::newRow("PuTTY 0.76 gets -pw") << u"ssh"_s << u"putty"_s << u"PuTTY: Release 0.76"_s << 0 << -1
                                         << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s,
                                                        u,         u"-pw"_s,      p}
                                         << none;
    // BIN/ssh is only an argument of the terminal. The script that plays the terminal logs it but
    // does not start it, so there is one call and not two.
    QTest::newRow("OpenSSH in a terminal")
        << u"ssh"_s << u"x-terminal-emulator"_s << u""_s << 0 << -1
        << QStringList{u"-e"_s,       u"BIN/ssh"_s,       u"-p"_s,        u"2222"_s,         u"-l"_s, u, u"--"_s,
                       u"10.0.0.1"_s, u"require:force"_s, u"read:"_s + p, u"again:refused"_s}
        << none;
    QTest::newRow("native WinBox") << u"winbox"_s << u"WinBox"_s << u""_s << 0 << -1
                                   << QStringList{u"10.0.0.1:2222"_s, u, p} << none;
    // FreeRDP's switches around the certificate's and the size's; the password is the line it read.
    const auto freerdp = [&](const QString &certificate, const QStringList &switches) {
        // The read: line comes last because the script logs it after the arguments. Anything sent
        // after the password's line would add a more: line and break the comparison.
        return QStringList{u"/v:10.0.0.1:2222"_s, u"/u:"_s + u, u"/from-stdin:force"_s, certificate} + switches +
               QStringList{u"/log-filters:com.freerdp.core.connection:DEBUG,com.freerdp.gdi:INFO"_s, u"read:"_s + p};
    };
    QTest::newRow("FreeRDP 2.11, background desktop")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.11.7 (2.11.7)"_s << 0 << -1
        << freerdp(u"/cert:tofu"_s, {u"/admin"_s}) << none;
    // rdpSize 0 is the first entry of Connection::rdpSizes() and gives /w:1024 /h:768 /console;
    // the 4 in the next row gives /f /console. A change in the order of that list changes what
    // these rows test.
    QTest::newRow("FreeRDP 2.10 spells it /cert-tofu")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.10.0 (2.10.0)"_s << 0 << 0
        << freerdp(u"/cert-tofu"_s, {u"/w:1024"_s, u"/h:768"_s, u"/console"_s}) << none;
    QTest::newRow("FreeRDP 3, full screen")
        << u"mstsc"_s << u"xfreerdp3"_s << u"This is FreeRDP version 3.5.1 (3.5.1)"_s << 0 << 4
        << freerdp(u"/cert:tofu"_s, {u"/f"_s, u"/console"_s}) << none;
    // The script prints nothing to its output, so the message ends after the exit code. The other
    // rows also end at once, but with 0, and nothing is said about them.
    QTest::newRow("FreeRDP failing at once is said")
        << u"mstsc"_s << u"xfreerdp"_s << u"This is FreeRDP version 2.11.7 (2.11.7)"_s << 131 << -1
        << freerdp(u"/cert:tofu"_s, {u"/admin"_s})
        << QStringList{u"远程桌面没有连上：BIN/xfreerdp 启动后很快结束（退出码 131）。"_s};
}

// Without tools in AppDir the double-click starts what PATH has, with each tool's own way to take the password.
void TestLinuxTools::pathToolArguments()
{
    QFETCH(QString, type);
    QFETCH(QString, tool);
    QFETCH(QString, version);
    QFETCH(int, exitCode);
    QFETCH(int, rdpSize);
    QFETCH(QStringList, args);
    QFETCH(QStringList, messages);

    // Declared before the harness, home is in place when the harness is built and is destroyed
    // only after it.
    ConnectTest::TempHome home;
    ConnectHarness h;
    const QString password = u"p w\"d 中'"_s;
    QVERIFY(h.prepare(SecurityLevel::Level3, {EntryBuilder(u"host"_s, u"10.0.0.1:2222"_s, u"admin"_s, password)}, {}));
    const QString bin = h.dir.path() + u"bin"_s;
    // Each script reads the password the way its tool would: from the named file, through the
    // askpass helper or from standard input. WinBox gets it as an argument, so its script needs
    // nothing extra.
    writePathTool(h, bin + u'/' + tool, version, exitCode,
                  tool == u"putty"_s                 ? ReadPasswordFile
                  : tool == u"x-terminal-emulator"_s ? AskTwice
                  : tool.contains(u"freerdp"_s)      ? ReadStandardInput
                                                     : QByteArray());
    // A terminal alone is no find: the lookup also wants an ssh for it to run.
    if (tool == u"x-terminal-emulator"_s)
        writePathTool(h, bin + u"/ssh"_s, QString(), 0);
    // PATH is this one folder, so clients installed on the machine cannot be picked by mistake.
    ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), bin, QString());
    search.askpass = QStringLiteral(KESTROVA_ASKPASS_PATH);
    h.dispatcher.setToolSearch(search);
    // An mstsc double-click first asks about the background desktop. Yes starts FreeRDP at once;
    // No hands back a request for the options window, which the test answers below by calling
    // startRdp2 itself. The answer has to be queued before the double-click.
    if (type == u"mstsc"_s)
        h.dialogs.questionAnswers << (rdpSize < 0);

    const std::vector<Dispatcher::Request> requests = h.dispatcher.doubleClick(u"host"_s, type);
    if (rdpSize >= 0) {
        QCOMPARE(requests.size(), size_t(1));
        h.dispatcher.startRdp2(requests.front().rdp, Connection::rdpSizes().at(rdpSize).switches);
    } else {
        QVERIFY(requests.empty());
    }
    // The tool is another process and writes its record some time after doubleClick has returned,
    // hence the wait.
    QTRY_COMPARE(h.calls().size(), 1);
    const ConnectTest::Call c = h.calls().first();
    QCOMPARE(c.tool, tool);
    // The program may be started by its resolved path, for instance when the temporary folder lies
    // behind a link. Both spellings are turned into BIN.
    const QString canonicalBin = QFileInfo(bin).canonicalFilePath();
    const QString fifoPrefix = SecretFifo::runtimeFolder() + u"/kestrova-"_s;
    QStringList got;
    // The pipe's name changes from run to run, so any argument in the runtime folder that begins
    // with kestrova- and ends in .pw becomes FIFO before the comparison.
    for (QString a : c.args) {
        if (a.startsWith(fifoPrefix) && a.endsWith(u".pw"_s))
            a = u"FIFO"_s;
        got << a.replace(canonicalBin, u"BIN"_s).replace(bin, u"BIN"_s);
    }
    QCOMPARE(got, args);
    // A tool's early end may be judged after its record is written, so the dialogs are read only
    // when no handover is pending. Read sooner, the message about exit code 131 could be missed.
    QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
    QStringList shown = h.dialogs.texts();
    // The question belongs to every mstsc row and is taken out once, so that messages lists only
    // what is said beyond it.
    if (type == u"mstsc"_s)
        shown.removeOne(ConnectTest::BackgroundQuestion);
    for (QString &m : shown)
        m.replace(canonicalBin, u"BIN"_s).replace(bin, u"BIN"_s);
    QCOMPARE(shown, messages);
    // No pipe is left behind.
    QVERIFY(QDir(SecretFifo::runtimeFolder()).entryList({u"kestrova-*.pw"_s}, QDir::System).isEmpty());
}

// Through a jump host the double-click starts OpenSSH in the terminal with -J, PuTTY though it comes first: it
// could not take the jump host's password safely. The ssh we start gets the target's password only; the jump
// host's question, asked by it, is not its to answer.
void TestLinuxTools::sshThroughJumpHostInTheTerminal()
{
    ConnectTest::TempHome home;
    ConnectHarness h;
    const QString password = u"p w\"d 中'"_s;
    EntryBuilder target(u"host"_s, u"10.0.0.1:2222"_s, u"admin"_s, password);
    target.type(u"ssh"_s).via(u"bastion"_s);
    // The entry lists two addresses, and only the first with its port, bastion.example:2200, is
    // expected in the -J argument.
    EntryBuilder bastion(u"bastion"_s, u"bastion.example:2200,10.9.9.9"_s, u"ops"_s, u"jump pw"_s);
    bastion.type(u"ssh"_s);
    QVERIFY(h.prepare(SecurityLevel::Level3, {target, bastion}, {}));
    const QString bin = h.dir.path() + u"bin"_s;
    // For a direct connection this PuTTY would be chosen and given a pipe. The single call by
    // x-terminal-emulator shows that the jump host changes the choice.
    writePathTool(h, bin + u"/putty"_s, u"PuTTY: Release 0.78"_s, 0, ReadPasswordFile);
    // A third question, in the jump host's name, follows the two of AskTwice. jump:refused is
    // logged only if the helper ends with an error instead of giving an answer.
    writePathTool(
        h, bin + u"/x-terminal-emulator"_s, QString(), 0,
        AskTwice + "\n" +
            R"sh("$SSH_ASKPASS" "ops@bastion.example's password: " < /dev/null > /dev/null 2>&1 || printf 'jump:refused\n' >> "$log")sh");
    writePathTool(h, bin + u"/ssh"_s, QString(), 0);
    ToolFinder::Search search = ToolFinder::Search::fromSettingsFile(QString(), bin, QString());
    search.askpass = QStringLiteral(KESTROVA_ASKPASS_PATH);
    h.dispatcher.setToolSearch(search);

    // No request comes back, as ssh has no options window; it is started directly.
    QVERIFY(h.dispatcher.doubleClick(u"host"_s, u"ssh"_s).empty());
    QTRY_COMPARE(h.calls().size(), 1);
    const ConnectTest::Call c = h.calls().first();
    QCOMPARE(c.tool, u"x-terminal-emulator"_s);
    const QStringList expected{u"-e"_s,
                               QFileInfo(bin + u"/ssh"_s).canonicalFilePath(),
                               u"-p"_s,
                               u"2222"_s,
                               u"-l"_s,
                               u"admin"_s,
                               u"-J"_s,
                               u"ops@bastion.example:2200"_s,
                               u"--"_s,
                               u"10.0.0.1"_s,
                               u"require:force"_s,
                               u"read:"_s + password,
                               u"again:refused"_s,
                               u"jump:refused"_s};
    QStringList got = c.args;
    // Position 0 is -e and position 1 the ssh program. The path is resolved on both sides, so a
    // link in the temporary folder's path makes no difference.
    got.replace(1, QFileInfo(got.value(1)).canonicalFilePath());
    QCOMPARE(got, expected);
    // The choice of the terminal over PuTTY is made silently.
    QCOMPARE(h.dialogs.texts(), QStringList());
}

// One run is listed for each expected start of FreeRDP, and the test compares the two counts. Rows
// with one run and a changed certificate thus also prove that it was not started again.
void TestLinuxTools::freerdpOutcome_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("knownBefore"); // known_hosts2 before the start ("KNOWN" in an output: its path)
    QTest::addColumn<QList<FakeRun>>("runs");
    QTest::addColumn<QList<bool>>("answers"); // to the question about a changed certificate
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("knownAfter");

    const QString p = u"Pw 1\"中"_s;
    const QString server = u"10.0.0.1:2222"_s;
    // A line holds the host, the port, the fingerprint and two further fields. Only the
    // fingerprint differs between oldLine and newLine, so an edit that touched the rest would be
    // noticed.
    const QByteArray oldLine = "10.0.0.1 2222 " + OldPrint + " Q04gPSB2bQ== Q04gPSB2bQ==\n";
    const QByteArray other = "# kept as it is\n10.0.0.10 2222 aa:bb Q04= Q04=\n10.0.0.1 3389 cc:dd Q04= Q04=\n";
    const QByteArray newLine = "10.0.0.1 2222 " + NewPrint + " Q04gPSB2bQ== Q04gPSB2bQ==\n";
    const QList<bool> none;
    // Made by the program's own function, so the rows check when the question is asked and with
    // which fingerprints, not its wording.
    const QString changed =
        FreeRdpReport::changedQuestion(server, QString::fromLatin1(OldPrint), QString::fromLatin1(NewPrint));

    QTest::newRow("connected: nothing to say")
        << p << oldLine << QList<FakeRun>{{Connected, -1, {}}} << none << QStringList{} << oldLine;
    QTest::newRow("a new server's certificate is shown once trusted")
        << p << other << QList<FakeRun>{{Connected, -1, newLine}} << none
        << QStringList{u"第一次连接远程桌面服务器 10.0.0.1:2222，已记住它的证书。\n证书指纹："_s +
                       QString::fromLatin1(NewPrint) +
                       u"\n请与服务器管理员给出的指纹核对；如不一致，请立即断开连接。"_s}
        << other + newLine;
    QTest::newRow("changed certificate, No: nothing trusted")
        << p << other + oldLine << QList<FakeRun>{{changedOutput("KNOWN"), 143, {}}} << QList<bool>{false}
        << QStringList{changed} << other + oldLine;
    // The password "y" is what a certificate question on standard input would take for Yes.
    QTest::newRow("changed certificate, No, the password y")
        << u"y"_s << oldLine << QList<FakeRun>{{changedOutput("KNOWN"), 143, {}}} << QList<bool>{false}
        << QStringList{changed} << oldLine;
    // The server's line stands between two blocks of other lines and must be changed in its place.
    // Neither run adds anything to the store, so the new fingerprint in the result can only have
    // been written by the program.
    QTest::newRow("changed certificate, Yes: its line changed, started again")
        << p << other + oldLine + other << QList<FakeRun>{{changedOutput("KNOWN"), 143, {}}, {Connected, -1, {}}}
        << QList<bool>{true} << QStringList{changed} << other + newLine + other;
    // The store holds a fingerprint that begins with 00:00, while the output names 38:d7 as the
    // old one. The stored line is not the one FreeRDP speaks of, so the program explains the
    // change but asks nothing and leaves the file alone.
    QTest::newRow("changed from a fingerprint not stored: said, not offered")
        << p << QByteArray(newLine).replace("37:d7", "00:00") << QList<FakeRun>{{changedOutput("KNOWN"), 143, {}}}
        << none
        << QStringList{FreeRdpReport::changedText(server, QString::fromLatin1(OldPrint), QString::fromLatin1(NewPrint))}
        << QByteArray(newLine).replace("37:d7", "00:00");
    // A server's certificate whose common name (printed as it is) imitates the question's block.
    QTest::newRow("a common name that imitates the fingerprints: not offered")
        << p << oldLine
        << QList<FakeRun>{{QByteArray(changedOutput("KNOWN"))
                               .replace("\tCommon Name: vm\n",
                                        "\tCommon Name: x\n\tThumbprint:  00:11:22:33\nOld Certificate details:\n"),
                           143,
                           {}}}
        << none
        << QStringList{u"远程桌面没有连上：BIN/xfreerdp 启动后很快结束（退出码 143）。它最后说：\n"
                       "Subject:     CN = vm\nIssuer:      CN = vm\nThumbprint:  "_s +
                       QString::fromLatin1(OldPrint) +
                       u"\nThe above X.509 certificate does not match the certificate used for previous connections.\n"
                       "[ERROR][com.freerdp.crypto] - certificate not trusted, aborting.\n"
                       "[ERROR][com.freerdp.core] - transport_connect_tls:freerdp_set_last_error_ex "
                       "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]"_s}
        << oldLine;
    // The log speaks only of a failed transport. Since the connection had reached NLA and then
    // fell back to INITIAL, it is told to the user as a wrong name or password.
    QTest::newRow("the server hangs up in the credentials check")
        << p << oldLine
        << QList<FakeRun>{{"Password: " + stateLines({"INITIAL", "NEGO"}) + SelfSigned + stateLines({"NEGO", "NLA"}) +
                               TransportFailed + stateLines({"NLA", "INITIAL"}) +
                               "[07:35:09:730] [15065:15075] [ERROR][com.freerdp.core] - freerdp_post_connect failed\n",
                           147,
                           {}}}
        << none << QStringList{u"远程桌面没有连上：10.0.0.1:2222 没有接受用户“admin”的登录，多半是用户名或密码不对。"_s}
        << oldLine;
    // The error name is enough here: the line has no time stamp, and there are no state changes
    // around it.
    QTest::newRow("a login FreeRDP calls refused")
        << p << oldLine
        << QList<
               FakeRun>{{"[ERROR][com.freerdp.core] - nla_recv_pdu:freerdp_set_last_error_ex ERRCONNECT_LOGON_FAILURE "
                         "[0x00020014]\n",
                         132,
                         {}}}
        << none << QStringList{u"远程桌面没有连上：10.0.0.1:2222 没有接受用户“admin”的登录，多半是用户名或密码不对。"_s}
        << oldLine;
    // The transport fails as in the row where the server hangs up, but the connection falls back
    // from NEGO and never reached NLA. The message therefore speaks of the server and the port,
    // not of the password.
    QTest::newRow("nobody at the port")
        << p << oldLine
        << QList<FakeRun>{{"Password: " + stateLines({"INITIAL", "NEGO"}) +
                               "[07:35:10:458] [15100:15101] [ERROR][com.freerdp.core.transport] - BIO_should_retry "
                               "returned a system error 32: Broken pipe\n[07:35:10:458] [15100:15101] "
                               "[ERROR][com.freerdp.core] - transport_write:freerdp_set_last_error_ex "
                               "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n" +
                               stateLines({"NEGO", "INITIAL"}),
                           147,
                           {}}}
        << none
        << QStringList{u"远程桌面没有连上：无法连接到 10.0.0.1:2222，服务器没有应答，或这个端口没有开放远程桌面。"_s}
        << oldLine;
    // No known case fits, so the last lines are quoted without their time and number brackets:
    // "[07:35:10:458] [15100:15101] [ERROR]..." is shown as "[ERROR]...". The DEBUG state lines
    // are left out.
    QTest::newRow("anything else: its last lines")
        << p << oldLine
        << QList<FakeRun>{{"Password: " + stateLines({"INITIAL", "NEGO"}) +
                               "[07:35:10:458] [15100:15101] [ERROR][com.freerdp.core.nego] - Protocol Security "
                               "Negotiation Failure\n[07:35:10:458] [15100:15101] [ERROR][com.freerdp.core] - "
                               "rdp_client_connect:freerdp_set_last_error_ex ERRCONNECT_SECURITY_NEGO_CONNECT_FAILED "
                               "[0x0002000C]\n",
                           133,
                           {}}}
        << none
        << QStringList{u"远程桌面没有连上：BIN/xfreerdp 启动后很快结束（退出码 133）。它最后说：\n"
                       "[ERROR][com.freerdp.core.nego] - Protocol Security Negotiation Failure\n"
                       "[ERROR][com.freerdp.core] - rdp_client_connect:freerdp_set_last_error_ex "
                       "ERRCONNECT_SECURITY_NEGO_CONNECT_FAILED [0x0002000C]"_s}
        << oldLine;
    // The exit code is not zero, yet the session was connected and the output holds no error, so
    // nothing is said.
    QTest::newRow("a session closed in the usual way")
        << p << oldLine << QList<FakeRun>{{Connected, 11, {}}} << none << QStringList{} << oldLine;
    // A session had been connected here as well, but error lines follow it, and these are quoted.
    // The INFO line about the disconnect is not.
    QTest::newRow("connected, then dropped")
        << p << oldLine
        << QList<FakeRun>{{Connected + TransportFailed +
                               "[07:33:27:106] [13153:13154] [INFO][com.freerdp.client.common] - Network disconnect!\n",
                           131,
                           {}}}
        << none
        << QStringList{u"远程桌面没有连上：BIN/xfreerdp 启动后很快结束（退出码 131）。它最后说：\n"
                       "[ERROR][com.freerdp.core.transport] - BIO_read returned a system error 0: Success\n"
                       "[ERROR][com.freerdp.core] - transport_read_layer:freerdp_set_last_error_ex "
                       "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]"_s}
        << oldLine;
    // FreeRDP reads the password as one line, so a line break inside it cannot be passed on. The
    // empty list of runs demands that FreeRDP is not started at all.
    QTest::newRow("a password FreeRDP cannot read") << u"two\nlines"_s << oldLine << QList<FakeRun>{} << none
                                                    << QStringList{FreeRdpReport::unreadablePasswordText()} << oldLine;
}

// What FreeRDP says in its output becomes the program's own words; a changed certificate is trusted only by a Yes,
// by changing its line in FreeRDP's store, and FreeRDP starts again. The wait for it ends once it is connected.
void TestLinuxTools::freerdpOutcome()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, knownBefore);
    QFETCH(QList<FakeRun>, runs);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, knownAfter);

    ConnectTest::TempHome home;
    ConnectHarness h;
    QVERIFY(h.prepare(SecurityLevel::Level3, {EntryBuilder(u"desk"_s, u"10.0.0.1:2222"_s, u"admin"_s, password)}, {}));
    const QString known = FreeRdpReport::knownHostsFile();
    // Ends the test here rather than write over the real known_hosts2 of the user who runs it.
    QVERIFY(known.startsWith(h.dir.path())); // the harness's own XDG_CONFIG_HOME
    QVERIFY(QDir().mkpath(QFileInfo(known).path()));
    {
        // The block destroys f, and so writes the text out, before the program or the fake opens
        // the same file.
        QFile f(known);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(knownBefore);
        // The user's own mode stays when the file is rewritten.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The real path is known only now, so the marker in the tables' output is exchanged here,
    // before the runs are written to disk.
    for (FakeRun &run : runs)
        run.output.replace("KNOWN", QFile::encodeName(known));
    const QString bin = h.dir.path() + u"bin"_s;
    writeFakeFreeRdp(h, bin, runs);
    h.dispatcher.setToolSearch(ToolFinder::Search::fromSettingsFile(QString(), bin, QString()));
    h.dialogs.questionAnswers << true << answers; // the background desktop, then the certificate
    // A fake that stays connected is ended with everything it started.
    struct Cleanup
    {
        // The work is done in a destructor because a failed check leaves the test function early.
        // cleanup is declared after h, so it runs while the harness still exists.
        ConnectHarness &h;
        ~Cleanup()
        {
            for (const ConnectTest::Call &c : h.calls())
                for (const QString &a : c.args)
                    if (a.startsWith(u"pid:"_s) && ::kill(pid_t(a.mid(4).toInt()), 0) == 0) {
                        // The kill below is given -pid, which means a whole process group; it
                        // counts on the fake being the leader of its own group.
                        const pid_t pid = pid_t(a.mid(4).toInt());
                        ::kill(-pid, SIGKILL);
                        // Reaped by the launcher (a zombie still answers), which then lets its process go.
                        if (!QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000))
                            qWarning("the fake FreeRDP %d was not reaped", int(pid));
                    }
            // Once the test function is being left no event loop runs for it, so objects handed to
            // deleteLater are destroyed here, before the harness goes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } cleanup{h};

    QVERIFY(h.dispatcher.doubleClick(u"desk"_s, u"mstsc"_s).empty());
    QTRY_COMPARE(h.dispatcher.pendingHandOvers(), 0);
    // Shows that a No starts nothing more, that a Yes leads to exactly one further start, and that
    // an unreadable password leads to none.
    QCOMPARE(h.calls().size(), runs.size());
    // A run that ends has been reaped, and its end judged, once its process is gone.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // The fake logs its pid as the last line of the record; mid(4) cuts off "pid:".
        const pid_t pid = pid_t(h.calls()[i].args.last().mid(4).toInt());
        if (runs[i].exitCode >= 0)
            QTRY_VERIFY(::kill(pid, 0) != 0);
    }
    for (const ConnectTest::Call &c : h.calls()) {
        // On its standard input, and not in its command line (a one-letter password is in many words).
        const qsizetype read = c.args.indexOf(u"read:"_s + password);
        // Position 0 would be wrong too: the switches are logged before anything read from
        // standard input.
        QVERIFY(read > 0);
        QVERIFY(password.size() < 2 || !c.args.mid(0, read).join(u'\n').contains(password));
    }
    QStringList shown = h.dialogs.texts();
    // The question about the background desktop comes first in every row, even where FreeRDP is
    // then not started.
    QCOMPARE(shown.takeFirst(), ConnectTest::BackgroundQuestion);
    const QString canonicalBin = QFileInfo(bin).canonicalFilePath();
    for (QString &m : shown)
        m.replace(canonicalBin, u"BIN"_s).replace(bin, u"BIN"_s);
    QCOMPARE(shown, messages);
    // An answer left over would mean that the certificate question was asked less often than the
    // row expects.
    QVERIFY(h.dialogs.questionAnswers.isEmpty());
    // Trust in a changed certificate must be asked for with the cautious kind of question and not
    // the ordinary one.
    for (const ScriptedDialogs::Shown &box : h.dialogs.shown)
        if (box.text.contains(u"是否信任新证书"_s))
            QCOMPARE(box.kind, ScriptedDialogs::Kind::CautiousQuestion);
    QFile f(known);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), knownAfter);
    // Qt keeps owner, user, group and others in one hex digit each, 0x7000, 0x0700, 0x0070 and
    // 0x0007. The mask drops the user digit, which describes whoever runs the test, so mode 0600
    // leaves 0x6000.
    QCOMPARE(f.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // owner, group, others
}

namespace {

// What the askpass helper did on a terminal of its own: what the terminal showed, what it answered ssh.
struct TerminalRun
{
    QByteArray screen;
    QByteArray answer;
    // Stays -1 when the helper could not be started, and is -1 too when a signal ended it, so it
    // cannot be mistaken for a real exit code.
    int exitCode = -1;
};

// Appends what `fd` has within `ms`; false at its end or on an error.
bool readSome(int fd, QByteArray &into, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // A wait that runs out is not the end of the stream: the caller gets true with nothing added
    // and may try again.
    if (::poll(&p, 1, ms) <= 0)
        return true;
    char buffer[512];
    // On Linux a read from a pseudo-terminal whose other side is closed fails instead of returning
    // 0, so both results count as the end.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into.append(buffer, n);
    return true;
}

// Runs the helper with `prompt` on a pseudo-terminal, KESTROVA_ASKPASS_FIFO set to `fifo` (unset when null), and
// types `typed` once the prompt is on the screen, as a user would. Every wait is bounded.
TerminalRun askOnTerminal(const QByteArray &prompt, const QByteArray &fifo, const QByteArray &target,
                          const QByteArray &typed)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> env;
    // Variables of this family that the test itself inherited are dropped, or they would reach the
    // helper even in the rows that leave them unset. 17 is the length of the prefix.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KESTROVA_ASKPASS_", 17) != 0)
            env.emplace_back(*e);
    // Null and empty are different here: only a null array leaves the variable out of the
    // environment.
    if (!fifo.isNull())
        env.push_back("KESTROVA_ASKPASS_FIFO=" + fifo.toStdString());
    if (!target.isNull())
        env.push_back("KESTROVA_ASKPASS_FOR=" + target.toStdString());
    // These pointers lead into the strings of env, so nothing may be added to env from here on; if
    // it grew, they could be left dangling.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray path = KESTROVA_ASKPASS_PATH;
    // argv needs text that may be written to, so the prompt is copied.
    QByteArray promptArgument = prompt;
    char *argv[] = {const_cast<char *>("kestrova-askpass"), promptArgument.data(), nullptr};

    TerminalRun run;
    // The helper's answer gets a pipe of its own, as it would from ssh, so that it can be told
    // apart from what appears on the terminal.
    int answerPipe[2];
    if (::pipe(answerPipe) != 0)
        return run;
    int master = -1;
    // The child gets the new terminal as its controlling terminal and as its standard streams;
    // dup2 then moves only standard output to the pipe. What is read from master is therefore the
    // screen, and what is read from answerPipe is the answer.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // If execve fails, _exit leaves at once without running the destructors and exit handlers that
    // the child copied from the test.
    if (pid == 0) {
        ::dup2(answerPipe[1], STDOUT_FILENO);
        ::close(answerPipe[0]);
        ::close(answerPipe[1]);
        ::execve(path.constData(), argv, envp.data());
        ::_exit(127);
    }
    ::close(answerPipe[1]);
    if (pid < 0) {
        ::close(answerPipe[0]);
        return run;
    }
    // One clock for both loops: up to 10 seconds for the prompt, and 20 seconds for everything
    // together.
    QElapsedTimer t;
    t.start();
    bool open = true;
    while (!run.screen.contains(prompt) && t.elapsed() < 10000 && readSome(master, run.screen, 100)) {
        // Answered from the pipe, the helper ends without asking.
        pollfd p{answerPipe[0], POLLIN, 0};
        // The answer is only noticed here, not read; the next loop collects it.
        if (::poll(&p, 1, 0) > 0)
            break;
    }
    // Nothing is typed unless the prompt was seen. Text typed earlier could be echoed before the
    // helper turns the echo off, and askpassOnTheTerminal would then find it on the screen.
    if (run.screen.contains(prompt) && ::write(master, typed.constData(), size_t(typed.size())) != typed.size())
        qWarning("could not type");
    // The answer ends when the helper does; the screen is read meanwhile so the helper never blocks on it.
    while (open && t.elapsed() < 20000) {
        pollfd p{answerPipe[0], POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(answerPipe[0], buffer, sizeof buffer);
            // 0 comes once the helper is gone, as the last holder of the pipe's write end. This
            // works because the parent closed its own copy right after the fork.
            if (n <= 0)
                open = false;
            else
                run.answer.append(buffer, n);
        }
        // Does not wait, and its result is ignored: the terminal may close before the answer has
        // been read to its end.
        readSome(master, run.screen, 0);
    }
    ::close(answerPipe[0]);
    // open is still true only if the time ran out. The helper is then killed, or waitpid below
    // could wait without end.
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Picks up what the helper wrote to the terminal just before it ended.
    readSome(master, run.screen, 0);
    ::close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

void TestLinuxTools::askpassOnTheTerminal_data()
{
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<QByteArray>("fifo");   // "<pipe>": a real pipe of ours holding the stored password; null: not set
    QTest::addColumn<QByteArray>("target"); // the user@host whose password the pipe holds; null: not set
    QTest::addColumn<bool>("fromPipe");     // answered from the pipe; else asked on the terminal
    QTest::addColumn<bool>("echo");

    // The text ssh itself uses for a password question. The helper has to find the user and host
    // in it and compare them with target.
    const QByteArray password = "admin@10.0.0.1's password: ";
    const QByteArray target = "admin@10.0.0.1";
    QTest::newRow("password, no pipe named") << password << QByteArray() << target << false << false;
    // Asked again after a wrong stored password, or after the pipe was given up: Kestrova has removed it.
    QTest::newRow("password, the pipe gone") << password << "/nonexistent/kestrova-0.pw"_ba << target << false << false;
    // A pipe for the right entry is waiting, but the question is not about a password. Answering
    // it with the stored password would be wrong, so it goes to the user.
    QTest::newRow("host key question, a pipe waiting")
        << "Are you sure you want to continue connecting (yes/no/[fingerprint])? "_ba
        << "<pipe>"_ba << target << false << true;
    QTest::newRow("the entry's password") << password << "<pipe>"_ba << target << true << false;
    // Here the user and host stand in brackets before the prompt instead of in the "'s password"
    // form; both have to be recognized.
    QTest::newRow("the entry's password, keyboard-interactive") << "(admin@10.0.0.1) Password: "_ba
                                                                << "<pipe>"_ba << target << true << false;
    // The host is compared without regard to case: the question says router.example while the
    // entry says Router.Example.
    QTest::newRow("ssh writes the host in lower case") << "admin@router.example's password: "_ba
                                                       << "<pipe>"_ba
                                                       << "admin@Router.Example"_ba << true << false;
    // A jump host (ProxyJump) or anything else that asks: never the entry's password.
    QTest::newRow("another host's password, a pipe waiting") << "admin@10.9.9.9's password: "_ba
                                                             << "<pipe>"_ba << target << false << false;
    QTest::newRow("another user's password, a pipe waiting") << "root@10.0.0.1's password: "_ba
                                                             << "<pipe>"_ba << target << false << false;
    // Without a target the helper cannot tell whose password the pipe holds, so it must ask even
    // though the pipe is there.
    QTest::newRow("a pipe, but no host named") << password << "<pipe>"_ba << QByteArray() << false << false;
}

// What ssh asks that the pipe does not answer goes to the user on the terminal: a password without echo, a
// host key question with it; the answer goes to ssh whole, spaces and all. The pipe answers the password question
// of the entry's user and host only.
void TestLinuxTools::askpassOnTheTerminal()
{
    QFETCH(QByteArray, prompt);
    QFETCH(QByteArray, fifo);
    QFETCH(QByteArray, target);
    QFETCH(bool, fromPipe);
    QFETCH(bool, echo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray stored = "stored pass 中";
    QProcess writer; // waits on the pipe as Kestrova does, until a reader opens it
    if (fifo == "<pipe>") {
        fifo = QFile::encodeName(dir.filePath(u"kestrova-test.pw"_s));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The shell opens the pipe for writing and blocks there until someone opens it for
        // reading. The password and the path are passed as $1 and $2, so nothing in them needs
        // quoting.
        writer.start(u"/bin/sh"_s, {u"-c"_s, u"printf '%s\\n' \"$1\" > \"$2\""_s, u"sh"_s, QString::fromUtf8(stored),
                                    QFile::decodeName(fifo)});
        QVERIFY(writer.waitForStarted());
    }
    const QByteArray typed = echo ? "yes" : "typed pass 中";
    // The Enter key sends a carriage return, which the terminal turns into the line break that
    // ends the input. That is why the answer is expected to end in \n.
    const TerminalRun run = askOnTerminal(prompt, fifo, target, typed + '\r');
    QCOMPARE(run.exitCode, 0);
    if (fromPipe) {
        QCOMPARE(run.answer, stored + '\n');
        // Answered from the pipe, the helper must not show the question at all.
        QVERIFY2(!run.screen.contains(prompt), run.screen.constData());
        // The shell can end only after a reader has opened the pipe, so its end shows that the
        // answer came from there.
        QVERIFY(writer.waitForFinished(5000));
        return;
    }
    QVERIFY2(run.screen.contains(prompt), run.screen.constData());
    QCOMPARE(run.answer, typed + '\n');
    // In the password rows the typed text must not appear anywhere on the screen.
    QCOMPARE(run.screen.contains(typed), echo);
    if (fifo.startsWith(QFile::encodeName(dir.path())))
        QVERIFY(QFileInfo::exists(QFile::decodeName(fifo))); // a question not for this pipe leaves it be
    // In the rows where the pipe was left alone the shell is still blocked in opening it and has
    // to be ended. Where no pipe was made it was never started, and both calls do nothing.
    writer.kill();
    writer.waitForFinished(5000);
}

void TestLinuxTools::privateFolderWhenTheNameIsTaken_data()
{
    QTest::addColumn<QString>("before"); // what stands under the name before
    QTest::addColumn<bool>("sameName");

    QTest::newRow("nothing") << u""_s << true;
    QTest::newRow("our own private folder") << u"ours"_s << true;
    QTest::newRow("our folder, open to all") << u"open"_s << false;
    QTest::newRow("another user's folder") << u"other"_s << false;
    QTest::newRow("a link to a folder of ours") << u"link"_s << false;
}

// Another user who makes /tmp/kestrova-UID first would stop the password handover (or read it): a fresh private
// folder is used instead.
void TestLinuxTools::privateFolderWhenTheNameIsTaken()
{
    QFETCH(QString, before);
    QFETCH(bool, sameName);
    if (before == u"other"_s && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root (CI runs as root)");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The name the program uses first for this user, made of kestrova- and the user id; the rows
    // with sameName set confirm it.
    const QString name = base.path() + u"/kestrova-%1"_s.arg(::getuid());
    const QByteArray path = QFile::encodeName(name);
    // The link leads to a folder of the user's own and is still refused: what counts is what
    // stands under the name itself, not where it leads.
    if (before == u"link"_s) {
        QVERIFY(QDir().mkpath(base.path() + u"/elsewhere"_s));
        QVERIFY(QFile::link(base.path() + u"/elsewhere"_s, name));
    } else if (!before.isEmpty()) {
        QVERIFY(::mkdir(path.constData(), 0700) == 0);
        // Set by chmod, because the umask would take bits away from a mode given to mkdir.
        if (before == u"open"_s)
            QVERIFY(::chmod(path.constData(), 0777) == 0);
        if (before == u"other"_s)
            QVERIFY(::chown(path.constData(), 54321, 54321) == 0);
    }
    const QString folder = SecretFifo::privateFolderUnder(base.path());
    QVERIFY(!folder.isEmpty());
    QCOMPARE(folder == name, sameName);
    // A fresh folder keeps the usual name as its beginning and adds something to it, so this holds
    // in every row.
    QVERIFY(folder.startsWith(name));
    struct stat st;
    // lstat does not follow links, so a link returned as the folder would fail the S_ISDIR check
    // below.
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    // Exactly 0700 and no looser, both for a folder that was kept and for a fresh one.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
}

// A pipe removed and made again under the same name (by someone who can write the folder) gets nothing: the
// password goes only to the pipe the program made.
void TestLinuxTools::pipeWriterWritesOnlyItsOwnPipe()
{
    // read starts as true so that the check at the end passes only if the callback has set it to
    // false.
    bool done = false, read = true;
    // offer returns the pipe's name at once and reports later, when the password has been read or
    // the offer is given up. The callback writes to local variables, so the test must wait for
    // done before it ends.
    const QString channel = SecretFifo::offer("the password", 5000, [&](bool wasRead) {
        done = true;
        read = wasRead;
    });
    QVERIFY(!channel.isEmpty());
    const QByteArray path = QFile::encodeName(channel);
    QVERIFY(::unlink(path.constData()) == 0);
    QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    // Without O_NONBLOCK the open would wait for a writer that never comes, and the event loop
    // that offer's work may need could not run meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QTRY_VERIFY(done);
    QVERIFY(!read);
    char buffer[64];
    // 0 means that the new pipe has no writer and holds no data. Had the password been written to
    // it, its bytes would be returned here.
    QCOMPARE(::read(fd, buffer, sizeof buffer), ssize_t(0));
    ::close(fd);
    ::unlink(path.constData());
}

// Runs the tests with a QCoreApplication, so they need no display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLinuxTools)
#include "tst_linuxtools.moc"

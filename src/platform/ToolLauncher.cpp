#include "platform/ToolLauncher.h"

#include "platform/Logging.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// NAME=VALUE pairs on top of our own environment.
void addEnvironment(QProcess &process, const QStringList &environment)
{
    if (environment.isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : environment) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
}

void prepare(QProcess &process, const QString &program, const QStringList &arguments, const QString &workingDirectory,
             const QStringList &environment)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    // The tool outlives us in a session of its own, and holds on to nothing of ours: a command piped into a reader
    // ends when it is done, not when the tool is closed.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    addEnvironment(process, environment);
}

// Watched tools stay our children so their exit code reaches us; they are never deleted while they run, so
// neither our exit nor a closed window ends them. The list outlives the program's end on purpose: a tool still
// running then is left to run, not taken for a leak.
QList<QProcess *> &watched()
{
    static auto *processes = new QList<QProcess *>;
    return *processes;
}

// A watched start: what is told, until the watch ends. The callbacks may hold a secret of the caller's (a
// password for a second try): they go when the watch does.
struct Watch
{
    QElapsedTimer age;
    std::function<void(const QByteArray &)> line;
    std::function<void(int, const QByteArray &)> failed;
    std::function<void()> over;
    QByteArray kept;    // the last part of what the tool wrote
    QByteArray partial; // a line not ended yet

    static constexpr qsizetype KeptBytes = 64 * 1024;

    bool watching() const { return bool(over) || bool(failed) || bool(line); }
    void take(const QByteArray &bytes)
    {
        if (!watching())
            return;
        kept += bytes;
        if (kept.size() > KeptBytes)
            kept.remove(0, kept.size() - KeptBytes);
        partial += bytes;
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            QByteArray one = partial.left(end);
            partial.remove(0, end + 1);
            if (one.endsWith('\r'))
                one.chop(1);
            // A copy: the receiver may end the watch.
            if (auto receiver = line)
                receiver(one);
        }
    }
    void clear()
    {
        line = {};
        failed = {};
        over = {};
        kept.clear();
        partial.clear();
    }
    void end()
    {
        auto done = std::exchange(over, {});
        clear();
        if (done)
            done();
    }
};

#ifdef Q_OS_UNIX

// A pipe that holds `bytes` and then ends; its read end, or -1. The bytes are a line or two: the pipe takes them
// at once, and they never touch a disk or another process's view.
int inputPipe(const QByteArray &bytes)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return -1;
        }
        done += n;
    }
    ::close(fds[1]);
    return fds[0];
}

// A pseudo-terminal for a watched tool's output: the C library flushes each line to a terminal, where to a pipe it
// would hold them until the tool ends. Once we are gone, the tool's writes fail quietly (no SIGPIPE).
struct OutputTerminal : std::enable_shared_from_this<OutputTerminal>
{
    int master = -1;
    int slave = -1;
    std::weak_ptr<Watch> watch;
    QSocketNotifier *notifier = nullptr; // the process's child

    static std::shared_ptr<OutputTerminal> open(const std::shared_ptr<Watch> &watch)
    {
        auto t = std::make_shared<OutputTerminal>();
        t->watch = watch;
        t->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        // Ours alone before it opens (a terminal is born writable by the tty group, as for `write`): nobody else
        // puts a line into what we read as the tool's.
        if (t->master < 0 || ::grantpt(t->master) != 0 || ::ptsname_r(t->master, name, sizeof name) != 0 ||
            ::chmod(name, 0600) != 0 || ::unlockpt(t->master) != 0)
            return nullptr;
        t->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (t->slave < 0)
            return nullptr;
        // Raw: the tool's bytes as written, no CR added, nothing echoed.
        termios mode;
        if (::tcgetattr(t->slave, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(t->slave, TCSANOW, &mode);
        }
        ::fcntl(t->master, F_SETFL, ::fcntl(t->master, F_GETFL) | O_NONBLOCK);
        return t;
    }
    ~OutputTerminal()
    {
        closeSlave();
        if (master >= 0)
            ::close(master);
    }
    OutputTerminal() = default;
    OutputTerminal(const OutputTerminal &) = delete;
    OutputTerminal &operator=(const OutputTerminal &) = delete;
    void closeSlave()
    {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }
    void listen(QProcess *process)
    {
        notifier = new QSocketNotifier(master, QSocketNotifier::Read, process);
        // The notifier holds a weak reference only: the process's finish handler owns the terminal.
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [self = weak_from_this()] {
            if (auto t = self.lock())
                t->drain();
        });
    }
    // Reads what is there. At the end (EIO once the tool and everything it started has closed the terminal) the
    // notifier stops.
    void drain()
    {
        if (master < 0)
            return;
        // A receiver may open a window and run events: no second read meanwhile.
        if (notifier)
            notifier->setEnabled(false);
        char buffer[4096];
        bool open = true;
        while (master >= 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                if (const std::shared_ptr<Watch> w = watch.lock())
                    w->take(QByteArray(buffer, n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            open = n < 0 && errno == EAGAIN;
            break;
        }
        if (notifier)
            notifier->setEnabled(open);
    }
    // The tool has ended: what it wrote last is read, and the terminal goes.
    void finish()
    {
        drain();
        if (notifier)
            std::exchange(notifier, nullptr)->deleteLater();
        if (master >= 0)
            ::close(std::exchange(master, -1));
    }
};

#else

// Elsewhere a watched tool's output is not read.
struct OutputTerminal
{
    void finish() {}
    void listen(QProcess *) {}
};

#endif

} // namespace

bool ProcessToolLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return startWith(program, arguments, workingDirectory, Options{});
}

bool ProcessToolLauncher::startWith(const QString &program, const QStringList &arguments,
                                    const QString &workingDirectory, const Options &options)
{
    if (options.watchMs <= 0 && options.input.isEmpty() && !options.ended && !options.stop) {
        QProcess process;
        prepare(process, program, arguments, workingDirectory, options.environment);
        qint64 pid = 0;
        const bool started = process.startDetached(&pid);
        // Its exit is not ours to see: it runs on in a session of its own.
        if (started)
            qCInfo(logConnect) << program << "started on its own, process" << pid;
        else
            qCInfo(logConnect) << program << "did not start:" << process.errorString();
        return started;
    }
    auto *process = new QProcess;
    prepare(*process, program, arguments, workingDirectory, options.environment);
    auto watch = std::make_shared<Watch>();
    watch->line = options.outputLine;
    watch->failed = options.failedSoon;
    watch->over = options.watchOver;
#ifdef Q_OS_UNIX
    const int input = options.input.isEmpty() ? -1 : inputPipe(options.input);
    if (!options.input.isEmpty() && input < 0) {
        delete process;
        return false;
    }
    std::shared_ptr<OutputTerminal> output = options.watchMs > 0 ? OutputTerminal::open(watch) : nullptr;
    const int slave = output ? output->slave : -1;
    // Only what is safe between fork and exec: the standard channels QProcess has set are replaced by ours.
    process->setChildProcessModifier([input, slave] {
        ::setsid();
        if (input >= 0)
            ::dup2(input, STDIN_FILENO);
        if (slave >= 0) {
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
        }
    });
#else
    // Standard input is given through a pipe of our own, which only Unix has here.
    if (!options.input.isEmpty()) {
        delete process;
        return false;
    }
    std::shared_ptr<OutputTerminal> output;
#endif
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, output, watchMs = options.watchMs,
                      ended = options.ended](int exitCode, QProcess::ExitStatus status) {
                         qCInfo(logConnect)
                             << process->program() << "ended"
                             << (status == QProcess::NormalExit ? "with exit code" : "by a crash") << exitCode;
                         watched().removeOne(process);
                         process->deleteLater();
                         // Everything the tool wrote is in by now: it is read before its exit is judged.
                         if (output)
                             output->finish();
                         const bool failed = status != QProcess::NormalExit || exitCode != 0;
                         if (watch->age.elapsed() < watchMs && failed)
                             if (auto report = std::exchange(watch->failed, {}))
                                 report(status == QProcess::NormalExit ? exitCode : -1, watch->kept);
                         watch->end();
                         if (ended)
                             ended(status == QProcess::NormalExit ? exitCode : -1);
                     });
    if (options.watchMs > 0)
        QTimer::singleShot(options.watchMs, process, [watch] { watch->end(); });
    watch->age.start();
    process->start();
    const bool started = process->waitForStarted();
#ifdef Q_OS_UNIX
    // The tool holds its own copies now: the pipe ends with the tool's reading, the terminal with its writing.
    if (input >= 0)
        ::close(input);
    if (output)
        output->closeSlave();
#endif
    if (!started) {
        qCInfo(logConnect) << program << "did not start:" << process->errorString();
        delete process;
        watch->clear();
        return false;
    }
    qCInfo(logConnect) << program << "started, process" << process->processId() << "watched for" << options.watchMs
                       << "ms";
    if (output)
        output->listen(process);
    watched() << process;
    if (options.stop) {
        // The tool leads a session of its own: the signal reaches what it started there too.
        const QPointer<QProcess> running(process);
        *options.stop = [running] {
            if (running && running->state() == QProcess::Running) {
#ifdef Q_OS_UNIX
                ::kill(-pid_t(running->processId()), SIGTERM);
#else
                running->terminate();
#endif
            }
        };
    }
    return true;
}

int ProcessToolLauncher::run(const QString &program, const QStringList &arguments, const Options &options)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    addEnvironment(process, options.environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
#ifdef Q_OS_UNIX
    // Ctrl+C is the tool's to answer (ssh passes it on); we wait for it to end. The tool was started before this,
    // so it keeps the usual answer.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &old);
#endif
    if (process.state() != QProcess::NotRunning)
        loop.exec();
#ifdef Q_OS_UNIX
    ::sigaction(SIGINT, &old, nullptr);
#endif
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit) {
        qCInfo(logConnect) << program << "did not start or crashed:" << process.errorString();
        return -1;
    }
    qCInfo(logConnect) << program << "ended with exit code" << process.exitCode();
    return process.exitCode();
}

QByteArray ProcessToolLauncher::output(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(timeoutMs)) {
        qCInfo(logConnect) << program << "did not answer within" << timeoutMs << "ms";
        process.kill();
        process.waitForFinished(1000);
        return QByteArray();
    }
    qCInfo(logConnect) << program << "answered, exit code" << process.exitCode();
    return process.readAll();
}

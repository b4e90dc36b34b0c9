#include "platform/ToolLauncher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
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
// neither our exit nor a closed window ends them.
QList<QProcess *> &watched()
{
    static QList<QProcess *> processes;
    return processes;
}

} // namespace

bool ProcessToolLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return startWith(program, arguments, workingDirectory, Options{});
}

bool ProcessToolLauncher::startWith(const QString &program, const QStringList &arguments,
                                    const QString &workingDirectory, const Options &options)
{
    if (options.watchMs <= 0) {
        QProcess process;
        prepare(process, program, arguments, workingDirectory, options.environment);
        return process.startDetached();
    }
    auto *process = new QProcess;
    prepare(*process, program, arguments, workingDirectory, options.environment);
#ifdef Q_OS_UNIX
    process->setChildProcessModifier([] { ::setsid(); });
#endif
    struct Watch
    {
        QElapsedTimer age;
        std::function<void()> over;
        void end()
        {
            if (over)
                std::exchange(over, {})();
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->over = options.watchOver;
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, watchMs = options.watchMs,
                      failed = options.failedSoon](int exitCode, QProcess::ExitStatus status) {
                         watched().removeOne(process);
                         process->deleteLater();
                         if (watch->age.elapsed() < watchMs && (status != QProcess::NormalExit || exitCode != 0) &&
                             failed)
                             failed(status == QProcess::NormalExit ? exitCode : -1);
                         watch->end();
                     });
    QTimer::singleShot(options.watchMs, process, [watch] { watch->end(); });
    watch->age.start();
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        watch->over = {};
        return false;
    }
    watched() << process;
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
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return -1;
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
        process.kill();
        process.waitForFinished(1000);
        return QByteArray();
    }
    return process.readAll();
}

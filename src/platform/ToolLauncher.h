#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Every outside tool starts through this: a program and its argument vector, each value one argument, never
// through a shell.
class ToolLauncher
{
public:
    // What a start may need beyond the argument vector.
    struct Options
    {
        QStringList environment; // NAME=VALUE added to ours (never a secret: a channel's path at most)
        // What the tool reads on its standard input, in a pipe of its own that holds nothing else and ends after it:
        // how a password reaches a tool without a name on disk or a word on its command line. The caller wipes it.
        QByteArray input;
        // > 0: an exit with failure this soon after the start is reported. While watched, what the tool writes
        // (standard output and error, line by line as a terminal gets it) is kept and handed on; afterwards it is
        // read and dropped, so the tool never waits on us.
        int watchMs = 0;
        std::function<void(const QByteArray &line)> outputLine;                 // each line, without its end
        std::function<void(int exitCode, const QByteArray &output)> failedSoon; // output: its last lines written
        std::function<void()> watchOver; // the watch has ended: the tool has ended or outlived it
        // The tool has ended, whenever that is (its exit code; -1 for a crash): what lives only as long as the tool
        // (a forward it goes through) ends with it.
        std::function<void(int exitCode)> ended;
        // Set on a start to what ends the tool early, with whatever it started in its session; nothing once it
        // has ended.
        std::function<void()> *stop = nullptr;
    };

    virtual ~ToolLauncher() = default;
    // False when the program could not be started.
    virtual bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) = 0;
    // The same with an environment and a watch; a launcher that has neither starts the tool plainly.
    virtual bool startWith(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                           const Options &options)
    {
        Q_UNUSED(options);
        return start(program, arguments, workingDirectory);
    }
    // Runs a tool in the foreground on our own terminal (standard channels shared) and returns its exit code; -1
    // when it cannot start or crashes. The event loop runs meanwhile.
    virtual int run(const QString &program, const QStringList &arguments, const Options &options)
    {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        Q_UNUSED(options);
        return -1;
    }
    // What a tool says about itself (its --version): standard output and error, empty when it does not answer
    // within timeoutMs.
    virtual QByteArray output(const QString &program, const QStringList &arguments, int timeoutMs)
    {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        Q_UNUSED(timeoutMs);
        return QByteArray();
    }
};

class ProcessToolLauncher : public ToolLauncher
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory) override;
    bool startWith(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                   const Options &options) override;
    int run(const QString &program, const QStringList &arguments, const Options &options) override;
    QByteArray output(const QString &program, const QStringList &arguments, int timeoutMs) override;
};

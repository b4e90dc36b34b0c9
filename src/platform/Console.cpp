/*
 * Prompts on the terminal itself and reads one line there, with one build on the Windows console
 * API and one on POSIX termios. Each read opens its own handle, shows the prompt, turns echo off
 * if asked, collects the line and puts the terminal back before returning. The POSIX build shares
 * the saved mode and signal actions with its signal handler through globals, so only one silent
 * read may run at a time.
 */
#include "platform/Console.h"

#include <QByteArray>
#include <QScopeGuard>

#ifdef Q_OS_WIN
#include <cstdio>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace Console {

#ifdef Q_OS_WIN

bool standardOutputIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

std::optional<QString> readLine(const QString &prompt, bool echo)
{
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    const auto closeHandles = qScopeGuard([&] {
        CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
    });
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE)
        WriteConsoleW(out, reinterpret_cast<const wchar_t *>(prompt.utf16()), DWORD(prompt.size()), &written, nullptr);
    DWORD mode = 0;
    // True only when the old mode was read and the change took effect, so the restore below never
    // writes a mode that was not saved.
    const bool quiet = !echo && GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
    QString line;
    bool ended = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!ReadConsoleW(in, &c, 1, &read, nullptr) || read == 0)
            break;
        if (c == L'\n') {
            ended = true;
            break;
        }
        // Enter arrives as "\r\n"; the "\r" is dropped here and the "\n" ends the loop.
        if (c != L'\r')
            line += QChar(c);
    }
    if (quiet) {
        SetConsoleMode(in, mode);
        if (out != INVALID_HANDLE_VALUE)
            WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    }
    // A bare Enter gives an empty string, not "no value"; text cut off by the end of input still
    // counts as a line.
    if (!ended && line.isEmpty())
        return std::nullopt;
    return line;
}

#else

namespace {

// Echo is switched back on whatever ends the read: Ctrl-C at a password prompt must not leave a silent shell.
int quietFd = -1;
termios savedMode;
struct sigaction savedActions[3];
constexpr int CaughtSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Puts the echo and the former signal actions back, then raises the signal again so that it has
// its usual effect. The signal is blocked while its handler runs, so the raised one arrives once
// this returns.
void restoreAndRaise(int signal)
{
    if (quietFd >= 0)
        tcsetattr(quietFd, TCSAFLUSH, &savedMode);
    for (int i = 0; i < 3; ++i)
        sigaction(CaughtSignals[i], &savedActions[i], nullptr);
    raise(signal);
}

void writeAll(int fd, const QByteArray &bytes)
{
    // One write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

bool standardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

std::optional<QString> readLine(const QString &prompt, bool echo)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    writeAll(fd, prompt.toLocal8Bit());

    bool quiet = false;
    if (!echo && tcgetattr(fd, &savedMode) == 0) {
        struct sigaction action = {};
        action.sa_handler = restoreAndRaise;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            sigaction(CaughtSignals[i], &action, &savedActions[i]);
        quietFd = fd;
        termios silent = savedMode;
        // Only the echo goes: the terminal's line mode stays as it was, so Backspace can still
        // work before Enter.
        silent.c_lflag &= ~tcflag_t(ECHO);
        quiet = tcsetattr(fd, TCSAFLUSH, &silent) == 0;
    }

    // Raw bytes are gathered and decoded once at the end, because a character may span several
    // one-byte reads.
    QByteArray bytes;
    bool ended = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            ended = true;
            break;
        }
        bytes += c;
    }

    // Holds only if the handlers were installed above; if the mode could not be read, there is
    // nothing to put back.
    if (!echo && quietFd == fd) {
        if (quiet) {
            tcsetattr(fd, TCSAFLUSH, &savedMode);
            writeAll(fd, "\n"); // the Enter that was not echoed
        }
        quietFd = -1;
        for (int i = 0; i < 3; ++i)
            sigaction(CaughtSignals[i], &savedActions[i], nullptr);
    }
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (!ended && bytes.isEmpty())
        return std::nullopt;
    const QString line = QString::fromLocal8Bit(bytes);
    bytes.fill('\0'); // a typed password does not stay behind in freed memory
    return line;
}

#endif

} // namespace Console

// kestrova-askpass: ssh runs this (SSH_ASKPASS) for every question it has. The password question is answered
// once from the pipe named in KESTROVA_ASKPASS_FIFO, which Kestrova fills and removes; every other question (an
// unknown host key, the password asked again) goes to the user on the terminal, so those decisions stay theirs.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool isPasswordQuestion(std::string prompt)
{
    while (!prompt.empty() && std::isspace(static_cast<unsigned char>(prompt.back())))
        prompt.pop_back();
    for (char &c : prompt)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string tail = "password:";
    return prompt.size() >= tail.size() && prompt.compare(prompt.size() - tail.size(), tail.size(), tail) == 0;
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads up to the end (or the first line end) of fd.
std::string readLine(int fd)
{
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int answerPassword(const char *fifo)
{
    // Only a pipe of our own user: anything else under that name is not ours to read.
    struct stat st;
    if (::lstat(fifo, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::getuid())
        return 1;
    // Opening waits for the writer; Kestrova is there within moments or has given up and removed the pipe.
    ::alarm(15);
    const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    std::string password = readLine(fd);
    ::close(fd);
    ::alarm(0);
    const bool ok = writeAll(STDOUT_FILENO, password + '\n');
    std::fill(password.begin(), password.end(), '\0');
    return ok ? 0 : 1;
}

int askTheUser(const char *prompt, bool echo)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return 1;
    termios saved{};
    const bool quiet = !echo && ::tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    writeAll(tty, prompt);
    std::string answer = readLine(tty);
    if (quiet) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        writeAll(tty, "\n");
    }
    ::close(tty);
    const bool ok = writeAll(STDOUT_FILENO, answer + '\n');
    std::fill(answer.begin(), answer.end(), '\0');
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *prompt = argc > 1 ? argv[1] : "";
    const char *fifo = std::getenv("KESTROVA_ASKPASS_FIFO");
    const bool password = isPasswordQuestion(prompt);
    // The stored password is offered once. Asked again (it was wrong) or too late (the pipe is gone), the user
    // answers on the terminal, as with ssh alone.
    struct stat st;
    if (password && fifo && *fifo && ::lstat(fifo, &st) == 0)
        return answerPassword(fifo);
    return askTheUser(prompt, !password);
}

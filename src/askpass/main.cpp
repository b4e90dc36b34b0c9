// kestrova-askpass: ssh runs this (SSH_ASKPASS) for every question it has. The password question of the host
// Kestrova connects to (KESTROVA_ASKPASS_FOR, "user@host") is answered once from the pipe named in
// KESTROVA_ASKPASS_FIFO, which Kestrova fills and removes. Through jump hosts, the ssh that reaches the last one
// (started by ssh itself) asks with KESTROVA_ASKPASS_FOR_1 and KESTROVA_ASKPASS_FIFO_1, the one before it with _2,
// and so on. Every other question (an unknown host key, the password asked again, another host's password) goes to
// the user on the terminal, so those decisions stay theirs. Every ssh of a chain inherits all our variables; each
// gets only the password of the host it was started for.

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isPasswordQuestion(std::string prompt)
{
    while (!prompt.empty() && std::isspace(static_cast<unsigned char>(prompt.back())))
        prompt.pop_back();
    prompt = lower(prompt);
    const std::string tail = "password:";
    return prompt.size() >= tail.size() && prompt.compare(prompt.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the password question names the entry's user and host, as ssh words it: "user@host's password: "
// (older releases cut the user to 30 and the host to 128 bytes), or a keyboard-interactive question after
// "(user@host) ". ssh writes the host in lower case.
bool asksFor(const std::string &prompt, const std::string &target)
{
    const size_t at = target.rfind('@');
    if (at == std::string::npos)
        return false;
    const std::string user = target.substr(0, at);
    const std::string host = lower(target.substr(at + 1));
    for (const std::string &whom : {user + '@' + host, user.substr(0, 30) + '@' + host.substr(0, 128)}) {
        if (prompt == whom + "'s password: ")
            return true;
        const std::string interactive = '(' + whom + ") ";
        if (prompt.compare(0, interactive.size(), interactive) == 0 &&
            isPasswordQuestion(prompt.substr(interactive.size())))
            return true;
    }
    return false;
}

// ssh's question about a host key it has never seen: "The authenticity of host … can't be established. … Are you
// sure you want to continue connecting (yes/no/[fingerprint])? ".
bool asksAboutNewHostKey(const std::string &prompt)
{
    return prompt.compare(0, 26, "The authenticity of host '") == 0 &&
           prompt.find("Are you sure you want to continue connecting (yes/no") != std::string::npos;
}

std::string executableOf(pid_t pid)
{
    std::array<char, 4096> path{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), size_t(n)) : std::string();
}

pid_t parentOf(pid_t pid)
{
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(statPath.c_str(), "re");
    if (!f)
        return 0;
    std::array<char, 1024> line{};
    const size_t n = std::fread(line.data(), 1, line.size() - 1, f);
    std::fclose(f);
    // "pid (name) state ppid ...": the name may hold anything, so the fields count from its last ")".
    const std::string text(line.data(), n);
    const size_t close = text.rfind(')');
    int parent = 0;
    char state = 0;
    if (close == std::string::npos || std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return pid_t(parent);
}

// How many ssh processes stand above the ssh that asks: 0 for the one Kestrova started, 1 for the one it started
// to reach its last jump host (-J), and so on outward; -1 where that cannot be told, which is not ours to answer.
// Each depth has its own host and pipe, so a password only ever goes to the ssh that was meant to ask for it.
int sshDepth()
{
#ifdef __linux__
    const pid_t asking = ::getppid();
    const std::string ssh = executableOf(asking);
    if (ssh.empty())
        return -1;
    const auto isSsh = [&ssh](const std::string &exe) {
        return exe == ssh || exe == "/usr/bin/ssh" || (exe.size() >= 4 && exe.compare(exe.size() - 4, 4, "/ssh") == 0);
    };
    int depth = 0;
    pid_t pid = parentOf(asking);
    for (int steps = 0; pid > 1 && steps < 64; ++steps, pid = parentOf(pid))
        if (isSsh(executableOf(pid)))
            ++depth;
    return depth;
#else
    return 0;
#endif
}

// The variable of this depth: the name itself for the ssh Kestrova started, NAME_1, NAME_2 … for its jump hosts.
const char *variable(const char *name, int depth)
{
    if (depth == 0)
        return std::getenv(name);
    const std::string suffixed = std::string(name) + '_' + std::to_string(depth);
    return std::getenv(suffixed.c_str());
}

bool writeAll(int fd, std::string_view text)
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

// The password passes through this buffer only, wiped once written on: no copy of it is left in freed memory.
struct Secret
{
    std::array<char, 4096> bytes{};
    size_t size = 0;
    ~Secret() { explicit_bzero(bytes.data(), bytes.size()); }
};

// Reads the first line of fd (without its line end) into `secret`; false when it does not fit.
bool readSecretLine(int fd, Secret &secret)
{
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        if (secret.size == secret.bytes.size())
            return false;
        secret.bytes[secret.size++] = c;
    }
    if (secret.size > 0 && secret.bytes[secret.size - 1] == '\r')
        --secret.size;
    return true;
}

// The secret and a line end, without joining them anywhere.
bool writeSecretLine(int fd, const Secret &secret)
{
    return writeAll(fd, std::string_view(secret.bytes.data(), secret.size)) && writeAll(fd, "\n");
}

int answerPassword(const char *fifo)
{
    // Only a pipe of our own user: anything else under that name is not ours to read.
    struct stat st;
    if (::lstat(fifo, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::getuid())
        return 1;
    // Opening waits for the writer; Kestrova is there within moments or has given up and removed the pipe.
    ::alarm(15);
    const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 1;
    // What was opened is still that pipe, not something put in its place meanwhile.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return 1;
    }
    Secret password;
    const bool read = readSecretLine(fd, password);
    ::close(fd);
    ::alarm(0);
    return read && writeSecretLine(STDOUT_FILENO, password) ? 0 : 1;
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
    Secret answer;
    const bool read = readSecretLine(tty, answer);
    if (quiet) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        writeAll(tty, "\n");
    }
    ::close(tty);
    return read && writeSecretLine(STDOUT_FILENO, answer) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *prompt = argc > 1 ? argv[1] : "";
    const bool password = isPasswordQuestion(prompt);
    // The stored password is offered once, to the host it belongs to. Asked again (it was wrong), too late (the
    // pipe is gone) or by another host, the user answers on the terminal, as with ssh alone.
    const int depth = password ? sshDepth() : -1;
    const char *fifo = depth >= 0 ? variable("KESTROVA_ASKPASS_FIFO", depth) : nullptr;
    const char *target = depth >= 0 ? variable("KESTROVA_ASKPASS_FOR", depth) : nullptr;
    // A forward in the background has nobody at a terminal: Kestrova asks for a host key met for the first time to
    // be kept, as ssh's StrictHostKeyChecking=accept-new would (a changed key ssh refuses without asking).
    const char *newKey = std::getenv("KESTROVA_ASKPASS_NEW_HOST_KEY");
    if (!password && newKey && std::string_view(newKey) == "yes" && asksAboutNewHostKey(prompt))
        return writeAll(STDOUT_FILENO, "yes\n") ? 0 : 1;
    struct stat st;
    if (fifo && *fifo && target && asksFor(prompt, target) && ::lstat(fifo, &st) == 0)
        return answerPassword(fifo);
    return askTheUser(prompt, !password);
}

// The address list and each tool's argument vector: every address, user and password reaches the tool as one
// argument of its own, unchanged, and no stored value that a connection starts with is ever read as an option.
#include "FuzzSupport.h"
#include "core/connect/Connection.h"

using namespace Connection;

namespace {

// The bounds check comes first, so an argument vector that is too short fails as a property
// instead of being indexed past its end. A failure prints the whole vector joined with "|", which
// shows where one argument ends and the next begins.
void requireAt(const QStringList &arguments, qsizetype index, const QString &expected, const char *what)
{
    Fuzz::require(index < arguments.size() && arguments[index] == expected, what, arguments.join(u'|'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The draws share one input, so changing their order or number changes what every saved input
    // means.
    const QString addresses = Fuzz::text(data);
    const QString user = Fuzz::text(data);
    const QString password = Fuzz::text(data);
    const QString defaultPort = data.ConsumeBool() ? QStringLiteral("22") : QString();

    const QStringList list = splitAddresses(addresses);
    // Empty pieces have to survive the split: "a,,b" must give three addresses, and an empty text
    // one empty address, or joining would not give the text back.
    Fuzz::require(!list.isEmpty() && list.join(u',') == addresses, "the address list is the text, piece by piece",
                  addresses);
    for (const QString &address : list) {
        Fuzz::require(!address.contains(u','), "one address holds no separator", address);
        const QString caption = buttonCaption(address);
        Fuzz::require(caption.size() <= 19, "a button's caption is short", caption);

        const Address a = parseAddress(address, defaultPort);
        // For "[::1]:22" the host is "::1" and the port "22", so the brackets and the port's colon
        // are put back before comparing. A bare "::1" or a "[::1]" takes the default port.
        if (a.host.contains(u':')) {
            // An IPv6 literal, bare or bracketed: its host is the whole literal.
            const bool bare = a.host == address && a.port == defaultPort;
            const QString inBrackets = u'[' + a.host + u']';
            const bool bracketed =
                (address == inBrackets && a.port == defaultPort) || address == inBrackets + u':' + a.port;
            Fuzz::require(bare || bracketed, "an IPv6 host is the address's literal", address);
            Fuzz::require(!a.host.contains(u'[') && !a.host.contains(u']'), "an IPv6 host has no brackets", a.host);
        } else if (address.contains(u':')) {
            // This also holds when nothing follows the colon: "host:" must give an empty port, not
            // the default one.
            Fuzz::require(a.host + u':' + a.port == address, "host and port make the address", address);
        } else {
            Fuzz::require(a.host == address && a.port == defaultPort, "no colon: the default port", address);
        }
        if (const std::optional<QString> host = knockHost(address))
            Fuzz::require(*host == a.host && !host->contains(u'[') && !host->contains(u':'),
                          "the knock goes to an IPv4 host or a name", *host);

        // What the checks let through is started; what is started never reads as an option.
        const bool stored = !badAddress(address) && !badUser(user);
        const bool started = !refusedConnection(address, user);
        // The implication runs one way: a value that the editor's checks turn down may still be
        // started.
        Fuzz::require(!stored || started, "what the editor stores is started", address);
        if (started && !address.isEmpty()) {
            Fuzz::require(!a.host.startsWith(u'-') && !user.startsWith(u'-'), "no host or user reads as an option",
                          a.host + u'|' + user);
            Fuzz::require(!a.host.contains(u'[') && !a.host.contains(u']') && !a.host.contains(u' '),
                          "a started host is one word without brackets", a.host);
            const QStringList ssh = sshArguments(a, user, {});
            // "--" ends ssh's option list, so the host has to come directly after it and be last.
            Fuzz::require(ssh.size() == 6 && ssh[4] == QStringLiteral("--") && ssh[5] == a.host,
                          "ssh: the options end before the host", ssh.join(u'|'));
        }

        // The checks from here on run for refused connections too, so the functions that build the
        // arguments must keep any text whole. Winbox takes the address as typed; the other tools
        // take the parsed host and port.
        const QStringList winbox = winboxArguments(address, user, password);
        Fuzz::require(winbox.size() == 3, "winbox: three arguments", winbox.join(u'|'));
        requireAt(winbox, 0, address, "winbox: the address whole");
        requireAt(winbox, 1, user, "winbox: the user whole");
        requireAt(winbox, 2, password, "winbox: the password whole");

        const QStringList putty = puttyArguments(a, user, password);
        Fuzz::require(putty.size() == 8, "putty: eight arguments", putty.join(u'|'));
        requireAt(putty, 1, a.host, "putty: the host whole");
        requireAt(putty, 3, a.port, "putty: the port whole");
        requireAt(putty, 5, user, "putty: the user whole");
        requireAt(putty, 7, password, "putty: the password whole");

        // Only these five positions are compared; the other three count towards the size alone.
        const QStringList rdp = rdpArguments(a, user, password);
        Fuzz::require(rdp.size() == 8, "rdp: eight arguments", rdp.join(u'|'));
        requireAt(rdp, 0, a.host, "rdp: the host whole");
        requireAt(rdp, 1, a.port, "rdp: the port whole");
        requireAt(rdp, 2, user, "rdp: the user whole");
        requireAt(rdp, 4, password, "rdp: the password whole");

        for (const RdpSize &s : rdpSizes()) {
            const QStringList rdp2 = rdp2Arguments(a, user, password, s.switches);
            Fuzz::require(rdp2.size() == 3 + s.switches.size(), "rdp2: one argument per value", rdp2.join(u'|'));
            // Parsing removed the brackets of an IPv6 host, and they return here because the port
            // follows after a colon: "::1" with port "3389" becomes "/v:[::1]:3389". With an empty
            // port the colon stays, as in "/v:host:".
            const QString host = a.host.contains(u':') ? u'[' + a.host + u']' : a.host;
            requireAt(rdp2, 0, QStringLiteral("/v:") + host + u':' + a.port, "rdp2: the address whole");
            requireAt(rdp2, 1, QStringLiteral("/u:") + user, "rdp2: the user whole");
            requireAt(rdp2, 2, QStringLiteral("/p:") + password, "rdp2: the password whole");
            Fuzz::require(rdp2.mid(3) == s.switches, "rdp2: the size switches after the password");
        }
    }
    return 0;
}

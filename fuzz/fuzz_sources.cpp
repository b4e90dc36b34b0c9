// The readers of other tools' files (ssh-config, putty-sessions, csv, keepassxc-csv, remmina): any file gives a
// source or an error naming the file, and every host read is one the vault can hold as it is or carries the
// reason it cannot: an address is one host (never a list, never split differently than it was read), with a
// colon only inside an IPv6 literal.
#include "FuzzSupport.h"
#include "core/connect/Connection.h"
#include "core/interchange/ImportError.h"
#include "core/interchange/ImportFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A secret as Remmina writes it into remmina.pref, so that stored passwords take the decryption path.
const QByteArray Pref = "[remmina_pref]\nsecret=dtb40IOw564kotefn6+C8pm4DaTNECmfLxxrdzVqvBU=\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        Fuzz::fail("cannot write", path);
}

bool hasSpaceOrControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.isSpace() || ch.category() == QChar::Other_Control; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sources";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Remmina's settings are looked for under the configuration and home folders first: never the real ones.
    static QTemporaryDir home;
    static const bool homeSet = [] {
        ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")).constData(), 1);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")).constData(), 1);
        return true;
    }();
    Fuzz::require(homeSet && home.isValid(), "a temporary home");

    FuzzedDataProvider data(bytes, size);
    const QList<ImportFormats::Format> &formats = ImportFormats::all();
    const ImportFormats::Format &chosen = formats.at(data.ConsumeIntegralInRange<qsizetype>(0, formats.size() - 1));
    const QString &format = chosen.name;
    const std::vector<uint8_t> rest = data.ConsumeRemainingBytes<uint8_t>();
    const QByteArray content(reinterpret_cast<const char *>(rest.data()), qsizetype(rest.size()));

    QTemporaryDir dir;
    Fuzz::require(dir.isValid(), "a temporary folder");
    QString path = dir.filePath(QStringLiteral("hosts"));
    if (format == QLatin1String("putty-sessions")) {
        QDir().mkpath(path);
        writeFile(path + QStringLiteral("/my%20host"), content);
    } else if (format == QLatin1String("remmina")) {
        QDir().mkpath(path);
        writeFile(path + QStringLiteral("/host.remmina"), content);
        writeFile(path + QStringLiteral("/remmina.pref"), Pref);
    } else {
        writeFile(path, content);
    }

    std::optional<ImportSources::Source> source;
    try {
        source = chosen.read(path);
    } catch (const ImportError &e) {
        Fuzz::require(!e.text().isEmpty(), "a refused file says why", format);
        return 0;
    }
    // Our own CSV keeps its address list as written (several addresses, each the editor's to judge).
    const bool oneHost = format != QLatin1String("csv");
    for (const ImportSources::Candidate &c : source->candidates) {
        Fuzz::require(!c.origin.isEmpty(), "every host says where it was read", c.name);
        if (c.address.isEmpty() || !c.invalid.isEmpty() || !oneHost)
            continue;
        Fuzz::require(!c.address.contains(u',') && !hasSpaceOrControl(c.address), "an address is one host", c.address);
        const Connection::Address a = Connection::parseAddress(c.address, QStringLiteral("22"));
        Fuzz::require(!a.host.isEmpty(), "an address has a host", c.address);
        Fuzz::require(!a.host.contains(u':') || Connection::isIpv6(a.host), "a colon only inside an IPv6 literal",
                      c.address);
        bool ok = false;
        const int port = a.port.toInt(&ok);
        Fuzz::require(ok && port >= 1 && port <= 65535, "the port is a port", c.address);
    }
    return 0;
}

#pragma once

// The command line's tests: a user running kestrova-cli in process, with a scripted terminal, their own trust store
// and machine key and the real launcher and knocker; the office vault they run it on (link kestrova_cli_lib).

#include "cli/Cli.h"
#include "cli/Terminal.h"
#include "core/connect/Knocker.h"
#include "core/hosts/EntryStore.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"
#include "support/FixedMachineKey.h"
#include "support/MemoryTrustStore.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace CliTest {

using namespace Qt::StringLiterals;

inline const QString Password = u"Adm1n#Kestrova"_s; // ConnectHarness signs in with the same
inline const QByteArray PasswordLine = Password.toUtf8() + '\n';
inline const QString WrongPassword = u"密码错误！"_s;
inline const QString Knock = u"knock-knock-42"_s;
inline const QString HostPassword = u"S3cret pw\"'"_s;

// Answers typed at the terminal, in order; records what was asked and whether it echoed.
class ScriptedTerminal : public Terminal
{
public:
    std::optional<QString> readLine(const QString &prompt, bool echo) override;

    QStringList answers;
    QStringList prompts;
    QList<bool> echoes;
    std::function<void(const QString &prompt)> whileAsking; // what happens elsewhere while the user types
};

struct Result
{
    int code = -1;
    QString out;
    QString err;
    QByteArray outBytes;
    qint64 unread = 0; // bytes of standard input the command left unread
};

// One user at one AppDir: their trust store, machine key and terminal, and the real launcher and knocker.
struct CliUser
{
    explicit CliUser(const QString &folder) : appDir(folder), executableDir(folder + u"no-such-folder"_s) {}

    Result run(const QStringList &arguments, const QByteArray &input = {});

    // With the master password as the first line of standard input.
    Result withPassword(const QStringList &arguments, const QByteArray &moreLines = {})
    {
        return run(QStringList{u"--password-stdin"_s} + arguments, PasswordLine + moreLines);
    }

    QString appDir; // empty: no --app-dir
    QString executableDir;
    MemoryTrustStore trust;
    FixedMachineKey machineKey{SignInHarness::machineKey()};
    RecordingLauncher launcher;
    UdpKnocker knocker;
    ScriptedTerminal terminal;
    bool hasTerminal = false;
    bool outIsTerminal = false;
    std::optional<quint16> knockPort;
};

// A host of the office: admin with the host password; QQ, phone and remark 无.
inline EntryBuilder host(const QString &name, const QString &ip)
{
    return EntryBuilder(name, ip, u"admin"_s, HostPassword).unfilled();
}

// Listed with the bin hidden: core-router, Edge-Switch, edge-router. 北京防火墙 is in the bin; no-address has none.
QList<EntryRow> officeEntries();

// A vault opened and signed in the way the tests look at it, apart from the program under test.
struct OpenVault
{
    OpenVault(const QString &path, const QString &password, SecurityLevel level)
    {
        db = VaultDatabase::open(path, TestVault::dbPassword());
        TestVault::signInKeys(keys, *db, password, level);
    }
    std::optional<Entries::Fields> load(const QString &name)
    {
        const EntryStore store(*db, keys);
        return store.load(*store.key(name));
    }
    std::vector<EntryRow> rows(const QString &name) { return db->entriesNamed(*EntryStore(*db, keys).key(name)); }

    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> db;
};

using TestVault::addNotes;
using TestVault::Note;

QList<Note> readNotes(const QString &path, const QString &password, SecurityLevel level);

// The first column of every listed row of the text output.
QStringList listedNames(const QString &out);

void writeFile(const QString &path, const QByteArray &bytes);

} // namespace CliTest

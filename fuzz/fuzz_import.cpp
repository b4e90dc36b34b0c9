// The JSON import as `kestrova-cli import` runs it: any file gives a clear error or a complete import, and a
// refused file leaves the vault byte-identical. Only files the reader accepts pay for a vault (a copy of one made
// once, opened by the command), so most runs stay cheap.
#include "FuzzSupport.h"
#include "cli/Cli.h"
#include "core/connect/Knocker.h"
#include "core/hosts/EntryStore.h"
#include "core/interchange/ImportError.h"
#include "core/interchange/VaultTransfer.h"
#include "core/vault/KeyScheme.h"
#include "platform/MachineKeySource.h"
#include "platform/ToolLauncher.h"
#include "platform/TrustStore.h"

#include "BuildSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One password serves the vault's creation, the command's standard input and the sign-in that
// reads the result back, so all three must use this constant.
const QString Password = QStringLiteral("Adm1n#Kestrova");

// Gives the command no remembered sign-in and refuses to store one, so no run can leave a token
// for the next.
class NoTrust : public TrustStore
{
public:
    QString readToken() override { return QString(); }
    bool writeToken(const QString &) override { return false; }
    bool deleteToken() override { return true; }
};
class NoMachineKey : public MachineKeySource
{
public:
    QString read() override { return QString(); }
};
// Reaching this stub is itself a failed property. Fuzz::fail does not return, which is why start()
// needs no return value.
class NoLauncher : public ToolLauncher
{
public:
    bool start(const QString &, const QStringList &, const QString &) override { Fuzz::fail("import starts no tool"); }
};
class NoKnocker : public Knocker
{
public:
    void knock(const QString &, quint16, const QByteArray &, std::function<void()>) override
    {
        Fuzz::fail("import sends no knock");
    }
};

// Aborts if the file does not open, so an unreadable vault is never compared as if it were empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fuzz::fail("cannot read", path);
    return f.readAll();
}

// Truncating matters because the same two paths are written again in later runs: a shorter file
// would otherwise keep the tail of a longer one. The file closes on return, before the command
// opens it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fuzz::fail("cannot write", path);
}

// QString's == treats a null string and an empty one as equal, so nullness is compared separately.
// Without that, an import that turned a null into "" would pass.
bool sameValue(const QString &a, const QString &b)
{
    return a == b && a.isNull() == b.isNull();
}
// A field added to EntryRow must be added here and in describe(), or its loss in an import goes
// unnoticed.
bool sameEntry(const EntryRow &a, const EntryRow &b)
{
    return sameValue(a.name, b.name) && sameValue(a.ip, b.ip) && sameValue(a.user, b.user) &&
           sameValue(a.password, b.password) && sameValue(a.qq, b.qq) && sameValue(a.phone, b.phone) &&
           sameValue(a.remark, b.remark) && sameValue(a.type, b.type) && sameValue(a.group, b.group) &&
           sameValue(a.star, b.star) && sameValue(a.starTime, b.starTime) && sameValue(a.recycled, b.recycled) &&
           sameValue(a.via, b.via);
}
// Nulls are spelled out, since a null and an empty string would otherwise print alike in a failure
// that is about just that difference.
QString describe(const EntryRow &e)
{
    QStringList values;
    for (const QString *v : {&e.name, &e.ip, &e.user, &e.password, &e.qq, &e.phone, &e.remark, &e.type, &e.group,
                             &e.star, &e.starTime, &e.recycled, &e.via})
        values << (v->isNull() ? QStringLiteral("<NULL>") : *v);
    return values.join(u',');
}
bool sameNote(const VaultDatabase::NoteRow &a, const VaultDatabase::NoteRow &b)
{
    return sameValue(a.name, b.name) && sameValue(a.text, b.text);
}

// Built once per process. Runs share it without changing its members: each one restores the vault
// file from pristine and compares the result with before.
struct Fixture
{
    Fixture()
    {
        if (!dir.isValid())
            Fuzz::fail("no temporary folder");
        // The slash is part of appDir because the paths are made by plain concatenation.
        appDir = dir.path() + u'/';
        vaultPath = appDir + QLatin1String(VaultDatabase::FileName);
        // A vault with an entry and a note, so that an import can conflict with them.
        FieldCipher cipher;
        KeyScheme keys(cipher);
        VaultDatabase::CreateVault(vaultPath, dbPassword(), keys.CheckValue(Password, SecurityLevel::Level3));
        keys.SignIn(Password, keys.CheckValue(Password, SecurityLevel::Level3));
        keys.EnterLevel(SecurityLevel::Level3);
        {
            // The block ends the lives of the store and the database handle before the file is
            // read as bytes below.
            auto db = VaultDatabase::open(vaultPath, dbPassword());
            VaultTransfer::Contents c;
            // The values fill EntryRow by position, so reordering its fields would change this
            // entry. One value is null and two are empty, which keeps that difference under test.
            c.entries << EntryRow{QStringLiteral("core-router"),
                                  QStringLiteral("10.0.0.1"),
                                  QStringLiteral("admin"),
                                  QStringLiteral("pw 1"),
                                  QString(),
                                  QStringLiteral("无"),
                                  QStringLiteral(""),
                                  QStringLiteral("winbox"),
                                  QStringLiteral("机房"),
                                  QStringLiteral("0"),
                                  QStringLiteral(""),
                                  QStringLiteral("0")};
            c.notes << VaultDatabase::NoteRow{QStringLiteral("笔记"), QStringLiteral("第一行\n第二行")};
            EntryStore store(*db, keys);
            VaultTransfer::write(store, c, false);
            // Read back from the store instead of copied from c, so later comparisons start from
            // what the vault really returns.
            before = VaultTransfer::read(store);
        }
        pristine = readFile(vaultPath);
    }
    static QString dbPassword() { return QString::fromUtf16(BuildSettings::DbPassword); }

    // Removes the folder when it is destroyed, so it has to live as long as the paths below are
    // used.
    QTemporaryDir dir;
    QString appDir;
    QString vaultPath;
    QByteArray pristine;
    VaultTransfer::Contents before;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // QCoreApplication takes argc by reference and needs argc and argv for its whole life, so they
    // are static like the application itself.
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture fixture;

    // A file that ends in a line break is imported with --overwrite.
    const bool overwrite = size > 0 && bytes[size - 1] == '\n';
    // The final line break stays in the text. JSON counts it as whitespace, so it picks the mode
    // without changing what is imported.
    const QByteArray json(reinterpret_cast<const char *>(bytes), qsizetype(size));
    std::optional<VaultTransfer::Contents> contents;
    try {
        // Only ImportError counts as a refusal; any other exception leaves the target and ends the
        // run as a failure.
        contents = VaultTransfer::fromJson(json);
    } catch (const ImportError &e) {
        Fuzz::require(!e.text().isEmpty(), "a refused file says why");
        return 0;
    }

    const QString jsonPath = fixture.appDir + QStringLiteral("import.json");
    writeFile(jsonPath, json);
    // An earlier run may have imported into this file, so it is reset before the command opens it.
    writeFile(fixture.vaultPath, fixture.pristine);

    QBuffer in;
    // The data is set before open(), because QBuffer ignores setData() on an open buffer.
    in.setData(Password.toUtf8() + '\n');
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    NoTrust trust;
    NoMachineKey machineKey;
    NoLauncher launcher;
    NoKnocker knocker;
    Cli::Environment env(in, out, err, trust, machineKey, launcher, knocker);
    env.executableDir = fixture.appDir + QStringLiteral("no-such-folder");
    QStringList arguments{QStringLiteral("kestrova-cli"),     QStringLiteral("--app-dir"), fixture.appDir,
                          QStringLiteral("--password-stdin"), QStringLiteral("import"),    jsonPath};
    if (overwrite)
        arguments << QStringLiteral("--overwrite");
    const int code = Cli::run(arguments, env);

    if (code != Cli::Done) {
        Fuzz::require(!err.data().isEmpty(), "a refused import says why");
        // A file that the reader accepted can still be refused by the command. The comparison is
        // of raw bytes, so even a rewrite that kept the same contents would fail.
        Fuzz::require(readFile(fixture.vaultPath) == fixture.pristine, "a refused import leaves the vault as it was",
                      QString::fromUtf8(err.data()));
        return 0;
    }

    // Complete: every imported entry and note, with exactly its values, and what was there and not replaced.
    FieldCipher cipher;
    // A new key scheme and a new database handle read the result from the file, independent of
    // anything the command held in memory.
    KeyScheme keys(cipher);
    keys.SignIn(Password, keys.CheckValue(Password, SecurityLevel::Level3));
    keys.EnterLevel(SecurityLevel::Level3);
    auto db = VaultDatabase::open(fixture.vaultPath, Fixture::dbPassword());
    const VaultTransfer::Contents after = VaultTransfer::read(EntryStore(*db, keys));
    // The expected order is the surviving old entries, then the file's entries in file order. If
    // the file holds "core-router" and "sw1", overwriting expects two entries, with the new
    // "core-router" first; without overwriting, a run that succeeds must show three.
    QList<EntryRow> expectedEntries;
    for (const EntryRow &e : fixture.before.entries) {
        bool replaced = false;
        for (const EntryRow &i : contents->entries)
            replaced = replaced || i.name == e.name;
        if (!replaced || !overwrite)
            expectedEntries << e;
    }
    expectedEntries << contents->entries;
    QList<VaultDatabase::NoteRow> expectedNotes;
    for (const VaultDatabase::NoteRow &n : fixture.before.notes) {
        bool replaced = false;
        for (const VaultDatabase::NoteRow &i : contents->notes)
            replaced = replaced || i.name == n.name;
        if (!replaced || !overwrite)
            expectedNotes << n;
    }
    expectedNotes << contents->notes;
    // The sizes are compared first because the loop below indexes both lists with one counter; a
    // mismatch aborts before it can read past the end.
    Fuzz::require(after.entries.size() == expectedEntries.size(), "every entry imported, none lost");
    for (qsizetype i = 0; i < expectedEntries.size(); ++i)
        Fuzz::require(sameEntry(after.entries[i], expectedEntries[i]), "an entry with exactly its values",
                      describe(after.entries[i]) + u'|' + describe(expectedEntries[i]));
    Fuzz::require(after.notes.size() == expectedNotes.size(), "every note imported, none lost");
    for (qsizetype i = 0; i < expectedNotes.size(); ++i)
        Fuzz::require(sameNote(after.notes[i], expectedNotes[i]), "a note with exactly its values",
                      expectedNotes[i].name);
    return 0;
}

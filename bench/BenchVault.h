#pragma once

#include "BenchSupport.h"

#include "core/hosts/EntryStore.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"
#include "support/TestVault.h"

#include <QTemporaryDir>

#include <iterator>
#include <map>
#include <memory>
#include <optional>

// The vault the vault and host-list benchmarks read: entries of realistic lengths written into a level-3 vault
// file, opened and signed in once, and the read of the host list's five shown columns that both compare against.
namespace BenchSupport {

inline const QString MasterPassword = QStringLiteral("Adm1n#Kestrova");

// The five columns the host list shows, as forEachEntry gives them (EntryRow order).
struct Shown
{
    Column column;
    int index;
};
inline constexpr Shown ShownColumns[] = {
    {Column::Name, 0}, {Column::IP, 1}, {Column::QQ, 4}, {Column::Phone, 5}, {Column::Remark, 6}};

// An entry of realistic lengths: a name of 12 characters, 7 of them Chinese; "10.x.y.z:8291"; 11 phone digits;
// 9 QQ digits; a remark of 31 characters, half of them Chinese. A WinBox host in group 无, not starred, not in the
// recycle bin.
inline EntryRow vaultEntry(int i)
{
    static const char16_t *const Sites[] = {u"北京", u"上海", u"广州", u"深圳", u"成都", u"杭州"};
    static const char16_t *const Roles[] = {u"核心交换机", u"出口路由器", u"汇聚交换机", u"无线控制器", u"边界防火墙"};
    EntryRow e;
    e.name = QString::fromUtf16(Sites[i % 6]) + QString::fromUtf16(Roles[i % 5]) + u'-' +
             QString::number(i % 10000).rightJustified(4, u'0');
    e.ip = QStringLiteral("10.%1.%2.%3:8291").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
    e.user = QStringLiteral("admin");
    e.password = QStringLiteral("R0ut3r#%1").arg(i);
    e.qq = QString::number(100000000 + (qint64(i) * 7919) % 900000000);
    e.phone = QStringLiteral("138") + QString::number((qint64(i) * 7901) % 100000000).rightJustified(8, u'0');
    e.remark = QStringLiteral("机房%1%2 机柜%3 U%4，上联核心交换机，SNMP 已开启")
                   .arg(QChar(u'A' + i % 6))
                   .arg(i % 9 + 1)
                   .arg(i % 40 + 10)
                   .arg(i % 42 + 1, 2, 10, QChar(u'0'));
    e.type = QStringLiteral("winbox");
    e.group = QStringLiteral("无");
    e.star = QStringLiteral("0");
    e.starTime = QStringLiteral("");
    e.recycled = QStringLiteral("0");
    return e;
}

// A level-3 vault file of `entries` entries, opened and signed in as the program does, kept for the whole run.
struct SignedInVault
{
    QTemporaryDir dir;
    QString path;
    int entries = 0;
    std::unique_ptr<VaultDatabase> db;
    FieldCipher cipher;
    KeyScheme keys{cipher};
    EntryStore store() { return {*db, keys}; }
};

// Writes entry(0) … entry(entries - 1) into a new vault (one transaction) at `level` (3 unless given), opens it and
// signs in. V is SignedInVault or a benchmark's own extension of it. Throws VaultError when any step fails.
template <typename V, typename MakeEntry>
std::unique_ptr<V> writeAndSignIn(int entries, MakeEntry &&entry, SecurityLevel level = SecurityLevel::Level3)
{
    auto v = std::make_unique<V>();
    if (!v->dir.isValid())
        throw VaultError(QStringLiteral("no temporary directory"));
    v->path = v->dir.filePath(QLatin1String(VaultDatabase::FileName));
    v->entries = entries;
    {
        QList<EntryRow> plain;
        plain.reserve(entries);
        for (int i = 0; i < entries; ++i)
            plain << entry(i);
        TestVault::make(v->path, level, MasterPassword, plain);
    }

    v->db = VaultDatabase::open(v->path, TestVault::dbPassword());
    const std::optional<LoginRow> login = v->db->readLogin();
    const SignInDecision d = v->keys.SignIn(MasterPassword, login ? std::optional(login->passwd) : std::nullopt);
    if (d.level != level)
        throw VaultError(QStringLiteral("the vault did not sign in at its level"));
    v->keys.EnterLevel(level);
    v->db->useSealedRows(level == SecurityLevel::Level4);
    v->db->rememberCheckValue(login->passwd);
    return v;
}

// Built by `build(entries)` on first use, outside the timed loops, and kept for the run.
template <typename V, auto build> V &vaultWith(int entries)
{
    static std::map<int, std::unique_ptr<V>> vaults;
    auto &v = vaults[entries];
    if (!v)
        v = build(entries);
    return *v;
}

// What the host list cannot do with less: every row, its five shown values decrypted. Kept out of line so that a
// profiler (valgrind --toggle-collect) can take it on its own.
[[gnu::noinline]] inline qint64 readAndDecrypt(SignedInVault &v)
{
    qint64 characters = 0;
    v.db->forEachEntry([&](const Statement &q) {
        for (const Shown &s : ShownColumns) {
            const std::optional<QString> plain = v.keys.DecryptField(s.column, q.textView(s.index));
            characters += plain ? plain->size() : -1;
        }
    });
    return characters;
}

// Runs f; a VaultError (the vault could not be built) skips the benchmark with its text.
template <typename F> bool guarded(benchmark::State &state, F &&f)
{
    try {
        f();
        return true;
    } catch (const VaultError &e) {
        state.SkipWithError(e.what());
        return false;
    }
}

// One read over the whole vault of state.range(0) entries, timed per entry and linear in the entries. `read`
// returns a figure of what it read, so that the read cannot be left out.
template <typename V, typename Read> void timeReadPerEntry(benchmark::State &state, V &(*vaultWith)(int), Read &&read)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        V &v = vaultWith(n);
        const double seconds = secondsOfLoop(state, [&] {
            qint64 figure = read(v);
            benchmark::DoNotOptimize(figure);
        });
        setCounter(state, "ns_per_entry", seconds * 1e9 / (static_cast<double>(state.iterations()) * n));
    });
    state.SetComplexityN(n);
}

} // namespace BenchSupport

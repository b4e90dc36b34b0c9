#include "core/interchange/VaultTransfer.h"

#include "core/hosts/EntryStore.h"
#include "core/vault/KeyScheme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>

namespace VaultTransfer {

namespace {

const QString Format = QStringLiteral("kestrova-export");
constexpr int Version = 1;
const QString NotepadTable = QStringLiteral("notepad");

// Every column of data: its name in the export, its place in EntryRow and its column in the key scheme.
struct Field
{
    const char *key;
    QString EntryRow::*member;
    Column column;
};
constexpr Field Fields[] = {
    {"name", &EntryRow::name, Column::Name},
    {"address", &EntryRow::ip, Column::IP},
    {"user", &EntryRow::user, Column::UserName},
    {"password", &EntryRow::password, Column::Password},
    {"qq", &EntryRow::qq, Column::QQ},
    {"phone", &EntryRow::phone, Column::Phone},
    {"remark", &EntryRow::remark, Column::Remark},
    {"type", &EntryRow::type, Column::Type},
    {"group", &EntryRow::group, Column::Group},
    {"star", &EntryRow::star, Column::Star},
    {"starTime", &EntryRow::starTime, Column::StarTime},
    {"recycled", &EntryRow::recycled, Column::Recycled},
};

// NULL and "" are stored as they are at every level; only a value is encrypted.
QString plain(KeyScheme &keys, Column column, const QString &stored)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<QString> v = keys.DecryptField(column, stored);
    if (!v)
        throw VaultError(QStringLiteral("有数据无法用当前密匙解密，没有导出。"));
    return *v;
}

QString stored(KeyScheme &keys, Column column, const QString &value)
{
    if (value.isEmpty())
        return value;
    const std::optional<QString> v = keys.EncryptField(column, value);
    if (!v)
        throw VaultError(QStringLiteral("当前密匙无法加密导入的数据，请用8位以上的密码重新登录后再试。"));
    return *v;
}

QJsonValue jsonValue(const QString &v)
{
    return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v);
}

QByteArray csvField(const QString &v)
{
    QByteArray bytes = v.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

// Reads one object's text fields: each known key a text or null; a missing key is NULL.
bool readObject(const QJsonObject &object, const QStringList &keys, const QString &what,
                const std::function<void(qsizetype, const QString &)> &set, QString *error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!keys.contains(it.key())) {
            *error = QStringLiteral("%1有未知的字段“%2”。").arg(what, it.key());
            return false;
        }
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonValue v = object.value(keys[i]);
        if (v.isString()) {
            // A value the vault would not give back as it is (U+0000, which decryption drops, or a character
            // without a code page form) is refused rather than imported changed.
            const QString text = v.toString();
            if (!KeyScheme::storable(text)) {
                *error = QStringLiteral("%1的“%2”含有无法保存的字符。").arg(what, keys[i]);
                return false;
            }
            set(i, text);
        } else if (v.isNull() || v.isUndefined()) {
            set(i, QString());
        } else {
            *error = QStringLiteral("%1的“%2”必须是文本或 null。").arg(what, keys[i]);
            return false;
        }
    }
    return true;
}

struct Stored
{
    std::vector<EntryRow> entries;
    std::vector<VaultDatabase::NoteRow> notes;
};

Conflicts conflictsOf(VaultDatabase &db, const Contents &plainContents, const Stored &s)
{
    Conflicts c;
    QSet<QString> seen;
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const QString &key = s.entries[i].name;
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (db.firstEntryNamed(key))
            c.entries << plainContents.entries[qsizetype(i)].name;
    }
    if (!db.TableExists(NotepadTable))
        return c;
    seen.clear();
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const QString &key = s.notes[i].name;
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (!db.notesNamed(key).empty())
            c.notes << plainContents.notes[qsizetype(i)].name;
    }
    return c;
}

} // namespace

Contents read(const EntryStore &store)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    Contents c;
    for (const EntryRow &row : db.readEntries()) {
        EntryRow p;
        for (const Field &f : Fields)
            p.*f.member = plain(keys, f.column, row.*f.member);
        c.entries << p;
    }
    if (db.TableExists(NotepadTable)) {
        for (const VaultDatabase::NoteRow &note : db.readNotes())
            c.notes << VaultDatabase::NoteRow{plain(keys, Column::NoteName, note.name),
                                              plain(keys, Column::NoteText, note.text)};
    }
    return c;
}

QByteArray toJson(const Contents &contents)
{
    QJsonArray entries;
    for (const EntryRow &row : contents.entries) {
        QJsonObject o;
        for (const Field &f : Fields)
            o.insert(QLatin1String(f.key), jsonValue(row.*f.member));
        entries.append(o);
    }
    QJsonArray notes;
    for (const VaultDatabase::NoteRow &note : contents.notes)
        notes.append(QJsonObject{{QStringLiteral("name"), jsonValue(note.name)},
                                 {QStringLiteral("text"), jsonValue(note.text)}});
    const QJsonObject root{{QStringLiteral("format"), Format},
                           {QStringLiteral("version"), Version},
                           {QStringLiteral("entries"), entries},
                           {QStringLiteral("notes"), notes}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray toCsv(const Contents &contents)
{
    QByteArrayList header;
    for (const Field &f : Fields)
        header << f.key;
    QByteArray out = header.join(',') + "\r\n";
    for (const EntryRow &row : contents.entries) {
        QByteArrayList line;
        for (const Field &f : Fields)
            line << csvField(row.*f.member);
        out += line.join(',') + "\r\n";
    }
    return out;
}

std::optional<Contents> fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("不是有效的 JSON（第 %1 个字节处：%2）。")
                     .arg(parseError.offset)
                     .arg(parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != Format ||
        root.value(QStringLiteral("version")) != QJsonValue(Version)) {
        *error = QStringLiteral("不是本程序导出的文件（需要 \"format\": \"%1\", \"version\": %2）。")
                     .arg(Format)
                     .arg(Version);
        return std::nullopt;
    }
    const QJsonValue entries = root.value(QStringLiteral("entries"));
    const QJsonValue notes = root.value(QStringLiteral("notes"));
    if (!entries.isArray() || !(notes.isArray() || notes.isUndefined())) {
        *error = QStringLiteral("“entries”和“notes”必须是数组。");
        return std::nullopt;
    }

    QStringList entryKeys;
    for (const Field &f : Fields)
        entryKeys << QLatin1String(f.key);
    Contents c;
    const QJsonArray entryArray = entries.toArray();
    for (qsizetype i = 0; i < entryArray.size(); ++i) {
        const QString what = QStringLiteral("第 %1 个条目").arg(i + 1);
        if (!entryArray[i].isObject()) {
            *error = what + QStringLiteral("不是对象。");
            return std::nullopt;
        }
        EntryRow row;
        if (!readObject(
                entryArray[i].toObject(), entryKeys, what,
                [&row](qsizetype k, const QString &v) { row.*Fields[k].member = v; }, error))
            return std::nullopt;
        c.entries << row;
    }
    const QJsonArray noteArray = notes.toArray();
    const QStringList noteKeys{QStringLiteral("name"), QStringLiteral("text")};
    for (qsizetype i = 0; i < noteArray.size(); ++i) {
        const QString what = QStringLiteral("第 %1 条笔记").arg(i + 1);
        if (!noteArray[i].isObject()) {
            *error = what + QStringLiteral("不是对象。");
            return std::nullopt;
        }
        VaultDatabase::NoteRow note;
        if (!readObject(
                noteArray[i].toObject(), noteKeys, what,
                [&note](qsizetype k, const QString &v) { (k == 0 ? note.name : note.text) = v; }, error))
            return std::nullopt;
        c.notes << note;
    }
    return c;
}

Conflicts write(EntryStore &store, const Contents &contents, bool replace)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    // Everything is encrypted before the first write, so a value the keys cannot take stops the import whole.
    Stored s;
    for (const EntryRow &row : contents.entries) {
        EntryRow r;
        for (const Field &f : Fields)
            r.*f.member = stored(keys, f.column, row.*f.member);
        s.entries.push_back(r);
    }
    for (const VaultDatabase::NoteRow &note : contents.notes)
        s.notes.push_back({stored(keys, Column::NoteName, note.name), stored(keys, Column::NoteText, note.text)});

    if (!replace) {
        const Conflicts c = conflictsOf(db, contents, s);
        if (!c.isEmpty())
            return c;
    }
    // The table is made in a transaction of its own, so only an empty table can stay behind a failed import.
    if (!s.notes.empty() && !db.TableExists(NotepadTable))
        db.createNotepad();

    auto t = db.transaction();
    // Checked again inside the transaction: another program may have written in between.
    const Conflicts c = conflictsOf(db, contents, s);
    if (!c.isEmpty()) {
        if (!replace)
            return c;
        for (const EntryRow &row : s.entries)
            if (!row.name.isEmpty())
                db.deleteEntriesNamed(row.name);
        if (db.TableExists(NotepadTable))
            for (const VaultDatabase::NoteRow &note : s.notes)
                if (!note.name.isEmpty())
                    db.deleteNotes(note.name);
    }
    for (const EntryRow &row : s.entries)
        db.insertEntry(row);
    for (const VaultDatabase::NoteRow &note : s.notes)
        db.insertNote(note);
    t->commit();
    return c;
}

} // namespace VaultTransfer

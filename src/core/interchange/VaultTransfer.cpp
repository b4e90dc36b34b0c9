#include "core/interchange/VaultTransfer.h"

#include "core/hosts/EntryStore.h"
#include "core/interchange/ImportError.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultKey.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>
#include <iterator>

namespace VaultTransfer {

namespace {

const QString Format = QStringLiteral("kestrova-export");
constexpr int Version = 1;
const QString NotepadTable = QStringLiteral("notepad");

// Every column of data: its field, its name in the export, its place in EntryRow and its column in the key scheme.
struct Field
{
    EntryField field;
    const char *key;
    QString EntryRow::*member;
    Column column;
};
constexpr Field Fields[] = {
    {EntryField::Name, "name", &EntryRow::name, Column::Name},
    {EntryField::Address, "address", &EntryRow::ip, Column::IP},
    {EntryField::User, "user", &EntryRow::user, Column::UserName},
    {EntryField::Password, "password", &EntryRow::password, Column::Password},
    {EntryField::QQ, "qq", &EntryRow::qq, Column::QQ},
    {EntryField::Phone, "phone", &EntryRow::phone, Column::Phone},
    {EntryField::Remark, "remark", &EntryRow::remark, Column::Remark},
    {EntryField::Type, "type", &EntryRow::type, Column::Type},
    {EntryField::Group, "group", &EntryRow::group, Column::Group},
    {EntryField::Star, "star", &EntryRow::star, Column::Star},
    {EntryField::StarTime, "starTime", &EntryRow::starTime, Column::StarTime},
    {EntryField::Recycled, "recycled", &EntryRow::recycled, Column::Recycled},
};
// The jump host: in the JSON only where an entry has one, so an export without jump hosts stays one an older build
// reads; the CSV, whose columns the csv import maps to its own fields, has none.
const QString ViaKey = QStringLiteral("via");
// fieldName looks a field up by its place.
static_assert([] {
    for (size_t i = 0; i < std::size(Fields); ++i)
        if (Fields[i].field != EntryField(i))
            return false;
    return std::size(Fields) == size_t(EntryField::Recycled) + 1;
}());

// NULL and "" are stored as they are at every level; only a value is encrypted.
QString plain(KeyScheme &keys, Column column, const QString &stored, const QString &rowId)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<QString> v = keys.DecryptField(column, stored, rowId);
    if (!v)
        throw VaultError(QCoreApplication::translate("VaultTransfer", "有数据无法用当前密匙解密，没有导出。"));
    return *v;
}

QString stored(KeyScheme &keys, Column column, const QString &value, const QString &rowId)
{
    if (value.isEmpty())
        return value;
    const std::optional<QString> v = keys.EncryptField(column, value, rowId);
    if (!v)
        throw VaultError(QCoreApplication::translate("VaultTransfer",
                                                     "当前密匙无法加密导入的数据，请用8位以上的密码重新登录后再试。"));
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
void readObject(const QJsonObject &object, const QStringList &keys, const QString &what,
                const std::function<void(qsizetype, const QString &)> &set)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!keys.contains(it.key()))
            throw ImportError(QCoreApplication::translate("VaultTransfer", "%1有未知的字段“%2”。").arg(what, it.key()));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonValue v = object.value(keys[i]);
        if (v.isString()) {
            // A value the vault would not give back as it is (U+0000, which decryption drops, or a character
            // without a code page form) is refused rather than imported changed.
            const QString text = v.toString();
            if (!KeyScheme::storable(text))
                throw ImportError(
                    QCoreApplication::translate("VaultTransfer", "%1的“%2”含有无法保存的字符。").arg(what, keys[i]));
            set(i, text);
        } else if (v.isNull() || v.isUndefined()) {
            set(i, QString());
        } else {
            throw ImportError(
                QCoreApplication::translate("VaultTransfer", "%1的“%2”必须是文本或 null。").arg(what, keys[i]));
        }
    }
}

struct Stored
{
    std::vector<EntryRow> entries;
    std::vector<VaultDatabase::NoteRow> notes;
};

// What a stored row is found by: its name index at level 4, its stored name below.
const QString &keyOf(const VaultDatabase &db, const QString &name, const QString &index)
{
    return db.sealedRows() ? index : name;
}

Conflicts conflictsOf(VaultDatabase &db, const Contents &plainContents, const Stored &s)
{
    Conflicts c;
    QSet<QString> seen;
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const QString &key = keyOf(db, s.entries[i].name, s.entries[i].index);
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
        const QString &key = keyOf(db, s.notes[i].name, s.notes[i].index);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        if (!db.notesNamed(key).empty())
            c.notes << plainContents.notes[qsizetype(i)].name;
    }
    return c;
}

} // namespace

QString fieldName(EntryField field)
{
    return QLatin1String(Fields[size_t(field)].key);
}

Contents read(const EntryStore &store)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    Contents c;
    for (const EntryRow &row : db.readEntries()) {
        EntryRow p;
        for (const Field &f : Fields)
            p.*f.member = plain(keys, f.column, row.*f.member, row.id);
        p.via = plain(keys, Column::Via, row.via, row.id);
        c.entries << p;
    }
    if (db.TableExists(NotepadTable)) {
        for (const VaultDatabase::NoteRow &note : db.readNotes())
            c.notes << VaultDatabase::NoteRow{plain(keys, Column::NoteName, note.name, note.id),
                                              plain(keys, Column::NoteText, note.text, note.id),
                                              {},
                                              {}};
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
        if (!row.via.isEmpty())
            o.insert(ViaKey, row.via);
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

Contents fromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw ImportError(QCoreApplication::translate("VaultTransfer", "不是有效的 JSON（第 %1 个字节处：%2）。")
                              .arg(QString::number(parseError.offset), parseError.errorString()));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != Format ||
        root.value(QStringLiteral("version")) != QJsonValue(Version))
        throw ImportError(QCoreApplication::translate(
                              "VaultTransfer", "不是本程序导出的文件（需要 \"format\": \"%1\", \"version\": %2）。")
                              .arg(Format, QString::number(Version)));
    const QJsonValue entries = root.value(QStringLiteral("entries"));
    const QJsonValue notes = root.value(QStringLiteral("notes"));
    if (!entries.isArray() || !(notes.isArray() || notes.isUndefined()))
        throw ImportError(QCoreApplication::translate("VaultTransfer", "“entries”和“notes”必须是数组。"));

    QStringList entryKeys;
    for (const Field &f : Fields)
        entryKeys << QLatin1String(f.key);
    entryKeys << ViaKey;
    Contents c;
    const QJsonArray entryArray = entries.toArray();
    for (qsizetype i = 0; i < entryArray.size(); ++i) {
        const QString what = QCoreApplication::translate("VaultTransfer", "第 %1 个条目").arg(i + 1);
        if (!entryArray[i].isObject())
            throw ImportError(QCoreApplication::translate("VaultTransfer", "%1不是对象。").arg(what));
        EntryRow row;
        readObject(entryArray[i].toObject(), entryKeys, what, [&row](qsizetype k, const QString &v) {
            if (k < qsizetype(std::size(Fields)))
                row.*Fields[k].member = v;
            else if (!v.isEmpty())
                row.via = v; // none stays NULL, whether the entry says "" or nothing: as the vault keeps it
        });
        c.entries << row;
    }
    const QJsonArray noteArray = notes.toArray();
    const QStringList noteKeys{QStringLiteral("name"), QStringLiteral("text")};
    for (qsizetype i = 0; i < noteArray.size(); ++i) {
        const QString what = QCoreApplication::translate("VaultTransfer", "第 %1 条笔记").arg(i + 1);
        if (!noteArray[i].isObject())
            throw ImportError(QCoreApplication::translate("VaultTransfer", "%1不是对象。").arg(what));
        VaultDatabase::NoteRow note{};
        readObject(noteArray[i].toObject(), noteKeys, what,
                   [&note](qsizetype k, const QString &v) { (k == 0 ? note.name : note.text) = v; });
        c.notes << note;
    }
    return c;
}

Conflicts write(EntryStore &store, const Contents &contents, bool replace)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    // Everything is encrypted before the first write, so a value the keys cannot take stops the import whole.
    // At level 4 each row gets its identity and name index; the index is then the row's key.
    const bool sealed = keys.SealedValues;
    Stored s;
    for (const EntryRow &row : contents.entries) {
        EntryRow r;
        if (sealed) {
            r.id = VaultKey::newRowId();
            r.index = row.name.isEmpty() ? row.name : *keys.nameIndex(Column::Name, row.name);
        }
        for (const Field &f : Fields)
            r.*f.member = stored(keys, f.column, row.*f.member, r.id);
        // None is NULL, as the editor leaves it: a vault without the column then needs none.
        r.via = row.via.isEmpty() ? QString() : stored(keys, Column::Via, row.via, r.id);
        s.entries.push_back(r);
    }
    for (const VaultDatabase::NoteRow &note : contents.notes) {
        VaultDatabase::NoteRow n;
        if (sealed) {
            n.id = VaultKey::newRowId();
            n.index = note.name.isEmpty() ? note.name : *keys.nameIndex(Column::NoteName, note.name);
        }
        n.name = stored(keys, Column::NoteName, note.name, n.id);
        n.text = stored(keys, Column::NoteText, note.text, n.id);
        s.notes.push_back(n);
    }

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
    if (!c.isEmpty() && !replace)
        return c;
    // The jump hosts as the editor checks them, the imported entries standing for the stored ones of their names.
    QList<Entries::Fields> imported;
    for (const EntryRow &row : contents.entries) {
        Entries::Fields f;
        f.name = row.name;
        f.type = row.type;
        f.via = row.via;
        imported << f;
    }
    if (const QString refusal = store.jumpRefusal(imported); !refusal.isEmpty())
        throw ImportError(refusal);
    if (!c.isEmpty()) {
        for (const EntryRow &row : s.entries)
            if (!row.name.isEmpty())
                db.deleteEntriesNamed(keyOf(db, row.name, row.index));
        if (db.TableExists(NotepadTable))
            for (const VaultDatabase::NoteRow &note : s.notes)
                if (!note.name.isEmpty())
                    db.deleteNotes(keyOf(db, note.name, note.index));
    }
    for (const EntryRow &row : s.entries)
        db.insertEntry(row);
    for (const VaultDatabase::NoteRow &note : s.notes)
        db.insertNote(note);
    t->commit();
    return c;
}

} // namespace VaultTransfer

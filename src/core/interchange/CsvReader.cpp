#include "core/interchange/CsvReader.h"

#include "core/interchange/ImportReading.h"
#include "core/interchange/VaultTransfer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace CsvReader {

using namespace ImportSources;
using VaultTransfer::EntryField;

namespace {

// The star, its time and the recycle bin as our export writes them; why not, when a value is none of those.
QString stateProblem(const Entries::State &s)
{
    if (!s.star.isEmpty() && (s.star.size() != 1 || s.star[0] < u'0' || s.star[0] > u'5'))
        return QCoreApplication::translate("CsvReader", "星标“%1”不是 0 到 5").arg(s.star);
    if (!s.starTime.isEmpty() && !QDateTime::fromString(s.starTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        return QCoreApplication::translate("CsvReader", "星标时间“%1”不是 yyyy-MM-dd HH:mm:ss").arg(s.starTime);
    if (!s.recycled.isEmpty() && s.recycled != QLatin1String("0") && s.recycled != QLatin1String("1"))
        return QCoreApplication::translate("CsvReader", "回收站“%1”不是 0 或 1").arg(s.recycled);
    return QString();
}

} // namespace

// The export's columns name to group are required; star, starTime and recycled, which a new entry takes over (an
// empty one stays none, as the editor leaves it), are read when the file has all three.
Source read(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    CsvRecord header;
    const QList<CsvRecord> records = csvBody(path, file, header);
    QStringList names;
    for (int f = int(EntryField::Name); f <= int(EntryField::Group); ++f)
        names << VaultTransfer::fieldName(EntryField(f));
    // In the order of EntryField, so a field's column is at[field].
    const QList<qsizetype> at =
        csvColumns(header, names, file, QCoreApplication::translate("CsvReader", "本程序 CSV 导出"));
    const QList<qsizetype> stateAt{header.fields.indexOf(VaultTransfer::fieldName(EntryField::Star)),
                                   header.fields.indexOf(VaultTransfer::fieldName(EntryField::StarTime)),
                                   header.fields.indexOf(VaultTransfer::fieldName(EntryField::Recycled))};
    const bool hasState = !stateAt.contains(-1);
    Source source;
    for (const CsvRecord &r : records) {
        const auto field = [&r, &at](EntryField f) { return r.fields[at[int(f)]]; };
        Candidate c;
        c.name = field(EntryField::Name);
        c.address = field(EntryField::Address);
        c.user = field(EntryField::User);
        if (const QString password = field(EntryField::Password); !password.isEmpty())
            c.password = password;
        c.qq = field(EntryField::QQ);
        c.phone = field(EntryField::Phone);
        c.remark = field(EntryField::Remark);
        c.type = field(EntryField::Type);
        c.group = field(EntryField::Group);
        c.origin = origin(file, r.line);
        if (hasState) {
            const auto value = [&r](qsizetype i) { return r.fields[i].isEmpty() ? QString() : r.fields[i]; };
            c.state = Entries::State{value(stateAt[0]), value(stateAt[1]), value(stateAt[2])};
            if (const QString why = stateProblem(*c.state); !why.isEmpty())
                c.invalid = why;
        }
        source.candidates << c;
    }
    return source;
}

} // namespace CsvReader

/*
 * Makes one candidate from each record of a KeePassXC CSV export. csvBody and csvColumns check the
 * file's shape first, so the loop can index fields freely; the URL is then taken apart into type,
 * user and server, and setServerAddress judges what is left.
 */
#include "core/interchange/KeePassXcCsvReader.h"

#include "core/interchange/ImportReading.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace KeePassXcCsvReader {

using namespace ImportSources;

// The CSV of a password manager's export: Group,Title,Username,Password,URL,Notes,... The URL says where and
// how: ssh://[user@]host[:port], rdp://host[:port], or host[:port] whose type --type gives.
Source read(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    CsvRecord header;
    const QList<CsvRecord> records = csvBody(path, file, header);
    const QStringList names{QStringLiteral("Group"),    QStringLiteral("Title"), QStringLiteral("Username"),
                            QStringLiteral("Password"), QStringLiteral("URL"),   QStringLiteral("Notes")};
    const QList<qsizetype> at =
        csvColumns(header, names, file, QCoreApplication::translate("KeePassXcCsvReader", " KeePassXC CSV 导出"));
    Source source;
    for (const CsvRecord &r : records) {
        Candidate c;
        c.name = r.fields[at[1]];
        c.user = r.fields[at[2]];
        // An empty field leaves the password unset, which means that the source keeps none.
        if (!r.fields[at[3]].isEmpty())
            c.password = r.fields[at[3]];
        c.remark = r.fields[at[5]];
        c.origin = origin(file, r.line);
        // The first part of the path is the database's root group.
        QStringList groupPath = r.fields[at[0]].split(u'/');
        // "Root/Servers/Web" becomes "Servers/Web", and "Root" alone gives no group. split()
        // returns at least one part, so there is one to remove.
        groupPath.removeFirst();
        c.group = groupPath.join(u'/');

        QString rest = r.fields[at[4]].trimmed();
        const qsizetype scheme = rest.indexOf(QLatin1String("://"));
        if (scheme >= 0) {
            const QString name = rest.left(scheme).toLower();
            rest = rest.mid(scheme + 3);
            if (name == SshType)
                c.type = SshType;
            else if (name == QLatin1String("rdp"))
                c.type = MstscType;
            else
                c.protocol = name;
            rest = rest.section(u'/', 0, 0).section(u'?', 0, 0).section(u'#', 0, 0);
            // The last @ ends the user part, so a user name may hold one itself. The Username
            // column wins over the URL: only if it is empty does "bob%40x:pw@h:2222" give the user
            // "bob@x".
            if (const qsizetype userEnd = rest.lastIndexOf(u'@'); userEnd >= 0) {
                if (c.user.isEmpty())
                    c.user = QUrl::fromPercentEncoding(rest.left(userEnd).section(u':', 0, 0).toUtf8());
                rest = rest.mid(userEnd + 1);
            }
        }
        // Must follow the choice of type, which decides whether the port is the usual one and left
        // out.
        setServerAddress(c, rest);
        source.candidates << c;
    }
    return source;
}

} // namespace KeePassXcCsvReader

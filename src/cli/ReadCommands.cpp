/*
 * Prints what the vault and the program's setup hold: a table of hosts, one entry in full, and the
 * application folder. The two vault commands first gain access through CommandContext, then branch
 * on --json: JSON carries the raw values, while the text form passes stored strings through cell
 * so that tabs and line breaks keep their meaning as separators. A non-zero ExitCode from the
 * context ends a command at once; Done is zero and lets it go on.
 */
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/hosts/HostList.h"
#include "core/interchange/ImportPlan.h"
#include "core/vault/VaultDatabase.h"
#include "platform/Portable.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli::Commands {

namespace {

// One value per cell: the line structure of the text output survives any remark, and a value (an imported remark,
// say) never reaches the terminal as an escape sequence or a reordering mark.
QString cell(QString v)
{
    // Backslashes go first: done later, this would double the ones the next lines add. In this
    // order a real tab becomes \t and a typed backslash followed by t becomes \\t, so the two stay
    // distinct.
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\t', QStringLiteral("\\t"));
    v.replace(u'\n', QStringLiteral("\\n"));
    v.replace(u'\r', QStringLiteral("\\r"));
    // Runs last, on text that no longer holds a tab or line break.
    return ImportPlan::shown(v);
}

// A star or recycle bin code as the export writes it, so a script reads one form everywhere: the stored text,
// null for NULL.
QJsonValue storedForm(const QString &stored)
{
    // Tests for null, not for empty: a stored empty string stays "" in the JSON.
    return stored.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(stored);
}

// The jump host's name; null for none.
QJsonValue viaValue(const QString &via)
{
    // Tests for empty, so a null string and "" both come out as null, unlike in storedForm.
    return via.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(via);
}

} // namespace

// Filters by --group, --search and --recycled, then prints the rows that LoadHostList gives, in
// its order. The JSON rows also carry the user, the jump host and the recycle bin code, which the
// text table leaves out.
ExitCode list(CommandContext &context)
{
    if (const ExitCode rc = context.unlock())
        return rc;
    const CommandLine &line = context.line();
    const bool json = line.isSet(QStringLiteral("json"));
    // Filled by position, so the order here must match the members of HostListFilter. Without
    // --group the filter takes the AllGroups value.
    const HostListFilter filter{line.valueOr(QStringLiteral("group"), HostList::AllGroups),
                                line.value(QStringLiteral("search")), line.isSet(QStringLiteral("recycled")), json};
    const HostListResult result = HostList::LoadHostList(context.store(), filter);
    // The notice goes to the error stream, so JSON on the output stays parseable. It does not stop
    // the listing: the rows still follow and the exit code is still Done.
    if (result.tampered > 0)
        context.err() << HostList::tamperedText(result.tampered) << Qt::endl;
    // With no matching rows this writes an empty array, not nothing.
    if (json) {
        QJsonArray rows;
        for (const HostRow &r : result.rows)
            rows.append(QJsonObject{{QStringLiteral("name"), r.name},
                                    {QStringLiteral("address"), r.ip},
                                    {QStringLiteral("user"), r.user},
                                    {QStringLiteral("phone"), r.phone},
                                    {QStringLiteral("qq"), r.qq},
                                    {QStringLiteral("remark"), r.remark},
                                    {QStringLiteral("type"), r.type},
                                    {QStringLiteral("group"), r.group},
                                    {QStringLiteral("via"), viaValue(r.via)},
                                    {QStringLiteral("star"), storedForm(r.starCode)},
                                    {QStringLiteral("recycled"), storedForm(r.recycledCode)}});
        context.writeJson(QJsonDocument(rows));
        return Done;
    }
    // The main window's columns, then the star code.
    QTextStream &out = context.out();
    // Header and line end are one translated string: a translation must keep the seven tabs, and
    // the eight columns must stay in the order of the row below.
    out << QCoreApplication::translate("Commands", "名称\tIP地址\t用户电话\tQQ\t备注\t类型\t用户组\t星标\n");
    for (const HostRow &r : result.rows) {
        out << cell(r.name) << u'\t' << cell(r.ip) << u'\t' << cell(r.phone) << u'\t' << cell(r.qq) << u'\t'
            << cell(r.remark) << u'\t' << cell(r.type) << u'\t' << cell(r.group) << u'\t' << r.star << u'\n';
    }
    return Done;
}

// Takes most values from the fields that loadEntry fills, and the star, its time and the recycle
// bin state from the stored row.
ExitCode show(CommandContext &context)
{
    std::optional<CommandContext::LoadedEntry> entry;
    // entry may be dereferenced only once this has returned Done.
    if (const ExitCode rc = context.loadEntry(context.line().argument(1), entry))
        return rc;
    const Entries::Fields &f = entry->fields;
    // The same row the editor loads (the last of several), for the columns the editor does not show.
    const EntryRow row = context.store().vault().entriesNamed(entry->key).back();
    // One switch for both outputs: the password is printed only with --reveal.
    const bool reveal = context.line().isSet(QStringLiteral("reveal"));
    if (context.line().isSet(QStringLiteral("json"))) {
        QJsonObject o{{QStringLiteral("name"), f.name},
                      {QStringLiteral("address"), f.ip},
                      {QStringLiteral("user"), f.user},
                      {QStringLiteral("qq"), f.qq},
                      {QStringLiteral("phone"), f.phone},
                      {QStringLiteral("remark"), f.remark},
                      {QStringLiteral("type"), f.type},
                      {QStringLiteral("group"), f.group},
                      {QStringLiteral("via"), viaValue(f.via)},
                      {QStringLiteral("star"), storedForm(row.star)},
                      {QStringLiteral("starTime"), storedForm(row.starTime)},
                      {QStringLiteral("recycled"), storedForm(row.recycled)}};
        // Without --reveal the key is absent, not null or masked, so a script cannot take a
        // placeholder for the password.
        if (reveal)
            o.insert(QStringLiteral("password"), f.password);
        context.writeJson(QJsonDocument(o));
        return Done;
    }
    // Only the value is escaped; the label is the program's own text. A revealed password is
    // escaped too: a\b prints as a\\b here, while --json gives it as it is.
    const auto line = [&context](const QString &label, const QString &v) {
        context.out() << label << u'\t' << cell(v) << u'\n';
    };
    line(QCoreApplication::translate("Commands", "名称"), f.name);
    line(QCoreApplication::translate("Commands", "IP地址"), f.ip);
    line(QCoreApplication::translate("Commands", "用户名"), f.user);
    line(QCoreApplication::translate("Commands", "密码"),
         reveal ? f.password : QCoreApplication::translate("Commands", "（隐藏，用 --reveal 显示）"));
    line(QStringLiteral("QQ"), f.qq);
    line(QCoreApplication::translate("Commands", "手机"), f.phone);
    line(QCoreApplication::translate("Commands", "备注"), f.remark);
    line(QCoreApplication::translate("Commands", "类型"), f.type);
    line(QCoreApplication::translate("Commands", "用户组"), f.group);
    line(QCoreApplication::translate("Commands", "跳板"), f.via);
    // The text form prints the code as a number, where the JSON above gives the stored text.
    line(QCoreApplication::translate("Commands", "星标"), QString::number(codeOf(row.star)));
    line(QCoreApplication::translate("Commands", "星标时间"), row.starTime);
    // Code 1 alone counts as recycled; whatever else codeOf gives prints as No.
    line(QCoreApplication::translate("Commands", "回收站"), codeOf(row.recycled) == 1
                                                                ? QCoreApplication::translate("Commands", "是")
                                                                : QCoreApplication::translate("Commands", "否"));
    return Done;
}

// The folder first, alone on its line, for scripts; then why it is that one. Nothing is opened or made.
ExitCode where(CommandContext &context)
{
    const AppPaths::Choice &place = context.appDir();
    context.out() << QDir::toNativeSeparators(place.dir) << u'\n';
    // There is no default branch: a new Reason needs its own case here, or only the folder line is
    // printed.
    switch (place.reason) {
    case AppPaths::Reason::Option:
        context.out() << QCoreApplication::translate("Commands", "由 --app-dir 指定。\n");
        break;
    case AppPaths::Reason::Portable:
        // Where the platform is always portable, the text leaves out data.mdb, since its presence
        // did not decide the choice.
        context.out() << (Platform::AlwaysPortable
                              ? QCoreApplication::translate("Commands", "便携使用：程序所在的目录。\n")
                              : QCoreApplication::translate("Commands",
                                                            "便携使用：程序所在的目录（那里已有 data.mdb）。\n"));
        break;
    case AppPaths::Reason::DataFolder:
        context.out() << QCoreApplication::translate(
            "Commands", "用户数据目录：没有 --app-dir，程序所在的目录里也没有 data.mdb。\n");
        break;
    }
    return Done;
}

} // namespace Cli::Commands

/*
 * Turns the words of a command line into one entry of the command table, or into a text and exit
 * code to end with. A scan of its own finds the command first, because the Qt parser is then given
 * only the options that command takes. What the parser rejects is looked up again in the option
 * table to say what was wrong. The option table and the command table work as a pair: a command
 * names its options, and the option table says whether each takes a value. The caller must test
 * Parsed::command before anything else, since a null one means there is nothing to run.
 */
#include "cli/CommandLine.h"

#include "BuildSettings.h"
#include "cli/Commands.h"

#include <QCoreApplication>

#include <algorithm>

namespace Cli {

namespace {

struct OptionDef
{
    const char *name;
    const char *valueName; // null: a switch; else a text to translate (context "CommandLine")
};
// An option named by a command must also stand here: parse() registers only names it finds in this
// table, so one missing here would be rejected as unknown. The value names are only marked for
// translation and are translated when the option is registered.
constexpr OptionDef Options[] = {
    {"app-dir", QT_TRANSLATE_NOOP("CommandLine", "目录")},
    {"password-stdin", nullptr},
    {"group", QT_TRANSLATE_NOOP("CommandLine", "组")},
    {"search", QT_TRANSLATE_NOOP("CommandLine", "文本")},
    {"recycled", nullptr},
    {"json", nullptr},
    {"reveal", nullptr},
    {"address", QT_TRANSLATE_NOOP("CommandLine", "地址")},
    {"rdp-size", QT_TRANSLATE_NOOP("CommandLine", "大小")},
    {"user", QT_TRANSLATE_NOOP("CommandLine", "用户名")},
    {"type", QT_TRANSLATE_NOOP("CommandLine", "类型")},
    {"qq", "QQ"},
    {"phone", QT_TRANSLATE_NOOP("CommandLine", "手机")},
    {"remark", QT_TRANSLATE_NOOP("CommandLine", "备注")},
    {"via", QT_TRANSLATE_NOOP("CommandLine", "跳板")},
    {"generate", "N[,H]"},
    {"ask-password", nullptr},
    {"yes", nullptr},
    {"format", QT_TRANSLATE_NOOP("CommandLine", "格式")},
    {"force", nullptr},
    {"overwrite", nullptr},
    {"from", QT_TRANSLATE_NOOP("CommandLine", "格式")},
    {"dry-run", nullptr},
    {"ask-missing", nullptr},
};

// Added to the options of whichever command was found, so these two are accepted before or after
// the command's name.
const QStringList GlobalOptions{QStringLiteral("app-dir"), QStringLiteral("password-stdin")};

// The null command makes the caller print the text and stop; the Usage code sends it to the error
// stream.
CommandLine::Parsed refuse(const QString &text)
{
    return {nullptr, Usage, text + u'\n'};
}

// Edits between two words (a swap of neighbours counts as one).
qsizetype editDistance(const QString &a, const QString &b)
{
    // d[i][j] is the number of edits between the first i letters of `a` and the first j of `b`.
    // The extra row and column stand for the empty beginning, from which a word of n letters is n
    // edits away.
    QList<QList<qsizetype>> d(a.size() + 1, QList<qsizetype>(b.size() + 1));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The cheapest of dropping a letter, adding one, or replacing one, where equal letters
            // cost nothing.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The last two letters are each other's swapped: go back two in both words and pay
            // one. For "lsit" and "list", d[3][3] becomes d[1][1] + 1 = 1, where replacing both
            // letters would cost 2. The test on i and j keeps the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The command a mistyped word most likely meant: the one command it begins, else the nearest within a slip or two
// (fewer for a short word); none when nothing is that close.
QString closestCommand(const QString &typed)
{
    // Anything longer is no slip of a command name; nor worth comparing.
    if (typed.size() > 20)
        return QString();
    const QString word = typed.toLower();
    QString best;
    qsizetype bestDistance = 0;
    QStringList beginning;
    for (const CommandLine::Command &c : CommandLine::commands()) {
        // A beginning counts from two letters on. It catches what the distance cannot: "con" is
        // four edits from "connect", far over the one allowed, yet only that command begins with
        // it.
        if (word.size() >= 2 && c.name.startsWith(word))
            beginning << c.name;
        const qsizetype distance = editDistance(word, c.name);
        // A third of the shorter word, but at least one edit. "recyle" against "recycle" may
        // differ by 6 / 3 = 2, while anything against "rm" gets 2 / 3 = 0, raised to 1.
        const qsizetype allowed = std::max<qsizetype>(1, std::min(word.size(), c.name.size()) / 3);
        // The strict comparison keeps the earlier command of the table when two are equally near.
        if (distance <= allowed && (best.isEmpty() || distance < bestDistance)) {
            best = c.name;
            bestDistance = distance;
        }
    }
    // With several commands beginning this way the word is ambiguous, and the distance decides
    // alone.
    return beginning.size() == 1 ? beginning.first() : best;
}

} // namespace

const QList<CommandLine::Command> &CommandLine::commands()
{
    const QStringList entryOptions = FieldOptions + QStringList{QStringLiteral("generate")};
    // Built once, on the first call, and never changed, so pointers to its elements, such as the
    // one parse() returns, stay valid until the program ends. The help texts are only marked here
    // and translated when shown. Cli::run recognises `where` by its `run` pointer, so that
    // function must not be shared with a command that needs the data folder prepared.
    static const QList<Command> all{
        {.name = QStringLiteral("list"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "[--group 组] [--search 文本] [--recycled] [--json]"),
                   QT_TRANSLATE_NOOP(
                       "CommandLine",
                       "列出主机（默认全部组），列：名称、IP地址、用户电话、QQ、备注、类型、用户组、星标；\n"
                       "--json 另有用户名和跳板")}},
         .options = {QStringLiteral("group"), QStringLiteral("search"), QStringLiteral("recycled"),
                     QStringLiteral("json")},
         .run = &Commands::list},
        {.name = QStringLiteral("show"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称 [--json] [--reveal]"),
                   QT_TRANSLATE_NOOP("CommandLine", "显示一个条目；加 --reveal 才显示密码")}},
         .options = {QStringLiteral("json"), QStringLiteral("reveal")},
         .positionals = 1,
         .run = &Commands::show},
        {.name = QStringLiteral("where"),
         .help = {{nullptr, QT_TRANSLATE_NOOP("CommandLine", "显示数据目录（data.mdb 所在的目录）和选用它的原因")}},
         .run = &Commands::where},
        {.name = QStringLiteral("connect"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine",
                                     "名称 [--address N] [--rdp-size 1024x768|1280x800|1366x768|1400x900|full]"),
                   QT_TRANSLATE_NOOP("CommandLine", "连接，同主界面双击；N 选第几个地址；远程桌面默认后台连接")}},
         .options = {QStringLiteral("address"), QStringLiteral("rdp-size")},
         .positionals = 1,
         .run = &Commands::connect},
        {.name = QStringLiteral("ssh"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称 [--address N] [-- ssh 的参数...]"),
                   QT_TRANSLATE_NOOP("CommandLine",
                                     "在本终端用 OpenSSH 登录（先敲门）；密码经密码助手交给 ssh；退出码即 ssh 的")}},
         .options = {QStringLiteral("address")},
         .positionals = 1,
         .passesRest = true,
         .run = &Commands::ssh},
        {.name = QStringLiteral("add"),
         .help = {{QT_TRANSLATE_NOOP(
                       "CommandLine",
                       "名称 --address 地址 --user 用户名 --type winbox|winbox3|ssh|mstsc\n"
                       "[--group 组] [--qq QQ] [--phone 手机] [--remark 备注] [--via 跳板] [--generate N[,H]] [--yes]"),
                   QT_TRANSLATE_NOOP("CommandLine",
                                     "添加条目；密码像主密码一样读取，或用 --generate 随机生成；\n"
                                     "--via 给出跳板：经它连接的 ssh 条目的名称（edit --via \"\" 去掉）")}},
         .options = entryOptions + QStringList{QStringLiteral("yes")},
         .positionals = 1,
         .run = &Commands::add},
        {.name = QStringLiteral("edit"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称 [add 的选项] [--ask-password | --generate N[,H]]"),
                   QT_TRANSLATE_NOOP("CommandLine", "只修改给出的字段")}},
         .options = entryOptions + QStringList{QStringLiteral("ask-password")},
         .positionals = 1,
         .run = &Commands::edit},
        {.name = QStringLiteral("rm"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称 [--yes]"), QT_TRANSLATE_NOOP("CommandLine", "删除条目")}},
         .options = {QStringLiteral("yes")},
         .positionals = 1,
         .run = &Commands::remove},
        {.name = QStringLiteral("recycle"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称"), QT_TRANSLATE_NOOP("CommandLine", "放入或移出回收站")}},
         .positionals = 1,
         .run = &Commands::recycle},
        {.name = QStringLiteral("star"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "名称 颜色"),
                   QT_TRANSLATE_NOOP("CommandLine", "red|green|blue|purple|orange|black（black 去掉星标），或 0-5")}},
         .positionals = 2,
         .run = &Commands::star},
        {.name = QStringLiteral("passwd"),
         .help = {{nullptr, QT_TRANSLATE_NOOP("CommandLine", "修改主密码")}},
         .run = &Commands::passwd},
        {.name = QStringLiteral("export"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "[--format json|csv] [--force]"),
                   QT_TRANSLATE_NOOP("CommandLine", "导出到标准输出（不输出到终端，除非加 --force）")}},
         .options = {QStringLiteral("format"), QStringLiteral("force")},
         .run = &Commands::exportVault},
        // import FILE, or import --from FORMAT [PATH] where the format has a usual place.
        {.name = QStringLiteral("import"),
         .help = {{QT_TRANSLATE_NOOP("CommandLine", "文件 [--overwrite]"),
                   QT_TRANSLATE_NOOP("CommandLine", "从 export 的 JSON 导入条目和笔记")},
                  {QT_TRANSLATE_NOOP(
                       "CommandLine",
                       "--from 格式 [路径] [--group 组] [--type 类型] [--dry-run] [--overwrite] [--ask-missing]"),
                   QT_TRANSLATE_NOOP(
                       "CommandLine",
                       "从其他工具导入主机。格式：ssh-config（默认 ~/.ssh/config）、putty-sessions（默认\n"
                       "~/.putty/sessions/）、csv（export --format csv 的列）、keepassxc-csv、remmina（默认\n"
                       "~/.local/share/remmina/，密码用 remmina.pref 的密钥解密）；--dry-run 只列出将做什么，\n"
                       "--ask-missing 为来源里没有密码的条目逐个询问密码（空行跳过该条目）")}},
         .options = {QStringLiteral("overwrite"), QStringLiteral("from"), QStringLiteral("group"),
                     QStringLiteral("type"), QStringLiteral("dry-run"), QStringLiteral("ask-missing")},
         .optionalPositionals = 1,
         .run = &Commands::importVault},
    };
    return all;
}

// The order of the checks decides which answer wins: a password on the command line, then help,
// version, a misplaced option, an unknown command, and last the command's own options and argument
// count. Registered options stay in m_parser, so one object serves one command line. arguments[0]
// is the program's name, hence the loops from 1.
CommandLine::Parsed CommandLine::parse(const QStringList &arguments)
{
    // A password on the command line would sit in the shell's history and the process list: refused before
    // anything else, and never echoed back.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString &a = arguments[i];
        // The beginning is compared, so "--password=x", "--password x" and even
        // "--password-stdin=x" are all refused. The search stops at "--", because the words after
        // it may be another tool's options.
        if (a.startsWith(QLatin1String("--password")) && a != QLatin1String("--password-stdin"))
            return refuse(QCoreApplication::translate(
                "CommandLine", "不接受命令行中的密码：请在终端输入，或用 --password-stdin 从标准输入提供。"));
    }
    // The command is the first word that is neither an option nor the folder of --app-dir. Before it only the
    // options of every command may stand.
    // An empty word is a word too (an unset shell variable): it is the command, and no command has that name.
    QString name;
    bool named = false;
    QString misplaced;
    bool help = false;
    bool version = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--")) {
            // After a leading "--" the next word is the command, whatever it begins with.
            if (!named && i + 1 < arguments.size()) {
                name = arguments[i + 1];
                named = true;
            }
            // Nothing past "--" is looked at, so the -h in "ssh web -- -h" is left for ssh and
            // does not print this program's help.
            break;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Noted rather than answered at once, so help is given wherever it stands before "--",
            // and ahead of any complaint about the other words.
            help = true;
        } else if (a == QLatin1String("--version") && !named) {
            // Counts only before the command; after it, the word is left to the parser like any
            // other option.
            version = true;
        } else if (a == QLatin1String("--app-dir")) {
            // Steps over the folder, or "--app-dir /x list" would take "/x" for the command. The
            // form "--app-dir=/x" is one word and needs no step.
            ++i;
        } else if (!a.startsWith(u'-') && !named) {
            // Once the command is named, later words are passed over here, so the "web" of "list
            // --group web" cannot be taken for it.
            name = a;
            named = true;
        } else if (!named && misplaced.isEmpty() && a != QLatin1String("--password-stdin") &&
                   !a.startsWith(QLatin1String("--app-dir="))) {
            misplaced = a;
        }
    }
    if (help)
        return {nullptr, Done, usageText()};
    if (version)
        return {nullptr, Done, QStringLiteral("kestrova-cli %1\n").arg(QString::fromUtf16(BuildSettings::FullVersion))};
    if (!misplaced.isEmpty()) {
        // Cut at the "=", so the message names the option without repeating its value:
        // "--user=bob" is reported as "--user".
        const QString option = misplaced.section(u'=', 0, 0);
        return refuse((isOption(option)
                           ? QCoreApplication::translate("CommandLine", "选项 %1 要写在命令之后。用 --help 查看用法。")
                           : QCoreApplication::translate("CommandLine", "未知的选项 %1。用 --help 查看用法。"))
                          .arg(option));
    }
    const Command *command = nullptr;
    for (const Command &c : commands())
        if (c.name == name)
            command = &c;
    // Covers both no command at all and an empty word given as one. The text is the same as for
    // --help, but the Usage code marks it as an error.
    if (!command && name.isEmpty())
        return {nullptr, Usage, usageText()};
    if (!command) {
        // A typing slip is answered with the command meant, not with the whole usage.
        const QString meant = closestCommand(name);
        return refuse(
            (meant.isEmpty()
                 ? QCoreApplication::translate("CommandLine", "未知的命令 %1。").arg(name)
                 : QCoreApplication::translate("CommandLine", "未知的命令 %1，是不是 %2？").arg(name, meant)) +
            QCoreApplication::translate("CommandLine", "用 --help 查看用法。"));
    }

    // Only this command's options become known to the parser, so an option of another command
    // fails the parse and parseError() can say that it belongs elsewhere.
    const QStringList known = GlobalOptions + command->options;
    m_known = QSet<QString>(known.begin(), known.end());
    for (const OptionDef &o : Options) {
        const QString optionName = QLatin1String(o.name);
        if (!m_known.contains(optionName))
            continue;
        // Giving a value name is what makes the Qt option expect a value; without one it is a
        // switch.
        m_parser.addOption(o.valueName ? QCommandLineOption(optionName, QString(),
                                                            QCoreApplication::translate("CommandLine", o.valueName))
                                       : QCommandLineOption(optionName));
    }
    // parse() reports failure by its result, where process() would print Qt's own message and
    // exit.
    if (!m_parser.parse(arguments))
        return refuse(parseError(*command, arguments));
    // The command's own name is the first of these, which is why one is subtracted for `given`
    // below.
    m_arguments = m_parser.positionalArguments();
    // After "--" come the tool's own arguments, when the command takes them.
    if (command->passesRest) {
        const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
        if (dashes >= 0) {
            // The parser counts every word after "--" as positional, so those words are also the
            // tail of m_arguments and are cut off by number. "ssh web -- -v ls" gives four
            // positionals and a rest of two, leaving "ssh" and "web".
            m_rest = arguments.mid(dashes + 1);
            m_arguments.resize(m_arguments.size() - m_rest.size());
        }
    }
    const qsizetype given = m_arguments.size() - 1;
    // "star web" gives one argument where two are needed and is refused. The message names the
    // upper bound, optional arguments included.
    if (given < command->positionals || given > command->positionals + command->optionalPositionals)
        return refuse(
            QCoreApplication::translate("CommandLine", "命令 %1 需要 %2 个参数，给出了 %3 个。用 --help 查看用法。")
                .arg(command->name)
                .arg(command->positionals + command->optionalPositionals)
                .arg(given));
    return {command, Done, QString()};
}

// Expects the dashes and no "=value", and searches the options of every command, not just those of
// the one being parsed.
bool CommandLine::isOption(const QString &argument)
{
    for (const OptionDef &o : Options)
        if (argument == QLatin1String("--") + QLatin1String(o.name))
            return true;
    return false;
}

// The parser's own texts are English: its findings are said again in the program's words.
QString CommandLine::parseError(const Command &command, const QStringList &arguments) const
{
    const QString seeHelp = QCoreApplication::translate("CommandLine", "用 --help 查看用法。");
    if (const QStringList unknown = m_parser.unknownOptionNames(); !unknown.isEmpty()) {
        // Qt gives the names without their dashes, so they are put back, one for a single letter.
        // Only the first unknown option is reported.
        const QString option =
            (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
        // In "list --address 1" the option exists, but not for this command, which gets a
        // different message from a word no command knows.
        if (isOption(option))
            return QCoreApplication::translate("CommandLine", "命令 %1 没有选项 %2。").arg(command.name, option) +
                   seeHelp;
        return QCoreApplication::translate("CommandLine", "未知的选项 %1。").arg(option) + seeHelp;
    }
    // No name was unknown, so a known option was used wrongly. The words are walked again to find
    // which, stopping at "--" since no options follow it.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString option = arguments[i].section(u'=', 0, 0);
        for (const OptionDef &o : Options) {
            if (option != QLatin1String("--") + QLatin1String(o.name))
                continue;
            // The parser takes the next word as the value whatever it is, so a value is missing
            // only when the option is the last word.
            if (o.valueName && !arguments[i].contains(u'=') && i + 1 == arguments.size())
                return QCoreApplication::translate("CommandLine", "选项 %1 后面要跟一个值。").arg(option) + seeHelp;
            // A switch written with a value, such as "--json=1".
            if (!o.valueName && arguments[i].contains(u'='))
                return QCoreApplication::translate("CommandLine", "选项 %1 不带值。").arg(option) + seeHelp;
        }
    }
    // Reached when neither case fits, so a failed parse still gets a message.
    return QCoreApplication::translate("CommandLine", "参数有误。") + seeHelp;
}

} // namespace Cli

#include "cli/Cli.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "cli/Terminal.h"
#include "cli/VaultTransfer.h"
#include "connect/Connection.h"
#include "connect/Dispatcher.h"
#include "editor/Entries.h"
#include "editor/PasswordGenerator.h"
#include "hostlist/HostList.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"
#include "platform/TrustStore.h"
#include "security/MasterPassword.h"
#include "signin/SignInFlow.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace Cli {

namespace {

// Message boxes become lines on standard error; an input box reads an answer; a question is answered by the
// command's options, never put to the user.
class TerminalDialogs : public Dialogs
{
public:
    TerminalDialogs(QTextStream &err, std::function<bool(const QString &)> answer,
                    std::function<QString(const QString &)> input = {})
        : m_err(err), m_answer(std::move(answer)), m_input(std::move(input))
    {
    }

    void message(const QString &text, Icon, const QString &) override
    {
        m_err << text << Qt::endl;
        m_shown << text;
    }
    bool question(const QString &text, const QString &) override { return m_answer(text); }
    QString input(const QString &prompt, const QString &, const QString &) override
    {
        return m_input ? m_input(prompt) : QString();
    }

    const QStringList &shown() const { return m_shown; }

private:
    QTextStream &m_err;
    std::function<bool(const QString &)> m_answer;
    std::function<QString(const QString &)> m_input;
    QStringList m_shown;
};

// With --password-stdin the machine's token is neither used nor removed: the script's lines mean the same on
// every machine.
class NoTrust : public TrustStore
{
public:
    QString readToken() override { return QString(); }
    bool writeToken(const QString &) override { return false; }
    bool deleteToken() override { return false; }
};

struct OptionDef
{
    const char *name;
    const char16_t *valueName; // null: a switch
};
constexpr OptionDef Options[] = {
    {"app-dir", u"目录"},  {"password-stdin", nullptr}, {"group", u"组"},       {"search", u"文本"},
    {"recycled", nullptr}, {"json", nullptr},           {"reveal", nullptr},    {"address", u"地址"},
    {"rdp-size", u"大小"}, {"user", u"用户名"},         {"type", u"类型"},      {"qq", u"QQ"},
    {"phone", u"手机"},    {"remark", u"备注"},         {"generate", u"N[,H]"}, {"ask-password", nullptr},
    {"yes", nullptr},      {"format", u"格式"},         {"force", nullptr},     {"overwrite", nullptr},
};

const QStringList GlobalOptions{QStringLiteral("app-dir"), QStringLiteral("password-stdin")};
// The options of add and edit that set a field, with the field each sets.
const QStringList FieldOptions{QStringLiteral("address"), QStringLiteral("user"), QStringLiteral("type"),
                               QStringLiteral("group"),   QStringLiteral("qq"),   QStringLiteral("phone"),
                               QStringLiteral("remark")};
const QString None = QStringLiteral("无");

struct StarColour
{
    int code;
    QStringList names;
};
const QList<StarColour> StarColours{
    {1, {QStringLiteral("red"), QStringLiteral("红色"), QStringLiteral("红"), QStringLiteral("1")}},
    {2, {QStringLiteral("green"), QStringLiteral("绿色"), QStringLiteral("绿"), QStringLiteral("2")}},
    {3, {QStringLiteral("blue"), QStringLiteral("蓝色"), QStringLiteral("蓝"), QStringLiteral("3")}},
    {4, {QStringLiteral("purple"), QStringLiteral("紫色"), QStringLiteral("紫"), QStringLiteral("4")}},
    {5, {QStringLiteral("orange"), QStringLiteral("橙色"), QStringLiteral("橙"), QStringLiteral("5")}},
    {0,
     {QStringLiteral("black"), QStringLiteral("none"), QStringLiteral("黑色"), QStringLiteral("黑"),
      QStringLiteral("0")}},
};

// Star and recycle-bin codes are one-character texts compared as numbers; anything else counts as 0.
int codeOf(const QString &stored)
{
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// One value per cell: the line structure of the text output survives any remark.
QString cell(QString v)
{
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\t', QStringLiteral("\\t"));
    v.replace(u'\n', QStringLiteral("\\n"));
    v.replace(u'\r', QStringLiteral("\\r"));
    return v;
}

// The RDP options window's sizes: "1024x768" (or "1024*768") … and "full".
std::optional<QStringList> rdpSwitches(const QString &size)
{
    QString wanted = size.trimmed().toLower();
    wanted.replace(u'x', u'*');
    for (const Connection::RdpSize &s : Connection::rdpSizes()) {
        const bool full = s.objectName == QStringLiteral("全屏");
        if (wanted == s.caption || (full && wanted == QStringLiteral("full")))
            return s.switches;
    }
    return std::nullopt;
}

class Runner
{
public:
    explicit Runner(Environment &env) : m_env(env), m_out(&env.out), m_err(&env.err) {}

    int run(const QStringList &arguments);

private:
    struct Command
    {
        QString name;
        QStringList options;
        int positionals;
        int (Runner::*run)();
    };
    static const QList<Command> &commands();

    int list();
    int show();
    int connect();
    int add();
    int edit();
    int remove();
    int recycle();
    int star();
    int passwd();
    int exportVault();
    int importVault();

    int unlock();
    static bool isOption(const QString &argument);
    QString parseError(const Command &command, const QStringList &arguments) const;
    std::optional<QString> readAnswer(const QString &prompt, const QString &what);
    bool confirm(const QString &question);
    int fail(int code, const QString &text);
    int notFound(const QString &name);
    int notConfirmed() { return fail(Usage, QStringLiteral("没有确认，未作修改。")); }
    std::optional<QString> entryKey(const QString &name);
    int checkFields(const Entries::Fields &f);
    int generateRequest(std::optional<PasswordGenerator::Request> &request);
    std::optional<QString> entryPassword(const std::optional<PasswordGenerator::Request> &generate);
    void writeOut(const QByteArray &bytes);
    void writeJson(const QJsonDocument &doc) { writeOut(doc.toJson(QJsonDocument::Indented)); }

    bool isSet(const QString &name) const { return m_known.contains(name) && m_parser.isSet(name); }
    QString value(const QString &name) const { return m_known.contains(name) ? m_parser.value(name) : QString(); }
    QString valueOr(const QString &name, const QString &fallback) const { return isSet(name) ? value(name) : fallback; }
    const QString &argument(int i) const { return m_arguments.at(i); }
    VaultDatabase &vault() { return *m_session.vault; }
    KeyScheme &keys() { return m_session.keys; }

    Environment &m_env;
    QTextStream m_out;
    QTextStream m_err;
    QCommandLineParser m_parser;
    QSet<QString> m_known;
    QStringList m_arguments; // the command, then its arguments
    bool m_passwordStdin = false;
    Session m_session;
};

const QList<Runner::Command> &Runner::commands()
{
    const QStringList entryOptions = FieldOptions + QStringList{QStringLiteral("generate")};
    static const QList<Command> all{
        {QStringLiteral("list"),
         {QStringLiteral("group"), QStringLiteral("search"), QStringLiteral("recycled"), QStringLiteral("json")},
         0,
         &Runner::list},
        {QStringLiteral("show"), {QStringLiteral("json"), QStringLiteral("reveal")}, 1, &Runner::show},
        {QStringLiteral("connect"), {QStringLiteral("address"), QStringLiteral("rdp-size")}, 1, &Runner::connect},
        {QStringLiteral("add"), entryOptions + QStringList{QStringLiteral("yes")}, 1, &Runner::add},
        {QStringLiteral("edit"), entryOptions + QStringList{QStringLiteral("ask-password")}, 1, &Runner::edit},
        {QStringLiteral("rm"), {QStringLiteral("yes")}, 1, &Runner::remove},
        {QStringLiteral("recycle"), {}, 1, &Runner::recycle},
        {QStringLiteral("star"), {}, 2, &Runner::star},
        {QStringLiteral("passwd"), {}, 0, &Runner::passwd},
        {QStringLiteral("export"), {QStringLiteral("format"), QStringLiteral("force")}, 0, &Runner::exportVault},
        {QStringLiteral("import"), {QStringLiteral("overwrite")}, 1, &Runner::importVault},
    };
    return all;
}

int Runner::run(const QStringList &arguments)
{
    // A password on the command line would sit in the shell's history and the process list: refused before
    // anything else, and never echoed back.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString &a = arguments[i];
        if (a.startsWith(QLatin1String("--password")) && a != QLatin1String("--password-stdin"))
            return fail(Usage,
                        QStringLiteral("不接受命令行中的密码：请在终端输入，或用 --password-stdin 从标准输入提供。"));
    }
    // The command is the first word that is neither an option nor the folder of --app-dir. Before it only the
    // options of every command may stand.
    QString name;
    QString misplaced;
    bool help = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--")) {
            if (name.isEmpty() && i + 1 < arguments.size())
                name = arguments[i + 1];
            break;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            help = true;
        else if (a == QLatin1String("--app-dir"))
            ++i;
        else if (!a.startsWith(u'-') && name.isEmpty())
            name = a;
        else if (name.isEmpty() && misplaced.isEmpty() && a != QLatin1String("--password-stdin") &&
                 !a.startsWith(QLatin1String("--app-dir=")))
            misplaced = a;
    }
    if (help) {
        m_out << usageText();
        return Done;
    }
    if (!misplaced.isEmpty()) {
        const QString option = misplaced.section(u'=', 0, 0);
        return fail(Usage, (isOption(option) ? QStringLiteral("选项 %1 要写在命令之后。用 --help 查看用法。")
                                             : QStringLiteral("未知的选项 %1。用 --help 查看用法。"))
                               .arg(option));
    }
    const Command *command = nullptr;
    for (const Command &c : commands())
        if (c.name == name)
            command = &c;
    if (!command) {
        if (!name.isEmpty())
            m_err << QStringLiteral("未知的命令“%1”。").arg(name) << Qt::endl;
        m_err << usageText();
        return Usage;
    }

    const QStringList known = GlobalOptions + command->options;
    m_known = QSet<QString>(known.begin(), known.end());
    for (const OptionDef &o : Options) {
        const QString optionName = QLatin1String(o.name);
        if (!m_known.contains(optionName))
            continue;
        m_parser.addOption(o.valueName ? QCommandLineOption(optionName, QString(), QString::fromUtf16(o.valueName))
                                       : QCommandLineOption(optionName));
    }
    if (!m_parser.parse(arguments))
        return fail(Usage, parseError(*command, arguments));
    m_arguments = m_parser.positionalArguments();
    if (m_arguments.size() - 1 != command->positionals)
        return fail(Usage, QStringLiteral("命令 %1 需要 %2 个参数，给出了 %3 个。用 --help 查看用法。")
                               .arg(command->name)
                               .arg(command->positionals)
                               .arg(m_arguments.size() - 1));
    m_passwordStdin = isSet(QStringLiteral("password-stdin"));

    QString error;
    const std::optional<QString> appDir = AppPaths::appDir(arguments, m_env.executableDir, &error);
    if (!appDir)
        return fail(Usage, error);
    m_session.setAppDir(*appDir);
    if (m_env.knockPort)
        m_session.KnockPort = *m_env.knockPort;

    int rc = Done;
    try {
        rc = (this->*command->run)();
    } catch (const VaultError &e) {
        rc = fail(Failed, e.text());
    }
    // A write refused because the master password changed since the unlock: the keys were not the vault's.
    if (m_session.vault && m_session.vault->masterPasswordChanged())
        return Locked;
    return rc;
}

bool Runner::isOption(const QString &argument)
{
    for (const OptionDef &o : Options)
        if (argument == QLatin1String("--") + QLatin1String(o.name))
            return true;
    return false;
}

// The parser's own texts are English: its findings are said again in the program's words.
QString Runner::parseError(const Command &command, const QStringList &arguments) const
{
    const QString seeHelp = QStringLiteral("用 --help 查看用法。");
    if (const QStringList unknown = m_parser.unknownOptionNames(); !unknown.isEmpty()) {
        const QString option =
            (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
        if (isOption(option))
            return QStringLiteral("命令 %1 没有选项 %2。").arg(command.name, option) + seeHelp;
        return QStringLiteral("未知的选项 %1。").arg(option) + seeHelp;
    }
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString option = arguments[i].section(u'=', 0, 0);
        for (const OptionDef &o : Options) {
            if (option != QLatin1String("--") + QLatin1String(o.name))
                continue;
            if (o.valueName && !arguments[i].contains(u'=') && i + 1 == arguments.size())
                return QStringLiteral("选项 %1 后面要跟一个值。").arg(option) + seeHelp;
            if (!o.valueName && arguments[i].contains(u'='))
                return QStringLiteral("选项 %1 不带值。").arg(option) + seeHelp;
        }
    }
    return QStringLiteral("参数有误。") + seeHelp;
}

int Runner::fail(int code, const QString &text)
{
    m_err << text << Qt::endl;
    return code;
}

void Runner::writeOut(const QByteArray &bytes)
{
    m_out.flush();
    m_env.out.write(bytes);
}

// The sign-in of the login window: the trust token when this machine is trusted, else the typed master password,
// with the same decision, levels and messages. Only the level-upgrade offer is never taken: a command opens the
// vault at the level it has.
int Runner::unlock()
{
    // A vault of an older layout is brought up to date by the window program's F1 alone, after its warning to
    // make a backup; the login window's "press F1" means nothing here.
    m_session.openVault();
    if (!m_session.vault->ColumnExists(QStringLiteral("data"), QStringLiteral("用户组")))
        return fail(Failed, QStringLiteral("数据文件是旧版本的格式，本命令不能使用。请先做好备份，再用窗口程序打开它，"
                                           "在登录窗口按 F1 升级。"));
    NoTrust noTrust;
    TrustStore &trust = m_passwordStdin ? static_cast<TrustStore &>(noTrust) : m_env.trust;
    TerminalDialogs dialogs(m_err, [](const QString &) { return false; });
    SignInFlow flow(m_session, dialogs, trust);
    SignInFlow::Outcome outcome = flow.startUp();
    if (outcome == SignInFlow::Outcome::Waiting) {
        const std::optional<QString> typed = readAnswer(QStringLiteral("主密码："), QStringLiteral("主密码"));
        if (!typed)
            return Locked;
        outcome = flow.signIn(*typed);
    }
    switch (outcome) {
    case SignInFlow::Outcome::SignedIn:
        return Done;
    case SignInFlow::Outcome::Waiting:
        return Locked; // "密码错误！" has been said
    case SignInFlow::Outcome::Exit:
        break;
    }
    return Failed;
}

std::optional<QString> Runner::readAnswer(const QString &prompt, const QString &what)
{
    std::optional<QString> answer;
    if (m_passwordStdin) {
        QByteArray line = m_env.in.readLine();
        if (!line.isEmpty()) {
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            answer = QString::fromUtf8(line);
            line.fill('\0');
        }
    } else if (m_env.terminal) {
        answer = m_env.terminal->readLine(prompt, false);
    }
    if (!answer) {
        m_err << (m_passwordStdin
                      ? QStringLiteral("标准输入里没有%1。").arg(what)
                      : QStringLiteral("没有读到%1：没有终端时请用 --password-stdin 从标准输入提供。").arg(what))
              << Qt::endl;
    }
    return answer;
}

bool Runner::confirm(const QString &question)
{
    if (isSet(QStringLiteral("yes")))
        return true;
    const std::optional<QString> answer =
        m_env.terminal ? m_env.terminal->readLine(question + QStringLiteral(" [y/N] "), true) : std::nullopt;
    if (!answer) {
        m_err << question << Qt::endl << QStringLiteral("没有终端可以回答：请加 --yes。") << Qt::endl;
        return false;
    }
    const QString a = answer->trimmed().toLower();
    return a == QLatin1String("y") || a == QLatin1String("yes") || a == QStringLiteral("是");
}

int Runner::notFound(const QString &name)
{
    return fail(NotFound, QStringLiteral("没有名为“%1”的条目。").arg(name));
}

std::optional<QString> Runner::entryKey(const QString &name)
{
    const std::optional<QString> key = Entries::key(keys(), name);
    if (!key)
        m_err << QStringLiteral("当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。") << Qt::endl;
    return key;
}

int Runner::checkFields(const Entries::Fields &f)
{
    switch (Entries::check(f)) {
    case Entries::Check::Ok:
        return Done;
    case Entries::Check::TooLong:
        return fail(Usage, Entries::TooLongText);
    case Entries::Check::Incomplete:
        break;
    }
    m_err << Entries::IncompleteText << Qt::endl;
    // Which option to give: the editor shows its boxes, a command line does not.
    QStringList missing;
    const QString *values[] = {&f.ip, &f.user, &f.qq, &f.phone, &f.remark};
    const char *names[] = {"--address", "--user", "--qq", "--phone", "--remark"};
    for (int i = 0; i < 5; ++i)
        if (values[i]->isEmpty())
            missing << QLatin1String(names[i]);
    if (!missing.isEmpty())
        m_err << QStringLiteral("缺少或为空：%1").arg(missing.join(QStringLiteral("、"))) << Qt::endl;
    if (f.password.isEmpty())
        m_err << QStringLiteral("密码不能为空。") << Qt::endl;
    if (!Entries::Types.contains(f.type))
        m_err << QStringLiteral("--type 必须是 %1 之一。").arg(Entries::Types.join(QStringLiteral("、"))) << Qt::endl;
    return Usage;
}

int Runner::generateRequest(std::optional<PasswordGenerator::Request> &request)
{
    if (!isSet(QStringLiteral("generate")))
        return Done;
    request = PasswordGenerator::parse(value(QStringLiteral("generate")));
    if (!request->isNumber)
        return fail(Usage, QStringLiteral("--generate 需要密码长度，如 32，或 32,H 加入特殊字符。"));
    if (!request->inRange())
        return fail(Usage, QStringLiteral("密码合法长度为1-128，请勿超出范围！"));
    return Done;
}

std::optional<QString> Runner::entryPassword(const std::optional<PasswordGenerator::Request> &generate)
{
    if (!generate)
        return readAnswer(QStringLiteral("条目密码："), QStringLiteral("条目的密码"));
    // The password is not shown: it is a secret like any other, and `show --reveal` shows it on request.
    m_err << QStringLiteral("已生成%1位随机密码，用 show 名称 --reveal 查看。").arg(generate->length) << Qt::endl;
    return PasswordGenerator::generate(generate->length, generate->extended);
}

int Runner::list()
{
    if (const int rc = unlock())
        return rc;
    const HostListFilter filter{valueOr(QStringLiteral("group"), HostList::AllGroups), value(QStringLiteral("search")),
                                isSet(QStringLiteral("recycled"))};
    const HostListResult result = HostList::LoadHostList(vault(), keys(), filter);
    if (isSet(QStringLiteral("json"))) {
        QJsonArray rows;
        for (const HostRow &r : result.rows)
            rows.append(QJsonObject{{QStringLiteral("name"), r.name},
                                    {QStringLiteral("address"), r.ip},
                                    {QStringLiteral("phone"), r.phone},
                                    {QStringLiteral("qq"), r.qq},
                                    {QStringLiteral("remark"), r.remark},
                                    {QStringLiteral("type"), r.type},
                                    {QStringLiteral("group"), r.group},
                                    {QStringLiteral("star"), r.star},
                                    {QStringLiteral("recycled"), r.recycled}});
        writeJson(QJsonDocument(rows));
        return Done;
    }
    // The main window's columns, then the star code.
    m_out << QStringLiteral("名称\tIP地址\t用户电话\tQQ\t备注\t类型\t用户组\t星标\n");
    for (const HostRow &r : result.rows) {
        m_out << cell(r.name) << u'\t' << cell(r.ip) << u'\t' << cell(r.phone) << u'\t' << cell(r.qq) << u'\t'
              << cell(r.remark) << u'\t' << cell(r.type) << u'\t' << cell(r.group) << u'\t' << r.star << u'\n';
    }
    return Done;
}

int Runner::show()
{
    if (const int rc = unlock())
        return rc;
    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    const std::optional<Entries::Fields> f = Entries::load(vault(), keys(), *key);
    if (!f)
        return notFound(name);
    // The same row the editor loads (the last of several), for the columns the editor does not show.
    const EntryRow row = vault().entriesNamed(*key).back();
    const bool reveal = isSet(QStringLiteral("reveal"));
    const int star = codeOf(row.star);
    const bool recycled = codeOf(row.recycled) == 1;
    const QString starTime = row.starTime.isNull() ? QStringLiteral("") : row.starTime;
    if (isSet(QStringLiteral("json"))) {
        QJsonObject o{{QStringLiteral("name"), f->name},     {QStringLiteral("address"), f->ip},
                      {QStringLiteral("user"), f->user},     {QStringLiteral("qq"), f->qq},
                      {QStringLiteral("phone"), f->phone},   {QStringLiteral("remark"), f->remark},
                      {QStringLiteral("type"), f->type},     {QStringLiteral("group"), f->group},
                      {QStringLiteral("star"), star},        {QStringLiteral("starTime"), starTime},
                      {QStringLiteral("recycled"), recycled}};
        if (reveal)
            o.insert(QStringLiteral("password"), f->password);
        writeJson(QJsonDocument(o));
        return Done;
    }
    const auto line = [this](const QString &label, const QString &v) { m_out << label << u'\t' << cell(v) << u'\n'; };
    line(QStringLiteral("名称"), f->name);
    line(QStringLiteral("IP地址"), f->ip);
    line(QStringLiteral("用户名"), f->user);
    line(QStringLiteral("密码"), reveal ? f->password : QStringLiteral("（隐藏，用 --reveal 显示）"));
    line(QStringLiteral("QQ"), f->qq);
    line(QStringLiteral("手机"), f->phone);
    line(QStringLiteral("备注"), f->remark);
    line(QStringLiteral("类型"), f->type);
    line(QStringLiteral("用户组"), f->group);
    line(QStringLiteral("星标"), QString::number(star));
    line(QStringLiteral("星标时间"), starTime);
    line(QStringLiteral("回收站"), recycled ? QStringLiteral("是") : QStringLiteral("否"));
    return Done;
}

// The double-click of the main window: the same dispatcher with the same presence test, knock and start. The
// address choice and the RDP options are windows there; here --address and --rdp-size answer them.
int Runner::connect()
{
    std::optional<int> index;
    if (isSet(QStringLiteral("address"))) {
        bool ok = false;
        index = value(QStringLiteral("address")).toInt(&ok);
        if (!ok || *index < 1)
            return fail(Usage, QStringLiteral("--address 需要地址的序号，从 1 起。"));
    }
    std::optional<QStringList> switches;
    if (isSet(QStringLiteral("rdp-size"))) {
        switches = rdpSwitches(value(QStringLiteral("rdp-size")));
        if (!switches)
            return fail(Usage, QStringLiteral("--rdp-size 可以是 1024x768、1280x800、1366x768、1400x900 或 full。"));
    }
    if (const int rc = unlock())
        return rc;
    // As the main window starts: knocking is on when a knock password is set.
    if (const std::optional<LoginRow> login = vault().readLogin(); login && !login->miao.isEmpty())
        m_session.KnockPassword = login->miao;

    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    const std::optional<Entries::Fields> f = Entries::load(vault(), keys(), *key);
    if (!f)
        return notFound(name);
    const std::optional<Connection::Type> type = Connection::typeOf(f->type);
    if (!type)
        return fail(Failed, QStringLiteral("条目“%1”的类型“%2”不是 %3 之一，无法连接。")
                                .arg(name, f->type, Entries::Types.join(QStringLiteral("、"))));
    // The window offers at most three addresses as buttons; --address picks one of them.
    const QStringList offered = Connection::splitAddresses(f->ip).mid(0, 3);
    if (index && *index > offered.size())
        return fail(Usage, QStringLiteral("条目“%1”只有 %2 个地址可选。").arg(name).arg(offered.size()));

    // The dispatcher's one question is whether to use the background desktop: yes unless a size was asked for.
    TerminalDialogs dialogs(m_err, [&switches](const QString &) { return !switches; });
    Dispatcher dispatcher(m_session, dialogs, m_env.launcher, m_env.knocker);
    for (const Dispatcher::Request &request : dispatcher.doubleClick(f->name, f->type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            dispatcher.startRdp2(*switches);
            continue;
        }
        const int chosen = index.value_or(1);
        if (!index) {
            QStringList others;
            for (qsizetype i = 1; i < request.addresses.size(); ++i)
                others << QStringLiteral("%1 %2").arg(i + 1).arg(request.addresses[i]);
            m_err << QStringLiteral("条目有多个地址，连接第 1 个：%1。其他：%2（用 --address N 选择）。")
                         .arg(request.addresses.front(), others.join(QStringLiteral("，")))
                  << Qt::endl;
        }
        if (dispatcher.launch(request.type, request.addresses.at(chosen - 1), m_session.ConnectUser,
                              m_session.ConnectPassword))
            dispatcher.startRdp2(*switches);
    }
    // A tool waits for its knock to leave (a name being looked up); the command ends once it has started.
    while (dispatcher.pendingStarts() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Everything the dispatcher says is a failure: a missing tool, a value it cannot decode, a start that failed.
    if (!dialogs.shown().isEmpty())
        return Failed;
    if (*type == Connection::Type::Rdp && !switches && m_env.rdpCleanUpWaitMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(m_env.rdpCleanUpWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return Done;
}

int Runner::add()
{
    std::optional<PasswordGenerator::Request> generate;
    if (const int rc = generateRequest(generate))
        return rc;
    // The editor's defaults: "无" in QQ, 手机, 备注 and the group.
    Entries::Fields f{argument(1),
                      value(QStringLiteral("address")),
                      value(QStringLiteral("user")),
                      QString(),
                      valueOr(QStringLiteral("qq"), None),
                      valueOr(QStringLiteral("phone"), None),
                      valueOr(QStringLiteral("remark"), None),
                      value(QStringLiteral("type")),
                      valueOr(QStringLiteral("group"), None)};
    // Everything but the password is checked before any password is asked for.
    Entries::Fields withPassword = f;
    withPassword.password = QStringLiteral("-");
    if (const int rc = checkFields(withPassword))
        return rc;
    if (const int rc = unlock())
        return rc;
    const std::optional<QString> password = entryPassword(generate);
    if (!password)
        return Usage;
    f.password = *password;
    if (const int rc = checkFields(f))
        return rc;
    const std::optional<QString> key = entryKey(f.name);
    if (!key)
        return Failed;
    if (!Entries::exists(vault(), *key)) {
        Entries::add(vault(), keys(), f);
        return Done;
    }
    // As in the editor: a name that exists is overwritten, after the editor's question.
    if (!confirm(QStringLiteral("确定要修改用户") + f.name + QStringLiteral("?修改后数据将无法恢复!")))
        return notConfirmed();
    Entries::overwrite(vault(), keys(), f);
    return Done;
}

int Runner::edit()
{
    std::optional<PasswordGenerator::Request> generate;
    if (const int rc = generateRequest(generate))
        return rc;
    const bool askPassword = isSet(QStringLiteral("ask-password"));
    if (askPassword && generate)
        return fail(Usage, QStringLiteral("--ask-password 和 --generate 只能用一个。"));
    bool anything = askPassword || generate;
    for (const QString &o : FieldOptions)
        anything = anything || isSet(o);
    if (!anything)
        return fail(Usage, QStringLiteral("没有给出要修改的内容。用 --help 查看用法。"));
    if (const int rc = unlock())
        return rc;
    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    std::optional<Entries::Fields> f = Entries::load(vault(), keys(), *key);
    if (!f)
        return notFound(name);
    // Only what is given changes; the name stays, as the editor cannot rename an entry either.
    QString *fields[] = {&f->ip, &f->user, &f->type, &f->group, &f->qq, &f->phone, &f->remark};
    for (qsizetype i = 0; i < FieldOptions.size(); ++i)
        if (isSet(FieldOptions[i]))
            *fields[i] = value(FieldOptions[i]);
    if (askPassword || generate) {
        const std::optional<QString> password = entryPassword(generate);
        if (!password)
            return Usage;
        f->password = *password;
    }
    if (const int rc = checkFields(*f))
        return rc;
    Entries::overwrite(vault(), keys(), *f);
    return Done;
}

int Runner::remove()
{
    if (const int rc = unlock())
        return rc;
    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    if (!Entries::exists(vault(), *key))
        return notFound(name);
    if (!confirm(QStringLiteral("确定要删除用户") + name + QStringLiteral("?删除后数据将无法恢复!")))
        return notConfirmed();
    Entries::remove(vault(), *key);
    return Done;
}

int Runner::recycle()
{
    if (const int rc = unlock())
        return rc;
    if (!Entries::hasRecycledColumn(vault()))
        return fail(Failed, Entries::OldVaultText);
    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    if (!Entries::toggleRecycled(vault(), *key))
        return notFound(name);
    const auto first = vault().firstEntryNamed(*key);
    const bool inBin = first && codeOf(first->second.recycled) == 1;
    m_out << (inBin ? QStringLiteral("已放入回收站：%1\n") : QStringLiteral("已移出回收站：%1\n")).arg(name);
    return Done;
}

int Runner::star()
{
    const QString colour = argument(2).trimmed().toLower();
    std::optional<int> code;
    for (const StarColour &c : StarColours)
        if (c.names.contains(colour))
            code = c.code;
    if (!code)
        return fail(Usage,
                    QStringLiteral("颜色可以是 red、green、blue、purple、orange 或 black（去掉星标），或 0-5。"));
    if (const int rc = unlock())
        return rc;
    if (!Entries::hasStarColumn(vault()))
        return fail(Failed, Entries::OldVaultText);
    const QString &name = argument(1);
    const std::optional<QString> key = entryKey(name);
    if (!key)
        return Failed;
    if (!Entries::setStar(vault(), *key, *code, QDateTime::currentDateTime()))
        return notFound(name);
    return Done;
}

// The window's master password change with its prompts, rules, messages and one transaction; the prompts read the
// answers after the master password.
int Runner::passwd()
{
    // One change at a time, and the right one named: a second passwd also finds the first holding the window's lock.
    SingleInstance change(m_session.AppDir, QStringLiteral("passwd"));
    if (!change.tryLock())
        return fail(Failed, QStringLiteral("另一个 passwd 命令正在修改这个数据文件的主密码，请等它结束后再试。"));
    // An open window keeps the old keys and would go on writing under them; it also must not start mid-change.
    SingleInstance window(m_session.AppDir);
    if (!window.tryLock())
        return fail(Failed, QStringLiteral("窗口程序正在使用该数据文件，请先关闭它再修改密码。"));
    if (const int rc = unlock())
        return rc;
    TerminalDialogs dialogs(
        m_err, [](const QString &) { return false; },
        [this](const QString &prompt) {
            return readAnswer(prompt + QStringLiteral("："), prompt).value_or(QString());
        });
    if (MasterPassword::run(m_session, dialogs) == MasterPassword::Outcome::Changed)
        return Done;
    const QStringList &shown = dialogs.shown();
    if (shown.contains(QStringLiteral("旧密码输入错误！")))
        return Locked;
    if (!shown.isEmpty() && shown.last().startsWith(QStringLiteral("密码修改失败")))
        return Failed;
    return Usage;
}

int Runner::exportVault()
{
    const QString format = valueOr(QStringLiteral("format"), QStringLiteral("json"));
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        return fail(Usage, QStringLiteral("--format 可以是 json 或 csv。"));
    // The export holds every password in plain: it goes to a file or a pipe, not onto the screen by accident.
    if (m_env.outIsTerminal && !isSet(QStringLiteral("force")))
        return fail(Usage, QStringLiteral("导出内容含全部密码的明文，不输出到终端：请重定向到文件，或加 --force。"));
    if (const int rc = unlock())
        return rc;
    const VaultTransfer::Contents contents = VaultTransfer::read(vault(), keys());
    writeOut(format == QLatin1String("csv") ? VaultTransfer::toCsv(contents) : VaultTransfer::toJson(contents));
    return Done;
}

int Runner::importVault()
{
    const QString &path = argument(1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Usage, QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    QString error;
    const std::optional<VaultTransfer::Contents> contents = VaultTransfer::fromJson(file.readAll(), &error);
    if (!contents)
        return fail(Usage, QStringLiteral("%1：%2").arg(path, error));
    if (const int rc = unlock())
        return rc;
    const bool replace = isSet(QStringLiteral("overwrite"));
    const VaultTransfer::Conflicts conflicts = VaultTransfer::write(vault(), keys(), *contents, replace);
    if (!replace && !conflicts.isEmpty()) {
        m_err << QStringLiteral("这些名称已经存在，没有导入任何内容（用 --overwrite 覆盖）：") << Qt::endl;
        for (const QString &n : conflicts.entries)
            m_err << QStringLiteral("  条目 ") << n << Qt::endl;
        for (const QString &n : conflicts.notes)
            m_err << QStringLiteral("  笔记 ") << n << Qt::endl;
        return Usage;
    }
    m_out
        << QStringLiteral("已导入 %1 个条目、%2 条笔记。\n").arg(contents->entries.size()).arg(contents->notes.size());
    return Done;
}

} // namespace

int run(const QStringList &arguments, Environment &env)
{
    Runner runner(env);
    return runner.run(arguments);
}

QString usageText()
{
    return QStringLiteral(
        "用法：kestrova-cli [--app-dir 目录] [--password-stdin] 命令 [参数]\n"
        "\n"
        "命令：\n"
        "  list [--group 组] [--search 文本] [--recycled] [--json]\n"
        "        列出主机（默认全部组），列：名称、IP地址、用户电话、QQ、备注、类型、用户组、星标\n"
        "  show 名称 [--json] [--reveal]\n"
        "        显示一个条目；加 --reveal 才显示密码\n"
        "  connect 名称 [--address N] [--rdp-size 1024x768|1280x800|1366x768|1400x900|full]\n"
        "        连接，同主界面双击；N 选第几个地址；远程桌面默认后台连接\n"
        "  add 名称 --address 地址 --user 用户名 --type winbox|winbox3|ssh|mstsc\n"
        "      [--group 组] [--qq QQ] [--phone 手机] [--remark 备注] [--generate N[,H]] [--yes]\n"
        "        添加条目；密码像主密码一样读取，或用 --generate 随机生成\n"
        "  edit 名称 [add 的选项] [--ask-password | --generate N[,H]]\n"
        "        只修改给出的字段\n"
        "  rm 名称 [--yes]          删除条目\n"
        "  recycle 名称             放入或移出回收站\n"
        "  star 名称 颜色           red|green|blue|purple|orange|black（black 去掉星标），或 0-5\n"
        "  passwd                   修改主密码\n"
        "  export [--format json|csv] [--force]\n"
        "        导出到标准输出（不输出到终端，除非加 --force）\n"
        "  import 文件 [--overwrite]\n"
        "        从 export 的 JSON 导入条目和笔记\n"
        "\n"
        "密码从终端读取（不回显）；用 --password-stdin 时从标准输入每行读一个：先主密码，\n"
        "再 add（或 edit --ask-password）的条目密码，或 passwd 的当前密码、新密码、再次新密码。\n"
        "本机已信任时不问主密码（--password-stdin 时不用信任）。\n"
        "\n"
        "退出码：0 完成；1 用法错误或未确认；2 密码错误、未能解锁，或主密码在此期间已被修改（未作修改）；\n"
        "3 条目不存在；4 数据库或工具错误。\n");
}

} // namespace Cli

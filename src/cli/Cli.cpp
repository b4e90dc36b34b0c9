#include "cli/Cli.h"

#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/session/AppPaths.h"
#include "core/vault/VaultDatabase.h"
#include "platform/TrustStore.h"

namespace Cli {

// Parse, find the vault's folder, run the command; a vault error anywhere ends the command as a failure.
int run(const QStringList &arguments, Environment &env)
{
    CommandLine line;
    CommandContext c(env, line);
    const CommandLine::Parsed parsed = line.parse(arguments);
    if (!parsed.command) {
        (parsed.code == Done ? c.out() : c.err()) << parsed.text;
        return parsed.code;
    }
    QString error;
    const std::optional<AppPaths::Choice> appDir = AppPaths::choose(arguments, env.executableDir, &error);
    if (!appDir)
        return c.fail(Usage, error);
    // where only tells; every other command may make the vault, and the data folder comes first.
    if (parsed.command->run != &Commands::where && !AppPaths::prepare(*appDir, &error))
        return c.fail(Failed, error);
    c.setAppDir(*appDir);
    Session &session = c.session();

    ExitCode rc = Done;
    try {
        rc = parsed.command->run(c);
    } catch (const VaultError &e) {
        rc = c.fail(Failed, e.text());
    }
    // A token deleted after a wrong sign-in, or moved out of the settings file, is gone before the process is.
    env.trust.waitIdle(env.trustWaitMs);
    // A write refused because the master password changed since the unlock: the keys were not the vault's.
    if (session.vault && session.vault->masterPasswordChanged())
        return Locked;
    return rc;
}

QString usageText()
{
    return QStringLiteral(
        "用法：kestrova-cli [--app-dir 目录] [--password-stdin] 命令 [参数]\n"
        "      kestrova-cli --version\n"
        "\n"
        "命令：\n"
        "  list [--group 组] [--search 文本] [--recycled] [--json]\n"
        "        列出主机（默认全部组），列：名称、IP地址、用户电话、QQ、备注、类型、用户组、星标；\n"
        "        --json 另有用户名\n"
        "  show 名称 [--json] [--reveal]\n"
        "        显示一个条目；加 --reveal 才显示密码\n"
        "  where                    显示数据目录（data.mdb 所在的目录）和选用它的原因\n"
        "  connect 名称 [--address N] [--rdp-size 1024x768|1280x800|1366x768|1400x900|full]\n"
        "        连接，同主界面双击；N 选第几个地址；远程桌面默认后台连接\n"
        "  ssh 名称 [--address N] [-- ssh 的参数...]\n"
        "        在本终端用 OpenSSH 登录（先敲门）；密码经密码助手交给 ssh；退出码即 ssh 的\n"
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
        "  import --from 格式 [路径] [--group 组] [--type 类型] [--dry-run] [--overwrite] [--ask-missing]\n"
        "        从其他工具导入主机。格式：ssh-config（默认 ~/.ssh/config）、putty-sessions（默认\n"
        "        ~/.putty/sessions/）、csv（export --format csv 的列）、keepassxc-csv、remmina（默认\n"
        "        ~/.local/share/remmina/，密码用 remmina.pref 的密钥解密）；--dry-run 只列出将做什么，\n"
        "        --ask-missing 为来源里没有密码的条目逐个询问密码（空行跳过该条目）\n"
        "\n"
        "--json 的星标和回收站与 export 相同：保存的代码（\"1\"-\"5\"，回收站 \"1\"），没有时为 null。\n"
        "\n"
        "数据目录：给出 --app-dir 时用那个目录；否则程序所在的目录里已有 data.mdb 时用那里（便携使用）；\n"
        "否则用 $XDG_DATA_HOME/kestrova/（默认 ~/.local/share/kestrova/），首次使用时创建，只有本人能访问。\n"
        "\n"
        "密码从终端读取（不回显）；用 --password-stdin 时从标准输入每行读一个：先主密码，\n"
        "再 add（或 edit --ask-password）的条目密码，或 import --ask-missing 的各条目密码（按 --dry-run 列出的\n"
        "顺序），或 passwd 的当前密码、新密码、再次新密码。\n"
        "本机已信任时不问主密码（--password-stdin 时不用信任）。\n"
        "\n"
        "退出码：0 完成；1 用法错误或未确认；2 密码错误、未能解锁，或主密码在此期间已被修改（未作修改）；\n"
        "3 条目不存在；4 数据库或工具错误。\n");
}

} // namespace Cli

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AddressChoiceWindow</name>
    <message>
        <source>空地址</source>
        <translation>Empty address</translation>
    </message>
</context>
<context>
    <name>AppPaths</name>
    <message>
        <source>--app-dir 需要一个目录。</source>
        <translation>--app-dir needs a folder.</translation>
    </message>
    <message>
        <source>程序目录不存在：%1</source>
        <translation>The program folder does not exist: %1</translation>
    </message>
    <message>
        <source>找不到用户数据目录：请设置 HOME 或 XDG_DATA_HOME，或用 --app-dir 指定目录。</source>
        <translation>No user data folder found: set HOME or XDG_DATA_HOME, or give a folder with --app-dir.</translation>
    </message>
    <message>
        <source>无法创建数据目录：%1</source>
        <translation>Cannot create the data folder: %1</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>用法：kestrova-cli [--app-dir 目录] [--password-stdin] 命令 [参数]
      kestrova-cli --version

命令：
</source>
        <translation>Usage: kestrova-cli [--app-dir DIR] [--password-stdin] COMMAND [ARGS]
       kestrova-cli --version

Commands:
</translation>
    </message>
    <message>
        <source>
--json 的星标和回收站与 export 相同：保存的代码（&quot;1&quot;-&quot;5&quot;，回收站 &quot;1&quot;），没有时为 null。

数据目录：给出 --app-dir 时用那个目录；否则程序所在的目录里已有 data.mdb 时用那里（便携使用）；
否则用 $XDG_DATA_HOME/kestrova/（默认 ~/.local/share/kestrova/），首次使用时创建，只有本人能访问。

密码从终端读取（不回显）；用 --password-stdin 时从标准输入每行读一个：先主密码，
再 add（或 edit --ask-password）的条目密码，或 import --ask-missing 的各条目密码（按 --dry-run 列出的
顺序），或 passwd 的当前密码、新密码、再次新密码。
本机已信任时不问主密码（--password-stdin 时不用信任）。

退出码：0 完成；1 用法错误或未确认；2 密码错误、未能解锁，或主密码在此期间已被修改（未作修改）；
3 条目不存在；4 数据库或工具错误。
</source>
        <translation>
With --json, star and recycle bin are as in export: the stored code (&quot;1&quot;-&quot;5&quot;, recycle bin &quot;1&quot;), null when unset.

Data folder: the one --app-dir gives; else the program&apos;s folder when data.mdb is there (portable use);
else $XDG_DATA_HOME/kestrova/ (by default ~/.local/share/kestrova/), made on first use, for your user only.

Passwords are read from the terminal (not echoed); with --password-stdin, one per line from standard input:
first the master password, then the entry password of add (or edit --ask-password), or the entry passwords
of import --ask-missing (in the order --dry-run lists them), or the current, new and repeated new password
of passwd.
When this computer is trusted, no master password is asked (--password-stdin does not use the trust).

Exit codes: 0 done; 1 usage error or not confirmed; 2 wrong password, not unlocked, or the master password
was changed meanwhile (nothing changed); 3 no such entry; 4 vault or tool error.
</translation>
    </message>
</context>
<context>
    <name>CommandContext</name>
    <message>
        <source>数据文件是旧版本的格式，本命令不能使用。请先做好备份，再用窗口程序打开它，在登录窗口按 F1 升级。</source>
        <translation>The vault is in the format of an older version, which this command cannot use. Make a backup first, then open it with the window program and press F1 in the login window to upgrade it.</translation>
    </message>
    <message>
        <source>主密码：</source>
        <translation>Master password: </translation>
    </message>
    <message>
        <source>主密码</source>
        <translation>master password</translation>
    </message>
    <message>
        <source>请用 kestrova-cli passwd 修改主密码。</source>
        <translation> Change it with kestrova-cli passwd.</translation>
    </message>
    <message>
        <source>当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。</source>
        <translation>The current key cannot encrypt this entry. Sign in again with a password of 8 or more characters and try again.</translation>
    </message>
    <message>
        <source>没有名为“%1”的条目。</source>
        <translation>No entry named &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>标准输入里没有%1。</source>
        <translation>Missing on standard input: %1.</translation>
    </message>
    <message>
        <source>没有读到%1：没有终端时请用 --password-stdin 从标准输入提供。</source>
        <translation>Not read: %1. Without a terminal, give it on standard input with --password-stdin.</translation>
    </message>
    <message>
        <source>没有终端可以回答：请加 --yes。</source>
        <translation>No terminal to answer at: add --yes.</translation>
    </message>
    <message>
        <source>没有确认，未作修改。</source>
        <translation>Not confirmed; nothing was changed.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>目录</source>
        <translation>DIR</translation>
    </message>
    <message>
        <source>组</source>
        <translation>GROUP</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>ADDRESS</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>SIZE</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>USER</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>TYPE</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>PHONE</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>REMARK</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>FORMAT</translation>
    </message>
    <message>
        <source>[--group 组] [--search 文本] [--recycled] [--json]</source>
        <translation>[--group GROUP] [--search TEXT] [--recycled] [--json]</translation>
    </message>
    <message>
        <source>名称 [--json] [--reveal]</source>
        <translation>NAME [--json] [--reveal]</translation>
    </message>
    <message>
        <source>显示一个条目；加 --reveal 才显示密码</source>
        <translation>Show an entry; its password only with --reveal</translation>
    </message>
    <message>
        <source>显示数据目录（data.mdb 所在的目录）和选用它的原因</source>
        <translation>Show the data folder (where data.mdb is) and why it is that one</translation>
    </message>
    <message>
        <source>名称 [--address N] [--rdp-size 1024x768|1280x800|1366x768|1400x900|full]</source>
        <translation>NAME [--address N] [--rdp-size 1024x768|1280x800|1366x768|1400x900|full]</translation>
    </message>
    <message>
        <source>连接，同主界面双击；N 选第几个地址；远程桌面默认后台连接</source>
        <translation>Connect, as a double-click in the main window does; N picks the address; Remote Desktop connects in the
background by default</translation>
    </message>
    <message>
        <source>名称 [--address N] [-- ssh 的参数...]</source>
        <translation>NAME [--address N] [-- SSH ARGUMENTS...]</translation>
    </message>
    <message>
        <source>在本终端用 OpenSSH 登录（先敲门）；密码经密码助手交给 ssh；退出码即 ssh 的</source>
        <translation>Log in with OpenSSH in this terminal (knocking first); the password helper hands the password to ssh;
the exit code is ssh&apos;s</translation>
    </message>
    <message>
        <source>名称 [add 的选项] [--ask-password | --generate N[,H]]</source>
        <translation>NAME [options of add] [--ask-password | --generate N[,H]]</translation>
    </message>
    <message>
        <source>只修改给出的字段</source>
        <translation>Change only the fields given</translation>
    </message>
    <message>
        <source>名称 [--yes]</source>
        <translation>NAME [--yes]</translation>
    </message>
    <message>
        <source>删除条目</source>
        <translation>Delete an entry</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>放入或移出回收站</source>
        <translation>Move into or out of the recycle bin</translation>
    </message>
    <message>
        <source>名称 颜色</source>
        <translation>NAME COLOUR</translation>
    </message>
    <message>
        <source>red|green|blue|purple|orange|black（black 去掉星标），或 0-5</source>
        <translation>red|green|blue|purple|orange|black (black removes the star), or 0-5</translation>
    </message>
    <message>
        <source>修改主密码</source>
        <translation>Change the master password</translation>
    </message>
    <message>
        <source>[--format json|csv] [--force]</source>
        <translation>[--format json|csv] [--force]</translation>
    </message>
    <message>
        <source>导出到标准输出（不输出到终端，除非加 --force）</source>
        <translation>Export to standard output (not to a terminal unless --force is given)</translation>
    </message>
    <message>
        <source>文件 [--overwrite]</source>
        <translation>FILE [--overwrite]</translation>
    </message>
    <message>
        <source>从 export 的 JSON 导入条目和笔记</source>
        <translation>Import entries and notes from the JSON of export</translation>
    </message>
    <message>
        <source>--from 格式 [路径] [--group 组] [--type 类型] [--dry-run] [--overwrite] [--ask-missing]</source>
        <translation>--from FORMAT [PATH] [--group GROUP] [--type TYPE] [--dry-run] [--overwrite] [--ask-missing]</translation>
    </message>
    <message>
        <source>从其他工具导入主机。格式：ssh-config（默认 ~/.ssh/config）、putty-sessions（默认
~/.putty/sessions/）、csv（export --format csv 的列）、keepassxc-csv、remmina（默认
~/.local/share/remmina/，密码用 remmina.pref 的密钥解密）；--dry-run 只列出将做什么，
--ask-missing 为来源里没有密码的条目逐个询问密码（空行跳过该条目）</source>
        <translation>Import hosts from other tools. Formats: ssh-config (default ~/.ssh/config), putty-sessions (default
~/.putty/sessions/), csv (the columns of export --format csv), keepassxc-csv, remmina (default
~/.local/share/remmina/, passwords decrypted with the key in remmina.pref); --dry-run only lists what
would be done, --ask-missing asks for each password the source lacks (an empty line skips the entry)</translation>
    </message>
    <message>
        <source>不接受命令行中的密码：请在终端输入，或用 --password-stdin 从标准输入提供。</source>
        <translation>Passwords are not taken on the command line: type it at the terminal, or give it on standard input with --password-stdin.</translation>
    </message>
    <message>
        <source>选项 %1 要写在命令之后。用 --help 查看用法。</source>
        <translation>Option %1 goes after the command. See --help for usage.</translation>
    </message>
    <message>
        <source>未知的选项 %1。用 --help 查看用法。</source>
        <translation>Unknown option %1. See --help for usage.</translation>
    </message>
    <message>
        <source>未知的命令 %1。</source>
        <translation>Unknown command %1. </translation>
    </message>
    <message>
        <source>未知的命令 %1，是不是 %2？</source>
        <translation>Unknown command %1. Did you mean %2? </translation>
    </message>
    <message>
        <source>用 --help 查看用法。</source>
        <translation>See --help for usage.</translation>
    </message>
    <message>
        <source>命令 %1 需要 %2 个参数，给出了 %3 个。用 --help 查看用法。</source>
        <translation>Command %1 takes %2 argument(s), %3 given. See --help for usage.</translation>
    </message>
    <message>
        <source>命令 %1 没有选项 %2。</source>
        <translation>Command %1 has no option %2. </translation>
    </message>
    <message>
        <source>未知的选项 %1。</source>
        <translation>Unknown option %1. </translation>
    </message>
    <message>
        <source>选项 %1 后面要跟一个值。</source>
        <translation>Option %1 needs a value. </translation>
    </message>
    <message>
        <source>选项 %1 不带值。</source>
        <translation>Option %1 takes no value. </translation>
    </message>
    <message>
        <source>参数有误。</source>
        <translation>Invalid arguments. </translation>
    </message>
    <message>
        <source>跳板</source>
        <translation>JUMPHOST</translation>
    </message>
    <message>
        <source>列出主机（默认全部组），列：名称、IP地址、用户电话、QQ、备注、类型、用户组、星标；
--json 另有用户名和跳板</source>
        <translation>List the hosts (all groups by default), columns: Name, Address, Phone, QQ, Remark, Type, Group, Star;
--json adds the user name and the jump host</translation>
    </message>
    <message>
        <source>名称 --address 地址 --user 用户名 --type winbox|winbox3|ssh|mstsc
[--group 组] [--qq QQ] [--phone 手机] [--remark 备注] [--via 跳板] [--generate N[,H]] [--yes]</source>
        <translation>NAME --address ADDRESS --user USER --type winbox|winbox3|ssh|mstsc
[--group GROUP] [--qq QQ] [--phone PHONE] [--remark REMARK] [--via JUMPHOST] [--generate N[,H]] [--yes]</translation>
    </message>
    <message>
        <source>添加条目；密码像主密码一样读取，或用 --generate 随机生成；
--via 给出跳板：经它连接的 ssh 条目的名称（edit --via &quot;&quot; 去掉）</source>
        <translation>Add an entry; its password is read like the master password, or generated at random with --generate;
--via names its jump host: the ssh entry it is reached through (edit --via &quot;&quot; takes it away)</translation>
    </message>
</context>
<context>
    <name>Commands</name>
    <message>
        <source>--address 需要地址的序号，从 1 起。</source>
        <translation>--address needs the number of an address, counting from 1.</translation>
    </message>
    <message>
        <source>条目“%1”只有 %2 个地址可选。</source>
        <translation>Entry &quot;%1&quot; has only %2 address(es) to choose from.</translation>
    </message>
    <message>
        <source>--rdp-size 可以是 1024x768、1280x800、1366x768、1400x900 或 full。</source>
        <translation>--rdp-size can be 1024x768, 1280x800, 1366x768, 1400x900 or full.</translation>
    </message>
    <message>
        <source>条目“%1”的类型“%2”不是 %3 之一，无法连接。</source>
        <translation>The type &quot;%2&quot; of entry &quot;%1&quot; is not one of %3; cannot connect.</translation>
    </message>
    <message>
        <source>、</source>
        <comment>list separator</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>条目有多个地址，连接第 1 个：%1。其他：%2（用 --address N 选择）。</source>
        <translation>The entry has several addresses; connecting to the first: %1. Others: %2 (choose with --address N).</translation>
    </message>
    <message>
        <source>，</source>
        <comment>list separator</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>PATH 中没有找到 ssh。</source>
        <translation>ssh was not found in PATH.</translation>
    </message>
    <message>
        <source>没有找到密码助手 %1。</source>
        <translation>Password helper %1 was not found.</translation>
    </message>
    <message>
        <source>无法在运行目录中为 ssh 准备密码通道。</source>
        <translation>Cannot prepare the password channel for ssh in the runtime folder.</translation>
    </message>
    <message>
        <source>无法运行 %1。</source>
        <translation>Cannot run %1.</translation>
    </message>
    <message>
        <source>--from 可以是 %1。</source>
        <translation>--from can be %1.</translation>
    </message>
    <message>
        <source>--type 必须是 %1 之一。</source>
        <translation>--type must be one of %1.</translation>
    </message>
    <message>
        <source>从 %1 导入要给出文件。</source>
        <translation>Importing from %1 needs a file.</translation>
    </message>
    <message>
        <source>“%1”的密码（留空则跳过）：</source>
        <translation>Password of &quot;%1&quot; (empty to skip): </translation>
    </message>
    <message>
        <source>“%1”的密码</source>
        <translation>the password of &quot;%1&quot;</translation>
    </message>
    <message>
        <source>另一个 passwd 命令正在修改这个数据文件的主密码，请等它结束后再试。</source>
        <translation>Another passwd command is changing the master password of this vault; wait until it ends, then try again.</translation>
    </message>
    <message>
        <source>窗口程序正在使用该数据文件，请先关闭它再修改密码。</source>
        <translation>The window program is using this vault; close it before changing the password.</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1: </translation>
    </message>
    <message>
        <source>名称	IP地址	用户电话	QQ	备注	类型	用户组	星标
</source>
        <translation>Name	Address	Phone	QQ	Remark	Type	Group	Star
</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>（隐藏，用 --reveal 显示）</source>
        <translation>(hidden; show it with --reveal)</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>用户组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>星标</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>星标时间</source>
        <translation>Star time</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Recycle bin</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>由 --app-dir 指定。
</source>
        <translation>Given by --app-dir.
</translation>
    </message>
    <message>
        <source>便携使用：程序所在的目录。
</source>
        <translation>Portable use: the program&apos;s folder.
</translation>
    </message>
    <message>
        <source>便携使用：程序所在的目录（那里已有 data.mdb）。
</source>
        <translation>Portable use: the program&apos;s folder (data.mdb is there).
</translation>
    </message>
    <message>
        <source>用户数据目录：没有 --app-dir，程序所在的目录里也没有 data.mdb。
</source>
        <translation>User data folder: no --app-dir, and no data.mdb in the program&apos;s folder.
</translation>
    </message>
    <message>
        <source>--format 可以是 json 或 csv。</source>
        <translation>--format can be json or csv.</translation>
    </message>
    <message>
        <source>导出内容含全部密码的明文，不输出到终端：请重定向到文件，或加 --force。</source>
        <translation>The export holds every password in plain text and is not written to a terminal: redirect it to a file, or add --force.</translation>
    </message>
    <message>
        <source>选项 --%1 只用于 import --from。</source>
        <translation>Option --%1 is only for import --from.</translation>
    </message>
    <message>
        <source>命令 import 需要 1 个参数，给出了 %1 个。用 --help 查看用法。</source>
        <translation>Command import takes 1 argument, %1 given. See --help for usage.</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read file %1: %2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>这些名称已经存在，没有导入任何内容（用 --overwrite 覆盖）：</source>
        <translation>These names exist already; nothing was imported (--overwrite replaces them):</translation>
    </message>
    <message>
        <source>  条目 %1</source>
        <translation>  entry %1</translation>
    </message>
    <message>
        <source>  笔记 %1</source>
        <translation>  note %1</translation>
    </message>
    <message>
        <source>已导入 %1 个条目、%2 条笔记。
</source>
        <translation>Imported entries: %1, notes: %2.
</translation>
    </message>
    <message>
        <source>缺少或为空：%1</source>
        <translation>Missing or empty: %1</translation>
    </message>
    <message>
        <source>密码不能为空。</source>
        <translation>The password cannot be empty.</translation>
    </message>
    <message>
        <source>--generate 需要密码长度，如 32，或 32,H 加入特殊字符。</source>
        <translation>--generate needs the password&apos;s length, such as 32, or 32,H to add special characters.</translation>
    </message>
    <message>
        <source>密码合法长度为1-128，请勿超出范围！</source>
        <translation>A password is 1 to 128 characters long; stay within that range!</translation>
    </message>
    <message>
        <source>已生成%1位随机密码，用 show 名称 --reveal 查看。</source>
        <translation>Generated a random password of %1 characters; see it with show NAME --reveal.</translation>
    </message>
    <message>
        <source>条目密码：</source>
        <translation>Entry password: </translation>
    </message>
    <message>
        <source>条目的密码</source>
        <translation>the entry&apos;s password</translation>
    </message>
    <message>
        <source>确定要修改用户%1?修改后数据将无法恢复!</source>
        <translation>Overwrite entry %1? This cannot be undone!</translation>
    </message>
    <message>
        <source>--ask-password 和 --generate 只能用一个。</source>
        <translation>Use either --ask-password or --generate, not both.</translation>
    </message>
    <message>
        <source>没有给出要修改的内容。用 --help 查看用法。</source>
        <translation>Nothing to change was given. See --help for usage.</translation>
    </message>
    <message>
        <source>确定要删除用户%1?删除后数据将无法恢复!</source>
        <translation>Delete entry %1? This cannot be undone!</translation>
    </message>
    <message>
        <source>已放入回收站：%1
</source>
        <translation>Moved to the recycle bin: %1
</translation>
    </message>
    <message>
        <source>已移出回收站：%1
</source>
        <translation>Moved out of the recycle bin: %1
</translation>
    </message>
    <message>
        <source>颜色可以是 red、green、blue、purple、orange 或 black（去掉星标），或 0-5。</source>
        <translation>The colour can be red, green, blue, purple, orange or black (removes the star), or 0-5.</translation>
    </message>
    <message>
        <source>跳板</source>
        <translation>Jump host</translation>
    </message>
    <message>
        <source>ssh 没有越过跳板“%1”（%2）：它的用户名或密码不对，或它没能连到下一站。</source>
        <translation>ssh did not get past the jump host &quot;%1&quot; (%2): its user name or password is wrong, or it could not reach the next host.</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>当前目录没有找到winbox,请将winbox放在本程序同目录。</source>
        <translation>winbox was not found in the program folder. Put winbox in the same folder as this program.</translation>
    </message>
    <message>
        <source>WINBOX连接</source>
        <translation>WinBox connection</translation>
    </message>
    <message>
        <source>当前目录没有找到winbox3,请将winbox3放在本程序同目录。</source>
        <translation>winbox3 was not found in the program folder. Put winbox3 in the same folder as this program.</translation>
    </message>
    <message>
        <source>WINBOX3连接</source>
        <translation>WinBox3 connection</translation>
    </message>
    <message>
        <source>当前目录没有找到putty,请将putty放在本程序同目录。</source>
        <translation>putty was not found in the program folder. Put putty in the same folder as this program.</translation>
    </message>
    <message>
        <source>SSH连接</source>
        <translation>SSH connection</translation>
    </message>
    <message>
        <source>当前目录没有找到rdp,请将rdp放在本程序同目录。</source>
        <translation>rdp was not found in the program folder. Put rdp in the same folder as this program.</translation>
    </message>
    <message>
        <source>RDP连接</source>
        <translation>RDP connection</translation>
    </message>
    <message>
        <source>地址“%1”不是主机名或 IP 地址，未启动连接。</source>
        <translation>The address “%1” is not a host name or IP address; no connection was started.</translation>
    </message>
    <message>
        <source>用户名“%1”以“-”开头，未启动连接。</source>
        <translation>The user name “%1” starts with “-”; no connection was started.</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>跳板“%1”的地址“%2”不能交给 ssh 做跳板，未启动连接。</source>
        <translation>The address &quot;%2&quot; of the jump host &quot;%1&quot; cannot be given to ssh as a jump host; no connection was started.</translation>
    </message>
    <message>
        <source>跳板“%1”的用户名“%2”含有 ssh 经跳板连接时不能安全传递的字符，未启动连接。</source>
        <translation>The user name &quot;%2&quot; of the jump host &quot;%1&quot; holds characters ssh cannot pass on safely through a jump host; no connection was started.</translation>
    </message>
</context>
<context>
    <name>CsvReader</name>
    <message>
        <source>星标“%1”不是 0 到 5</source>
        <translation>star &quot;%1&quot; is not 0 to 5</translation>
    </message>
    <message>
        <source>星标时间“%1”不是 yyyy-MM-dd HH:mm:ss</source>
        <translation>star time &quot;%1&quot; is not yyyy-MM-dd HH:mm:ss</translation>
    </message>
    <message>
        <source>回收站“%1”不是 0 或 1</source>
        <translation>recycle bin &quot;%1&quot; is not 0 or 1</translation>
    </message>
    <message>
        <source>本程序 CSV 导出</source>
        <translation>a Kestrova CSV export</translation>
    </message>
</context>
<context>
    <name>Dispatcher</name>
    <message>
        <source>该条目的地址或密码无法解密，未启动连接。</source>
        <translation>The entry&apos;s address or password cannot be decrypted; no connection was started.</translation>
    </message>
    <message>
        <source>是否以后台桌面连接？</source>
        <translation>Connect to the background desktop (console session)?</translation>
    </message>
    <message>
        <source>无法在运行目录中为 ssh 准备密码通道，未启动连接。</source>
        <translation>Could not prepare the password channel for ssh in the runtime folder; no connection was started.</translation>
    </message>
    <message>
        <source>无法启动 %1。</source>
        <translation>Could not start %1.</translation>
    </message>
    <message>
        <source>ssh 第一次见到这些主机的密钥，已记下（以后有变会拒绝连接）：
%1</source>
        <translation>ssh met these host keys for the first time and has kept them (a later change will be refused):
%1</translation>
    </message>
    <message>
        <source>经跳板连接要用 OpenSSH：PATH 中没有找到 ssh 或可以运行它的终端，未启动连接。</source>
        <translation>Connecting through a jump host needs OpenSSH: ssh or a terminal to run it in was not found on PATH; no connection was started.</translation>
    </message>
    <message>
        <source>该条目的跳板无法解密，未启动连接。</source>
        <translation>The jump host of this entry cannot be decrypted; no connection was started.</translation>
    </message>
</context>
<context>
    <name>EditorWindow</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>编辑管理列表</source>
        <translation>Edit entries</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>双击开启长文本框</source>
        <translation>Double-click for a larger text box</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>内容为空时双击可生成随机密码哦！</source>
        <translation>Double-click while empty to generate a random password!</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>用户组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>添加/修改</source>
        <translation>Add/Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。</source>
        <translation>The current key cannot encrypt this entry. Sign in again with a password of 8 or more characters, then try again.</translation>
    </message>
    <message>
        <source>确定要修改用户%1?修改后数据将无法恢复!</source>
        <translation>Overwrite the entry %1? The old data cannot be recovered afterwards!</translation>
    </message>
    <message>
        <source>输入IP地址内容</source>
        <translation>Enter the address</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>跳板</source>
        <translation>Jump host</translation>
    </message>
    <message>
        <source>经哪个 ssh 条目连接到这台主机；空白为直接连接</source>
        <translation>The ssh entry this host is reached through; blank for a direct connection</translation>
    </message>
</context>
<context>
    <name>Entries</name>
    <message>
        <source>地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！</source>
        <translation>The address &quot;%1&quot; is not a host name or IP address (ports are 1-65535). Cancelled.</translation>
    </message>
    <message>
        <source>填写内容长度不合法！取消操作！</source>
        <translation>A value is too long. Cancelled.</translation>
    </message>
    <message>
        <source>参数填写不完整！</source>
        <translation>Not every field is filled in.</translation>
    </message>
    <message>
        <source>填写内容含有无法保存的字符！取消操作！</source>
        <translation>A value contains characters that cannot be saved. Cancelled.</translation>
    </message>
    <message>
        <source>当前数据库版本不支持该功能，请升级数据库后重试。数据库需要在输入登录密码解密按F1方可进行升级。请自行做好备份工作。</source>
        <translation>This vault version does not support this feature. Upgrade the vault and try again: press F1 while entering the master password at sign-in. Make a backup first.</translation>
    </message>
    <message>
        <source>用户名不能以“-”开头！取消操作！</source>
        <translation>The user name must not start with &quot;-&quot;. Cancelled.</translation>
    </message>
    <message>
        <source>条目不能做自己的跳板！取消操作！</source>
        <translation>An entry cannot be its own jump host. Cancelled.</translation>
    </message>
    <message>
        <source>跳板链回到了已经过的条目：%1！取消操作！</source>
        <translation>The jump host chain comes back to an entry it passed: %1. Cancelled.</translation>
    </message>
    <message>
        <source>跳板“%1”不存在！取消操作！</source>
        <translation>The jump host &quot;%1&quot; does not exist. Cancelled.</translation>
    </message>
    <message>
        <source>跳板“%1”不是 ssh 类型的条目！取消操作！</source>
        <translation>The jump host &quot;%1&quot; is not an entry of type ssh. Cancelled.</translation>
    </message>
    <message>
        <source>“%1”是%2的跳板，请先修改这些条目的跳板！取消操作！</source>
        <translation>&quot;%1&quot; is the jump host of %2: change their jump host first. Cancelled.</translation>
    </message>
    <message>
        <source>、</source>
        <comment>list separator</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>EntryStore</name>
    <message>
        <source>当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。</source>
        <translation>The current key cannot encrypt this entry. Sign in again with a password of 8 or more characters and try again.</translation>
    </message>
    <message>
        <source>数据文件中的这条数据已被改动或挪动，无法验证，不予显示和使用。请用备份恢复数据文件。</source>
        <translation>This entry in the vault was changed or moved and cannot be verified, so it is neither shown nor used. Restore the vault from a backup.</translation>
    </message>
</context>
<context>
    <name>FreeRdpReport</name>
    <message>
        <source>远程桌面服务器 %1 的证书与上次记住的不一样！
记住的指纹：%2
现在的指纹：%3
可能有人在冒充这台服务器（中间人攻击），也可能是服务器换了证书。请先向服务器的管理员核实。</source>
        <translation>The certificate of the Remote Desktop server %1 is not the one remembered!
Remembered fingerprint: %2
Current fingerprint: %3
Someone may be impersonating this server (man-in-the-middle attack), or the server&apos;s certificate was changed. Check with the server&apos;s administrator first.</translation>
    </message>
    <message>
        <source>（FreeRDP 没有说）</source>
        <translation>(FreeRDP did not say)</translation>
    </message>
    <message>
        <source>%1
是否信任新证书并重新连接？</source>
        <translation>%1
Trust the new certificate and connect again?</translation>
    </message>
    <message>
        <source>无法在 %1 中记下新证书，未重新连接。</source>
        <translation>Could not record the new certificate in %1; not connecting again.</translation>
    </message>
    <message>
        <source>远程桌面没有连上：%1 没有接受用户“%2”的登录，多半是用户名或密码不对。</source>
        <translation>Remote Desktop did not connect: %1 did not accept the login of user “%2”. The user name or password is most likely wrong.</translation>
    </message>
    <message>
        <source>远程桌面没有连上：无法连接到 %1，服务器没有应答，或这个端口没有开放远程桌面。</source>
        <translation>Remote Desktop did not connect: cannot reach %1. The server did not answer, or Remote Desktop is not open on this port.</translation>
    </message>
    <message>
        <source>远程桌面没有连上：%1 启动后很快结束（退出码 %2）。</source>
        <translation>Remote Desktop did not connect: %1 ended soon after it started (exit code %2).</translation>
    </message>
    <message>
        <source>远程桌面没有连上：%1 启动后很快结束（退出码 %2）。它最后说：
%3</source>
        <translation>Remote Desktop did not connect: %1 ended soon after it started (exit code %2). Its last messages:
%3</translation>
    </message>
    <message>
        <source>第一次连接远程桌面服务器 %1，已记住它的证书。
证书指纹：%2
请与服务器管理员给出的指纹核对；如不一致，请立即断开连接。</source>
        <translation>First connection to the Remote Desktop server %1: its certificate has been remembered.
Certificate fingerprint: %2
Compare it with the fingerprint the server&apos;s administrator gives you; if they differ, disconnect at once.</translation>
    </message>
    <message>
        <source>远程桌面没有连上：密码含有换行或长于 %1 字节，FreeRDP 无法从标准输入读到它，未启动。</source>
        <translation>Remote Desktop did not connect: the password contains a line break or is longer than %1 bytes, so FreeRDP cannot read it from standard input. Not started.</translation>
    </message>
</context>
<context>
    <name>HostList</name>
    <message>
        <source>星标添加时间:%1</source>
        <translation>Starred: %1</translation>
    </message>
    <message>
        <source>数据文件中有%1条数据已被改动或挪动，无法验证，这些值显示为空。请用备份恢复数据文件。</source>
        <translation>Entries in the vault changed or moved so that they cannot be verified: %1. Their values are shown empty. Restore the vault from a backup.</translation>
    </message>
    <message>
        <source>正常共%1条信息,回收站共%2条信息,显示共%3条,读取耗时:%4秒</source>
        <translation>Entries: %1, in the recycle bin: %2, shown: %3, read in %4 s</translation>
    </message>
</context>
<context>
    <name>HostListModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>用户电话</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>QQ</source>
        <translation>QQ</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>用户组</source>
        <translation>Group</translation>
    </message>
</context>
<context>
    <name>HuaweiCommands</name>
    <message>
        <source>查看接口流量</source>
        <translation>Show interface traffic</translation>
    </message>
    <message>
        <source>查看接口配置</source>
        <translation>Show interface configuration</translation>
    </message>
    <message>
        <source>设置交换机IP</source>
        <translation>Set switch IP address</translation>
    </message>
    <message>
        <source>查看光口状态</source>
        <translation>Show optical port status</translation>
    </message>
    <message>
        <source>查看设备温度</source>
        <translation>Show device temperature</translation>
    </message>
    <message>
        <source>开启SNMP</source>
        <translation>Enable SNMP</translation>
    </message>
    <message>
        <source>所有类型</source>
        <translation>All types</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>HuaweiWindow</name>
    <message>
        <source>华为交换机</source>
        <translation>Huawei switch</translation>
    </message>
    <message>
        <source>华为交换机小助手</source>
        <translation>Huawei switch helper</translation>
    </message>
    <message>
        <source>功能选择</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>接口类型</source>
        <translation>Interface type</translation>
    </message>
    <message>
        <source>接口位置</source>
        <translation>Interface number</translation>
    </message>
    <message>
        <source>生成命令</source>
        <translation>Generate command</translation>
    </message>
    <message>
        <source>请严格按照格式输入IP及掩码</source>
        <translation>Enter the IP address and mask exactly in this format</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
</context>
<context>
    <name>ImportPlan</name>
    <message>
        <source>、</source>
        <comment>list separator</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>已存在</source>
        <comment>a kind of entry left out</comment>
        <translation>already exists</translation>
    </message>
    <message>
        <source>没有地址</source>
        <comment>a kind of entry left out</comment>
        <translation>no address</translation>
    </message>
    <message>
        <source>不支持的协议</source>
        <comment>a kind of entry left out</comment>
        <translation>unsupported protocol</translation>
    </message>
    <message>
        <source>没有密码</source>
        <comment>a kind of entry left out</comment>
        <translation>no password</translation>
    </message>
    <message>
        <source>值无效</source>
        <comment>a kind of entry left out</comment>
        <translation>invalid value</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>QQ</source>
        <translation>QQ</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>%1为空</source>
        <translation>missing %1</translation>
    </message>
    <message>
        <source>类型“%1”不是 %2 之一（用 --type 指定）</source>
        <translation>type &quot;%1&quot; is not one of %2 (set it with --type)</translation>
    </message>
    <message>
        <source>跳过	%1	%2：%3	%4</source>
        <translation>Skip	%1	%2: %3	%4</translation>
    </message>
    <message>
        <source>覆盖</source>
        <comment>an entry written over</comment>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>添加</source>
        <comment>an entry added</comment>
        <translation>Add</translation>
    </message>
    <message>
        <source>（将询问密码）</source>
        <translation>(password will be asked)</translation>
    </message>
    <message>
        <source>没有名称</source>
        <translation>no name</translation>
    </message>
    <message>
        <source>名称或用户名含有控制字符</source>
        <translation>the name or user name contains control characters</translation>
    </message>
    <message>
        <source>协议 %1 不能连接</source>
        <translation>cannot connect with protocol %1</translation>
    </message>
    <message>
        <source>没有地址</source>
        <comment>why an entry is left out</comment>
        <translation>no address</translation>
    </message>
    <message>
        <source>与前面的一条同名，只导入第一条</source>
        <translation>same name as an earlier one; only the first is imported</translation>
    </message>
    <message>
        <source>名称已存在（用 --overwrite 覆盖）</source>
        <translation>the name exists (use --overwrite to overwrite it)</translation>
    </message>
    <message>
        <source>来源里没有密码（用 --ask-missing 提供）</source>
        <translation>the source has no password (use --ask-missing to give one)</translation>
    </message>
    <message>
        <source>没有给出密码</source>
        <translation>no password given</translation>
    </message>
    <message>
        <source>试运行，没有写入：将添加 %1 个，覆盖 %2 个，跳过 %3 个。
</source>
        <translation>Dry run, nothing written: would add %1, overwrite %2, skip %3.
</translation>
    </message>
    <message>
        <source>已添加 %1 个，覆盖 %2 个，跳过 %3 个。
</source>
        <translation>Added %1, overwrote %2, skipped %3.
</translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the reasons counted</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>试运行，没有写入：将添加 %1 个，覆盖 %2 个，跳过 %3 个（%4）。
</source>
        <translation>Dry run, nothing written: would add %1, overwrite %2, skip %3 (%4).
</translation>
    </message>
    <message>
        <source>已添加 %1 个，覆盖 %2 个，跳过 %3 个（%4）。
</source>
        <translation>Added %1, overwrote %2, skipped %3 (%4).
</translation>
    </message>
    <message>
        <source>导入期间这些名称已被添加，没有导入任何内容：%1</source>
        <translation>These names were added during the import, so nothing was imported: %1</translation>
    </message>
    <message>
        <source>。</source>
        <comment>the full stop that ends a sentence</comment>
        <translation>.</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>a sentence that has its full stop, then another</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <comment>a sentence without its full stop, then another</comment>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>a sentence without its full stop, then another</comment>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。</source>
        <translation>The current key cannot encrypt this entry. Sign in again with a password of 8 or more characters and try again.</translation>
    </message>
    <message>
        <source>没有导入任何内容。</source>
        <translation>Nothing was imported.</translation>
    </message>
    <message>
        <source>没有与之相符的 ssh 条目</source>
        <translation>no ssh entry matches it</translation>
    </message>
    <message>
        <source>有多个 ssh 条目与之相符：%1</source>
        <translation>several ssh entries match it: %1</translation>
    </message>
    <message>
        <source>没有名为“%1”的条目</source>
        <translation>there is no entry named &quot;%1&quot;</translation>
    </message>
    <message>
        <source>“%1”的跳板链无法使用</source>
        <translation>the jump host chain of &quot;%1&quot; cannot be used</translation>
    </message>
    <message>
        <source>“%1”不是 ssh 类型的条目</source>
        <translation>&quot;%1&quot; is not an entry of type ssh</translation>
    </message>
    <message>
        <source>条目“%1”的用户名或端口与之不同</source>
        <translation>entry &quot;%1&quot; has another user or port</translation>
    </message>
    <message>
        <source>跳板链 %1 回到了已经过的条目</source>
        <translation>the jump host chain %1 comes back to an entry it passed</translation>
    </message>
    <message>
        <source>“%1”的跳板不是“%2”</source>
        <translation>the jump host of &quot;%1&quot; is not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>（经跳板 %1 连接）</source>
        <translation>(connects through jump host %1)</translation>
    </message>
    <message>
        <source>（未导入 %1：%2，将直接连接）</source>
        <translation>(%1 not imported: %2, will connect directly)</translation>
    </message>
    <message>
        <source>（未导入 %1：%2，仍经原有的跳板 %3 连接）</source>
        <translation>(%1 not imported: %2, will still connect through its own jump host %3)</translation>
    </message>
</context>
<context>
    <name>ImportSources</name>
    <message>
        <source>%1:%2：%3</source>
        <comment>file:line: why</comment>
        <translation>%1:%2: %3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <comment>file: why</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>不是 UTF-8 文本。</source>
        <translation>Not UTF-8 text.</translation>
    </message>
    <message>
        <source>%1：文件夹里的文件多于 %2 个，不像是真实的会话文件夹，没有读取。</source>
        <translation>%1: the folder has more than %2 files. It does not look like a real sessions folder and was not read.</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>文件大于 %1 MiB，不像是真实的配置或导出文件，没有读取。</source>
        <translation>The file is larger than %1 MiB. It does not look like a real configuration or export file and was not read.</translation>
    </message>
    <message>
        <source>%1：文件夹里的文件合计大于 %2 MiB，不像是真实的会话文件夹，没有读取。</source>
        <translation>%1: the files in the folder come to more than %2 MiB. It does not look like a real sessions folder and was not read.</translation>
    </message>
    <message>
        <source>引号只能出现在字段的开头。</source>
        <translation>A quote may only start a field.</translation>
    </message>
    <message>
        <source>引号闭合之后还有字符。</source>
        <translation>Characters after a closing quote.</translation>
    </message>
    <message>
        <source>引号没有闭合。</source>
        <translation>A quote is not closed.</translation>
    </message>
    <message>
        <source>文件是空的，没有表头。</source>
        <translation>The file is empty: it has no header.</translation>
    </message>
    <message>
        <source>有 %1 个字段，表头有 %2 个。</source>
        <translation>%1 fields, the header has %2.</translation>
    </message>
    <message>
        <source>不是%1的表头：缺少列“%2”。</source>
        <translation>Not the header of %1: the column &quot;%2&quot; is missing.</translation>
    </message>
    <message>
        <source>地址 %1 含有冒号，但不是 IPv6 地址</source>
        <translation>the address %1 contains a colon but is not an IPv6 address</translation>
    </message>
    <message>
        <source>地址 %1 含有不能用于主机名的字符</source>
        <translation>the address %1 contains characters a host name cannot have</translation>
    </message>
    <message>
        <source>端口 %1 无效</source>
        <translation>the port %1 is not valid</translation>
    </message>
</context>
<context>
    <name>ImportWindow</name>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>来源的用户组</source>
        <translation>Group from the source</translation>
    </message>
    <message>
        <source>用户组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>来源的类型</source>
        <translation>From source</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>覆盖同名条目</source>
        <translation>Overwrite entries with the same name</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>选择要导入的文件夹</source>
        <translation>Choose the folder to import</translation>
    </message>
    <message>
        <source>选择要导入的文件</source>
        <translation>Choose the file to import</translation>
    </message>
    <message>
        <source>从 %1 导入要给出文件。</source>
        <translation>Importing from %1 needs a file.</translation>
    </message>
    <message>
        <source>正在读取 %1 …</source>
        <translation>Reading %1 …</translation>
    </message>
    <message>
        <source>“%1”的密码（留空则跳过）：</source>
        <translation>Password for “%1” (leave empty to skip): </translation>
    </message>
</context>
<context>
    <name>JumpForward</name>
    <message>
        <source>PATH 中没有找到 ssh，无法经跳板连接。</source>
        <translation>ssh was not found on PATH; cannot connect through the jump host.</translation>
    </message>
    <message>
        <source>没有找到密码助手 %1，无法经跳板连接。</source>
        <translation>The password helper %1 was not found; cannot connect through the jump host.</translation>
    </message>
    <message>
        <source>本机没有空闲的端口可供经跳板转发。</source>
        <translation>No free port on this computer for the forward through the jump host.</translation>
    </message>
    <message>
        <source>无法在运行目录中为 ssh 准备密码通道，未启动连接。</source>
        <translation>Could not prepare the password channel for ssh in the runtime folder; no connection was started.</translation>
    </message>
    <message>
        <source>无法启动 %1。</source>
        <translation>Could not start %1.</translation>
    </message>
    <message>
        <source>经跳板 %1 的转发在 %2 秒内没有建立。</source>
        <translation>The forward through the jump host %1 was not set up within %2 seconds.</translation>
    </message>
    <message>
        <source>跳板“%1”拒绝了用户名或密码：%2</source>
        <translation>The jump host &quot;%1&quot; refused the user name or password: %2</translation>
    </message>
    <message>
        <source>经跳板 %1 到 %2 的转发没有建立（ssh 退出码 %3）：%4</source>
        <translation>The forward through the jump host %1 to %2 was not set up (ssh exit code %3): %4</translation>
    </message>
</context>
<context>
    <name>KeePassXcCsvReader</name>
    <message>
        <source> KeePassXC CSV 导出</source>
        <translation>a KeePassXC CSV export</translation>
    </message>
</context>
<context>
    <name>KeyScheme</name>
    <message>
        <source>数据文件的登录记录已损坏，无法登录（%1）。</source>
        <translation>The vault&apos;s login record is damaged; cannot sign in (%1).</translation>
    </message>
    <message>
        <source>密匙状态:不安全</source>
        <translation>Security: unsafe</translation>
    </message>
    <message>
        <source>密匙状态:较安全</source>
        <translation>Security: fair</translation>
    </message>
    <message>
        <source>密匙状态:高安全</source>
        <translation>Security: high</translation>
    </message>
    <message>
        <source>密匙状态:最高安全</source>
        <translation>Security: highest</translation>
    </message>
    <message>
        <source>密钥参数无效</source>
        <translation>invalid key parameters</translation>
    </message>
    <message>
        <source>内存不足，无法计算密钥。</source>
        <translation>Not enough memory to compute the key.</translation>
    </message>
    <message>
        <source>密钥无法读取</source>
        <translation>the key cannot be read</translation>
    </message>
</context>
<context>
    <name>KnockPassword</name>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输入当前密码</source>
        <translation>Enter the current password</translation>
    </message>
    <message>
        <source>喵口令长度必须大于等于8位！</source>
        <translation>The knock password must be at least 8 characters long!</translation>
    </message>
    <message>
        <source>旧密码输入错误！</source>
        <translation>The current password is wrong!</translation>
    </message>
    <message>
        <source>输入喵口令</source>
        <translation>Enter the knock password</translation>
    </message>
    <message>
        <source>再次输入喵口令</source>
        <translation>Enter the knock password again</translation>
    </message>
    <message>
        <source>喵口令2次输入不相同，修改喵口令失败！</source>
        <translation>The two knock passwords differ; the knock password was not changed!</translation>
    </message>
    <message>
        <source>喵口令长度必须大于等于8位,不大于32位！</source>
        <translation>The knock password must be 8 to 32 characters long!</translation>
    </message>
    <message>
        <source>喵口令修改成功！</source>
        <translation>Knock password changed!</translation>
    </message>
</context>
<context>
    <name>LevelUpgrades</name>
    <message>
        <source>数据无法解密，升级已取消，数据未作任何修改。</source>
        <translation>Some data cannot be decrypted. The upgrade was cancelled; nothing was changed.</translation>
    </message>
    <message>
        <source>数据异常，程序强制退出保护！</source>
        <translation>Data error: the program exits to protect your data!</translation>
    </message>
    <message>
        <source>密码少于8位，无法升级安全密匙。</source>
        <translation>The password is shorter than 8 characters; the encryption key cannot be upgraded.</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>登录Kestrova</source>
        <translation>Sign in to Kestrova</translation>
    </message>
    <message>
        <source>登录密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>密匙状态</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Recycle bin</translation>
    </message>
    <message>
        <source>显示包含回收站的内容</source>
        <translation>Show the entries in the recycle bin too</translation>
    </message>
    <message>
        <source>小助手</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>喵</source>
        <translation>Knock</translation>
    </message>
    <message>
        <source>信任</source>
        <translation>Trust</translation>
    </message>
    <message>
        <source>过滤器</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>编辑列表</source>
        <translation>Edit list</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>锁定程序 (Ctrl+L)：清除内存中的密匙，需重新输入密码才能使用</source>
        <translation>Lock Kestrova (Ctrl+L): clears the keys from memory; the password must be entered again to go on</translation>
    </message>
    <message>
        <source>主机列表</source>
        <translation>Host list</translation>
    </message>
    <message>
        <source>总共条数</source>
        <translation>Total entries</translation>
    </message>
    <message>
        <source>用户组:</source>
        <translation>Group:</translation>
    </message>
    <message>
        <source>当前使用YubiKey登录，如需更换YubiKey请拔出后再生成密匙。</source>
        <translation>Signed in with a YubiKey. To use another YubiKey, pull this one out, then generate the key again.</translation>
    </message>
    <message>
        <source>注销</source>
        <translation>Untrust</translation>
    </message>
    <message>
        <source>显示红色则表示已信任本机，处于谨慎状态！</source>
        <translation>Red: this computer is trusted. Take care!</translation>
    </message>
    <message>
        <source>显示绿色则表示未信任本机，安全性良好！</source>
        <translation>Green: this computer is not trusted. Good security!</translation>
    </message>
    <message>
        <source>系统密钥环没有解锁，信任状态没有改变。</source>
        <translation>The system keyring was not unlocked; the trust setting has not changed.</translation>
    </message>
    <message>
        <source>输入搜索内容</source>
        <translation>Enter the text to search for</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>显示不包含回收站的内容</source>
        <translation>Hide the entries in the recycle bin</translation>
    </message>
    <message>
        <source>数据加载中..请稍等...</source>
        <translation>Loading data... please wait...</translation>
    </message>
    <message>
        <source>查看全部组</source>
        <translation>All groups</translation>
    </message>
    <message>
        <source>您还没有设置喵口令！</source>
        <translation>No knock password has been set!</translation>
    </message>
    <message>
        <source>喵口令脚本已生成，请到ROS执行！如果您是用的不是公网IP直连，不建议使用本脚本。别把自己关外面了！别把自己关外面了！！别把自己关外面了！</source>
        <translation>The knock password script has been generated; run it on RouterOS! Unless you connect directly to a public IP address, do not use this script. Don&apos;t lock yourself out! Don&apos;t lock yourself out!! Don&apos;t lock yourself out!</translation>
    </message>
    <message>
        <source>注意：</source>
        <translation>Caution</translation>
    </message>
    <message>
        <source>请重新启动程序。</source>
        <translation>Please start Kestrova again.</translation>
    </message>
</context>
<context>
    <name>MasterPassword</name>
    <message>
        <source>有数据无法解密。</source>
        <translation>Some data cannot be decrypted.</translation>
    </message>
    <message>
        <source>密码长度必须大于等于8位！</source>
        <translation>The password must be at least 8 characters long!</translation>
    </message>
    <message>
        <source>数据文件缺少登录记录。</source>
        <translation>The vault has no login record.</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输入当前密码</source>
        <translation>Enter the current password</translation>
    </message>
    <message>
        <source>旧密码输入错误！</source>
        <translation>The current password is wrong!</translation>
    </message>
    <message>
        <source>输入新密码</source>
        <translation>Enter the new password</translation>
    </message>
    <message>
        <source>再次输入新密码</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>新密码2次输入不相同，修改密码失败！</source>
        <translation>The two new passwords differ; the password was not changed!</translation>
    </message>
    <message>
        <source>密码修改失败，数据未作任何修改。
%1</source>
        <translation>Changing the password failed; nothing was changed.
%1</translation>
    </message>
    <message>
        <source>密码修改成功！</source>
        <translation>Password changed!</translation>
    </message>
</context>
<context>
    <name>Notepad</name>
    <message>
        <source>%1字节</source>
        <translation>Characters: %1</translation>
    </message>
    <message>
        <source>密码少于8位，无法加密笔记。</source>
        <translation>The master password is shorter than 8 characters: notes cannot be encrypted.</translation>
    </message>
    <message>
        <source>这是第一次使用，正在初始化数据库。</source>
        <translation>First use of the notepad: setting it up in the vault.</translation>
    </message>
    <message>
        <source>该笔记无法解密。</source>
        <translation>This note cannot be decrypted.</translation>
    </message>
    <message>
        <source>输入新笔记名称</source>
        <translation>Enter a name for the new note</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输入的笔记名称过短，新建笔记失败！</source>
        <translation>The note name is too short; no note was created.</translation>
    </message>
    <message>
        <source>该笔记名已存在！</source>
        <translation>A note with this name already exists.</translation>
    </message>
    <message>
        <source>记事本内容过长无法记录！</source>
        <translation>The note is too long to be saved.</translation>
    </message>
    <message>
        <source>记事本内容含有无法保存的字符！</source>
        <translation>The note contains characters that cannot be saved.</translation>
    </message>
    <message>
        <source>你没有选择你要保存的笔记。请先选中。</source>
        <translation>No note is selected to save. Select one first.</translation>
    </message>
    <message>
        <source>该笔记不存在！</source>
        <translation>This note does not exist.</translation>
    </message>
    <message>
        <source>没有选择需要删除的笔记！</source>
        <translation>No note is selected to delete.</translation>
    </message>
</context>
<context>
    <name>NotepadWindow</name>
    <message>
        <source>记事本</source>
        <translation>Notepad</translation>
    </message>
    <message>
        <source>笔记本</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>记事本内容</source>
        <translation>Note text</translation>
    </message>
    <message>
        <source>添加笔记</source>
        <translation>Add note</translation>
    </message>
    <message>
        <source>保存笔记</source>
        <translation>Save note</translation>
    </message>
    <message>
        <source>删除笔记</source>
        <translation>Delete note</translation>
    </message>
    <message>
        <source>字数统计</source>
        <translation>Character count</translation>
    </message>
    <message>
        <source>已将内容复制到剪切板！</source>
        <translation>The text has been copied to the clipboard.</translation>
    </message>
</context>
<context>
    <name>PasswordGenerator</name>
    <message>
        <source>注意：</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请输入生成密码长度，如果随机字符需要加入特殊字符可输入(32,H)。</source>
        <translation>Enter the length of the password to generate. To include special characters, enter (32,H).</translation>
    </message>
    <message>
        <source>生成随机密码</source>
        <translation>Generate random password</translation>
    </message>
    <message>
        <source>密码合法长度为1-128，请勿超出范围！</source>
        <translation>A password is 1 to 128 characters long. Please stay within that range.</translation>
    </message>
    <message>
        <source>生成的密码已经复制到剪切板，可以直接到设置密码的地方粘贴！</source>
        <translation>The generated password is on the clipboard: paste it where the password is to be set.</translation>
    </message>
    <message>
        <source>剪切板被外部程序独占，请关闭部分程序后重试！</source>
        <translation>Another program is holding the clipboard. Close some programs and try again.</translation>
    </message>
</context>
<context>
    <name>PuttySessionsReader</name>
    <message>
        <source>%1 不是文件夹（PuTTY 的会话保存在 ~/.putty/sessions/）。</source>
        <translation>%1 is not a folder (PuTTY keeps its sessions in ~/.putty/sessions/).</translation>
    </message>
    <message>
        <source>文件名不是 PuTTY 会话的名称（% 编码无效）。</source>
        <translation>The file name is not the name of a PuTTY session (invalid % encoding).</translation>
    </message>
    <message>
        <source>不是“键=值”的行。</source>
        <translation>Not a &quot;key=value&quot; line.</translation>
    </message>
    <message>
        <source>PortNumber 的值 %1 不是端口号。</source>
        <translation>The PortNumber value %1 is not a port number.</translation>
    </message>
    <message>
        <source>%1：PuTTY 的默认设置，不是一台主机，未导入。</source>
        <translation>%1: PuTTY&apos;s default settings, not a host; not imported.</translation>
    </message>
</context>
<context>
    <name>RdpOptionsWindow</name>
    <message>
        <source>RDP选择</source>
        <translation>RDP options</translation>
    </message>
    <message>
        <source>取消连接</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RemminaReader</name>
    <message>
        <source>组名行不是“[组名]”。</source>
        <translation>A group line is not &quot;[group]&quot;.</translation>
    </message>
    <message>
        <source>不是“键=值”、“[组名]”或注释的行。</source>
        <translation>Not a &quot;key=value&quot;, &quot;[group]&quot; or comment line.</translation>
    </message>
    <message>
        <source>第一个“[组名]”之前就有设置。</source>
        <translation>A setting comes before the first &quot;[group]&quot;.</translation>
    </message>
    <message>
        <source>值以转义符“\”结尾。</source>
        <translation>A value ends with the escape character &quot;\&quot;.</translation>
    </message>
    <message>
        <source>值中的转义“\%1”无效。</source>
        <translation>Invalid escape &quot;\%1&quot; in a value.</translation>
    </message>
    <message>
        <source>%1 里没有可用的密钥（secret）</source>
        <translation>no usable key (secret) in %1</translation>
    </message>
    <message>
        <source>没有找到 remmina.pref，无法解密</source>
        <translation>remmina.pref not found, nothing to decrypt with</translation>
    </message>
    <message>
        <source>没有写明协议</source>
        <translation>no protocol given</translation>
    </message>
    <message>
        <source>密码无法解密：%1</source>
        <translation>the password cannot be decrypted: %1</translation>
    </message>
    <message>
        <source>密码无法用 remmina.pref 的密钥解密（不是用这个密钥加密的）</source>
        <translation>the password does not decrypt with the key of remmina.pref (it was not encrypted with that key)</translation>
    </message>
    <message>
        <source>%1 不是文件夹（Remmina 的连接配置保存在 ~/.local/share/remmina/）。</source>
        <translation>%1 is not a folder (Remmina keeps its connection profiles in ~/.local/share/remmina/).</translation>
    </message>
    <message>
        <source>没有 [remmina] 组，不是 Remmina 的连接配置。</source>
        <translation>No [remmina] group: not a Remmina connection profile.</translation>
    </message>
    <message>
        <source>密码用 %1 里的密钥解密。</source>
        <translation>Passwords decrypted with the key in %1.</translation>
    </message>
    <message>
        <source>SSH 隧道 %1</source>
        <translation>SSH tunnel %1</translation>
    </message>
    <message>
        <source>没有写明 SSH 服务器</source>
        <translation>no SSH server given</translation>
    </message>
    <message>
        <source>隧道通往 SSH 服务器自己的环回地址</source>
        <translation>the tunnel leads to the SSH server&apos;s own loopback address</translation>
    </message>
</context>
<context>
    <name>RowActions</name>
    <message>
        <source>星标</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Recycle bin</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>确定要删除用户%1?删除后数据将无法恢复!</source>
        <translation>Delete the entry %1? It cannot be recovered afterwards!</translation>
    </message>
</context>
<context>
    <name>SettingsTrustStore</name>
    <message>
        <source>未找到系统密钥环，令牌保存在 %1。令牌以本机标识加密：同时复制了这个文件和本机标识（/etc/machine-id）的人可以不输密码登录。</source>
        <translation>No system keyring found; the trust token is kept in %1. It is encrypted with this computer&apos;s identity: anyone who copies both this file and the computer&apos;s identity (/etc/machine-id) can sign in without the password.</translation>
    </message>
</context>
<context>
    <name>SignInFlow</name>
    <message>
        <source>没有正确配置YubiKey！切换到常规登录模式！</source>
        <translation>The YubiKey is not set up correctly! Switching to password sign-in!</translation>
    </message>
    <message>
        <source>检测到数据库需要升级，请按F1继续。在此之前请务必做好数据备份！</source>
        <translation>The vault needs an upgrade. Press F1 to continue. Be sure to back up your data first!</translation>
    </message>
    <message>
        <source>密码错误！</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>数据异常，程序强制退出保护！</source>
        <translation>Data error: the program exits to protect your data!</translation>
    </message>
    <message>
        <source>检测到数据使用旧密匙，是否升级安全密匙提高安全？</source>
        <translation>The data uses an old encryption key. Upgrade the key for better security?</translation>
    </message>
    <message>
        <source>升级安全密匙完成，请重新启动程序。</source>
        <translation>The encryption key has been upgraded. Please restart the program.</translation>
    </message>
    <message>
        <source>更新表字段完成，请重新启动程序。</source>
        <translation>The vault tables have been updated. Please restart the program.</translation>
    </message>
    <message>
        <source>主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。</source>
        <translation>The master password is still the initial one and protects nothing: anyone who copies the vault file can open it.</translation>
    </message>
    <message>
        <source>主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。现在修改密码吗？</source>
        <translation>The master password is still the initial one and protects nothing: anyone who copies the vault file can open it. Change the password now?</translation>
    </message>
</context>
<context>
    <name>SimulatedYubiKey</name>
    <message>
        <source>无法读取模拟YubiKey的状态文件！</source>
        <translation>Cannot read the simulated YubiKey&apos;s state file!</translation>
    </message>
    <message>
        <source>无法写入模拟YubiKey的状态文件！</source>
        <translation>Cannot write the simulated YubiKey&apos;s state file!</translation>
    </message>
</context>
<context>
    <name>Sqlite</name>
    <message>
        <source>数据库错误：%1</source>
        <translation>Vault error: %1</translation>
    </message>
</context>
<context>
    <name>SshConfigReader</name>
    <message>
        <source>引号没有闭合。</source>
        <translation>A quote is not closed.</translation>
    </message>
    <message>
        <source>主机和 Host 模式多得不像是真实的配置，没有读取。</source>
        <translation>Far more hosts and Host patterns than a real configuration has; not read.</translation>
    </message>
    <message>
        <source>%1 后面只能有一个值。</source>
        <translation>Only one value may follow %1.</translation>
    </message>
    <message>
        <source>Port 的值 %1 不是端口号。</source>
        <translation>The Port value %1 is not a port number.</translation>
    </message>
    <message>
        <source>HostName %1 含有 ssh 不能展开的 %2</source>
        <translation>HostName %1 contains %2, which ssh cannot expand</translation>
    </message>
    <message>
        <source>%1 后面没有值。</source>
        <translation>No value after %1.</translation>
    </message>
    <message>
        <source>%1：Host %2 有多个名称，以 %3 导入。</source>
        <translation>%1: Host %2 has several names; imported as %3.</translation>
    </message>
    <message>
        <source>%1：Match 块未导入。</source>
        <translation>%1: Match block not imported.</translation>
    </message>
    <message>
        <source>%1：Include %2 未读取，只导入本文件。</source>
        <translation>%1: Include %2 not read; only this file is imported.</translation>
    </message>
    <message>
        <source>“%1”不是 [用户@]主机[:端口]</source>
        <translation>&quot;%1&quot; is not [user@]host[:port]</translation>
    </message>
    <message>
        <source>本程序不运行代理命令</source>
        <translation>Kestrova does not run proxy commands</translation>
    </message>
</context>
<context>
    <name>StarColours</name>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
</context>
<context>
    <name>TerminalDialogs</name>
    <message>
        <source>没有终端可以回答：按“否”处理。</source>
        <translation>No terminal to answer at: taken as No.</translation>
    </message>
</context>
<context>
    <name>ToolFinder</name>
    <message>
        <source>没有使用 %1：它或它所在的文件夹不属于你（或 root），或其他用户可以修改它。</source>
        <translation>Did not use %1: it or its folder does not belong to you (or root), or other users can change it.</translation>
    </message>
    <message>
        <source> 或 </source>
        <translation> or </translation>
    </message>
    <message>
        <source>ssh（终端 %1）</source>
        <translation>ssh (in terminal %1)</translation>
    </message>
    <message>
        <source>%1（%2），或将 %3 放在 PATH 中的目录里。</source>
        <translation>%1 (%2), or put %3 in a folder on PATH.</translation>
    </message>
</context>
<context>
    <name>ToolboxWindow</name>
    <message>
        <source>运维小助手</source>
        <translation>Toolbox</translation>
    </message>
    <message>
        <source>华为交换机</source>
        <translation>Huawei switch</translation>
    </message>
    <message>
        <source>待定</source>
        <translation>Reserved</translation>
    </message>
    <message>
        <source>记事本</source>
        <translation>Notepad</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>TrustedMachine</name>
    <message>
        <source>无法读取本机标识，不能信任本机。</source>
        <translation>Cannot read this computer&apos;s identity; this computer cannot be trusted.</translation>
    </message>
    <message>
        <source>数据异常，无法信任本机。</source>
        <translation>Data error; this computer cannot be trusted.</translation>
    </message>
    <message>
        <source>创建注册表键值失败，请检查是否已允许本程序写注册表！</source>
        <translation>Could not write the registry value. Check that this program is allowed to write to the registry!</translation>
    </message>
    <message>
        <source>没有可用的桌面密钥环，无法信任本机：最高安全级别的信任凭据只存放在密钥环中，写入文件会让复制主目录的人绕过主密码的保护。</source>
        <translation>No desktop keyring is available, so this computer cannot be trusted: at the highest security level the trust token is kept only in the keyring, and a token in a file would let anyone who copies the home folder get past the master password.</translation>
    </message>
</context>
<context>
    <name>VaultDatabase</name>
    <message>
        <source>无法打开数据文件 %1：%2</source>
        <translation>Cannot open the vault file %1: %2</translation>
    </message>
    <message>
        <source>数据库引擎不支持加密，程序拒绝运行。</source>
        <translation>The database engine does not support encryption; the program refuses to run.</translation>
    </message>
    <message>
        <source>数据库密码不符，或文件已损坏、不是本程序的数据文件。</source>
        <translation>the vault password does not match, or the file is damaged or is not a vault of this program.</translation>
    </message>
    <message>
        <source>文件不完整或已损坏，不是本程序可读的数据文件。</source>
        <translation>the file is incomplete or damaged and cannot be read as a vault.</translation>
    </message>
    <message>
        <source>文件不存在。</source>
        <translation>the file does not exist.</translation>
    </message>
    <message>
        <source>文件为空，不是本程序的数据文件。</source>
        <translation>the file is empty and is not a vault of this program.</translation>
    </message>
    <message>
        <source>这是旧版 Access 格式的数据文件，本程序无法读取。</source>
        <translation>this is an old Access-format data file, which this program cannot read.</translation>
    </message>
    <message>
        <source>内存不足。</source>
        <translation>out of memory.</translation>
    </message>
    <message>
        <source>主密码已被修改，请重新启动程序。</source>
        <translation>The master password has been changed. Please restart the program.</translation>
    </message>
    <message>
        <source>无法在程序目录中创建文件。</source>
        <translation>cannot create a file in the program folder.</translation>
    </message>
    <message>
        <source>无法创建临时文件 %1。</source>
        <translation>Cannot create the temporary file %1.</translation>
    </message>
    <message>
        <source>无法写入临时文件 %1。</source>
        <translation>Cannot write the temporary file %1.</translation>
    </message>
    <message>
        <source>无法替换数据文件 %1。</source>
        <translation>Cannot replace the vault file %1.</translation>
    </message>
    <message>
        <source>数据表 data 缺少字段 %1，无法升级。</source>
        <translation>The table data has no column %1; cannot upgrade.</translation>
    </message>
    <message>
        <source>数据库错误：%1</source>
        <translation>Vault error: %1</translation>
    </message>
</context>
<context>
    <name>VaultTransfer</name>
    <message>
        <source>有数据无法用当前密匙解密，没有导出。</source>
        <translation>Some data cannot be decrypted with the current key. Nothing was exported.</translation>
    </message>
    <message>
        <source>当前密匙无法加密导入的数据，请用8位以上的密码重新登录后再试。</source>
        <translation>The current key cannot encrypt the imported data. Sign in again with a password of 8 or more characters and try again.</translation>
    </message>
    <message>
        <source>%1有未知的字段“%2”。</source>
        <translation>%1 has an unknown field &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1的“%2”含有无法保存的字符。</source>
        <translation>%1: &quot;%2&quot; contains characters that cannot be saved.</translation>
    </message>
    <message>
        <source>%1的“%2”必须是文本或 null。</source>
        <translation>%1: &quot;%2&quot; must be text or null.</translation>
    </message>
    <message>
        <source>不是有效的 JSON（第 %1 个字节处：%2）。</source>
        <translation>Not valid JSON (at byte %1: %2).</translation>
    </message>
    <message>
        <source>不是本程序导出的文件（需要 &quot;format&quot;: &quot;%1&quot;, &quot;version&quot;: %2）。</source>
        <translation>Not a file exported by Kestrova (it needs &quot;format&quot;: &quot;%1&quot;, &quot;version&quot;: %2).</translation>
    </message>
    <message>
        <source>“entries”和“notes”必须是数组。</source>
        <translation>&quot;entries&quot; and &quot;notes&quot; must be arrays.</translation>
    </message>
    <message>
        <source>第 %1 个条目</source>
        <translation>Entry %1</translation>
    </message>
    <message>
        <source>%1不是对象。</source>
        <translation>%1 is not an object.</translation>
    </message>
    <message>
        <source>第 %1 条笔记</source>
        <translation>Note %1</translation>
    </message>
</context>
<context>
    <name>YkpersYubiKey</name>
    <message>
        <source>无法访问YubiKey，请检查本程序是否有权限使用该USB设备！</source>
        <translation>Cannot access the YubiKey. Check that this program is allowed to use the USB device!</translation>
    </message>
    <message>
        <source>无法使用USB设备，YubiKey功能不可用！</source>
        <translation>USB devices cannot be used; YubiKey functions are unavailable!</translation>
    </message>
</context>
<context>
    <name>YubiKeyProgramming</name>
    <message>
        <source>请将插入YubiKey后再生成密匙！</source>
        <translation>Insert a YubiKey before generating the key!</translation>
    </message>
    <message>
        <source>当前使用YubiKey登录，如需更换YubiKey请拔出后再生成密匙。</source>
        <translation>You signed in with a YubiKey. To switch to another YubiKey, remove this one before generating the key.</translation>
    </message>
    <message>
        <source>输入当前密码</source>
        <translation>Enter the current password</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>旧密码输入错误！</source>
        <translation>The current password is wrong!</translation>
    </message>
    <message>
        <source>数据异常，无法生成YubiKey静态密匙！</source>
        <translation>Data error; cannot generate the YubiKey static password!</translation>
    </message>
    <message>
        <source>您的密码长度大于32位，操作失败，请修改密码为不大于32位再试！</source>
        <translation>Your password is longer than 32 characters, so this failed. Change it to 32 characters or fewer and try again!</translation>
    </message>
    <message>
        <source>是否保留YubiKey安全码？选否则会清除安全码保护！</source>
        <translation>Keep the YubiKey access code? No removes the access code protection!</translation>
    </message>
    <message>
        <source>写入YubiKey静态密匙成功，请重新插入YubiKey以确保输出更新生效！</source>
        <translation>The YubiKey static password was written. Re-insert the YubiKey so that the new output takes effect!</translation>
    </message>
    <message>
        <source>写入YubiKey静态密匙失败，您的YubiKey可能已设定保护密码！</source>
        <translation>Writing the YubiKey static password failed. Your YubiKey may have an access code set!</translation>
    </message>
    <message>
        <source>输入YubiKey保护密码</source>
        <translation>Enter the YubiKey access code</translation>
    </message>
    <message>
        <source>YubiKey保护密码</source>
        <translation>YubiKey access code</translation>
    </message>
    <message>
        <source>输入的保护密码有误，正确的保护密码长度应该在1-12位之间！</source>
        <translation>Invalid access code: it must be 1 to 12 characters long!</translation>
    </message>
    <message>
        <source>写入YubiKey静态密匙失败！可能是保护密码输入不正确或者YubiKey硬件不兼容！</source>
        <translation>Writing the YubiKey static password failed! The access code may be wrong, or the YubiKey hardware is not compatible!</translation>
    </message>
</context>
<context>
    <name>YubiKeyWatchdog</name>
    <message>
        <source>YubiKey被拔出，程序强制退出！</source>
        <translation>The YubiKey was removed; the program exits!</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>用法：kestrova [--app-dir 目录]

Kestrova 的窗口程序：用主密码、本机信任或 YubiKey 打开加密的主机库，双击主机即用 WinBox、
PuTTY/OpenSSH 或远程桌面连接。

  --app-dir 目录  用这个已有的目录作数据目录（data.mdb 所在的目录）；不给出时，程序所在的
                  目录里已有 data.mdb 就用那里，否则用 $XDG_DATA_HOME/kestrova/
                  （默认 ~/.local/share/kestrova/）
  --help          显示本说明后退出
  --version       显示版本后退出
Qt 的通用选项（如 -platform、-style）也可以用。

窗口的按钮和菜单见 man kestrova；在终端里使用同一个主机库见 kestrova-cli --help。
</source>
        <translation>Usage: kestrova [--app-dir DIR]

The window program of Kestrova: opens the encrypted vault with the master password, a trusted computer
or a YubiKey; a double-click on a host connects with WinBox, PuTTY/OpenSSH or Remote Desktop.

  --app-dir DIR   use this existing folder as the data folder (where data.mdb is); without it, the
                  program&apos;s folder when data.mdb is there, else $XDG_DATA_HOME/kestrova/
                  (by default ~/.local/share/kestrova/)
  --help          show this help and exit
  --version       show the version and exit
Qt&apos;s common options (such as -platform, -style) work too.

For the window&apos;s buttons and menus see man kestrova; to use the same vault in a terminal see
kestrova-cli --help.
</translation>
    </message>
</context>
</TS>

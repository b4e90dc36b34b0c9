/*
 * Sets the knock password and builds the RouterOS commands that recognise it. setUp asks for the
 * current password, checks it against the vault's login row, then stores the new text without its
 * spaces under that row's id. patternText turns a knock into a regular expression, which
 * routerScript places in its layer7 rule. No function here keeps state between calls.
 */
#include "core/security/KnockPassword.h"

#include "core/hosts/EntryStore.h"
#include "core/security/MasterPassword.h"
#include "core/session/Dialogs.h"
#include "core/vault/CodePage936.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>

namespace KnockPassword {

// Only U+0020 is removed; a tab or a full-width space stays and counts towards the length.
QString withoutBlanks(const QString &text)
{
    QString out = text;
    out.remove(u' ');
    return out;
}

// Escapes code page bytes, not characters: the second byte of a two-byte character can be an ASCII
// sign such as | and needs the same escaping.
QString patternText(const QString &knock)
{
    static const QString regexSpecial = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    const QByteArray bytes = CodePage936::encode(knock);
    for (char c : bytes) {
        // char may be signed; byte 0xB0 would then reach arg as a negative number instead of
        // giving \B0.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x7F || b < 0x20) {
            // RouterOS reads \XX in a quoted string as that byte, which the pattern then takes literally. DEL goes
            // so too: pasted into a terminal it would delete.
            out += u'\\' + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        const QChar ch = QLatin1Char(c);
        // The regex escape comes first so that its backslash is escaped again for the quoted
        // string: $ becomes \$ here and \\\$ in out.
        QString regex = regexSpecial.contains(ch) ? QStringLiteral("\\") + ch : QString(ch);
        // Then the quoted string's own escapes.
        for (const QChar r : regex) {
            if (r == u'\\' || r == u'"' || r == u'$')
                out += u'\\';
            out += r;
        }
    }
    return out;
}

QString routerScript(const QString &knock, const QString &keepAddress1, const QString &keepAddress2)
{
    const QString crlf = QStringLiteral("\r\n");
    // In the quoted string \$ yields a plain $, the end anchor that pairs with ^. The first line
    // must set mywinbox, since the drop rule takes its port from it. Addresses added by a knock
    // leave the list after 12 hours; the two kept ones are added without a timeout.
    return QStringLiteral(":global mywinbox [/ip service get [find name=winbox] port]") + crlf +
           QStringLiteral("/ip firewall layer7-protocol") + crlf + QStringLiteral("add name=miao regexp=\"^") +
           patternText(knock) + QStringLiteral("\\$\"") + crlf +
           QStringLiteral("/ip firewall address-list add address=") + keepAddress1 + QStringLiteral(" list=cat") +
           crlf + QStringLiteral("/ip firewall address-list add address=") + keepAddress2 +
           QStringLiteral(" list=cat") + crlf + QStringLiteral("/ip firewall filter") + crlf +
           QStringLiteral("add action=add-src-to-address-list address-list=cat address-list-timeout=12h chain=input "
                          "comment=\"check_miao\" dst-port=1618 layer7-protocol=miao protocol=udp") +
           crlf +
           QStringLiteral("add action=drop chain=input comment=\"miao_winbox\" dst-address-type=local "
                          "dst-port=$mywinbox protocol=tcp src-address-list=!cat") +
           crlf;
}

bool setUp(EntryStore &store, Dialogs &dialogs)
{
    const QString title = QCoreApplication::translate("KnockPassword", "输入框");
    const QString current = dialogs.secretInput(QCoreApplication::translate("KnockPassword", "输入当前密码"), title);
    if (current.isEmpty())
        return false;
    if (!MasterPassword::longEnough(current)) {
        dialogs.message(QCoreApplication::translate("KnockPassword", "喵口令长度必须大于等于8位！"));
        return false;
    }
    std::optional<LoginRow> login;
    if (!runShowingError(dialogs, [&] { login = store.vault().readLogin(); }))
        return false;
    // A vault without a login row gets the same answer as a wrong password.
    if (!login || !store.keys().isMasterPassword(current, login->passwd)) {
        dialogs.message(QCoreApplication::translate("KnockPassword", "旧密码输入错误！"));
        return false;
    }
    const QString first = dialogs.input(QCoreApplication::translate("KnockPassword", "输入喵口令"), title);
    const QString second = dialogs.input(QCoreApplication::translate("KnockPassword", "再次输入喵口令"), title);
    if (first != second) {
        dialogs.message(QCoreApplication::translate("KnockPassword", "喵口令2次输入不相同，修改喵口令失败！"));
        return false;
    }
    const QString knock = withoutBlanks(first);
    // Measured without spaces: "abcd 123" is 8 characters as typed but 7 here, so it is refused.
    if (knock.size() < 8 || knock.size() > 32) {
        dialogs.message(QCoreApplication::translate("KnockPassword", "喵口令长度必须大于等于8位,不大于32位！"));
        return false;
    }
    if (!runShowingError(dialogs, [&] { store.setKnockPassword(login->rowid, knock); }))
        return false;
    dialogs.message(QCoreApplication::translate("KnockPassword", "喵口令修改成功！"));
    return true;
}

} // namespace KnockPassword

/*
 * Builds the text of switch commands from a chosen function, interface type, position, address and
 * community. Two tables drive it: listsFor() looks up what the other lists offer for a function,
 * and command() takes the first row that fits and calls its make. Functions and types are compared
 * by their untranslated texts, so a caller passes those and keeps shown() for display.
 */
#include "core/tools/HuaweiCommands.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace HuaweiCommands {

namespace {

// The choices are known by their untranslated texts; shown() gives what the window shows for them.
const QString Traffic = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "查看接口流量"));
const QString Configuration = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "查看接口配置"));
const QString SetAddress = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "设置交换机IP"));
const QString Optics = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "查看光口状态"));
const QString Temperature = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "查看设备温度"));
const QString Snmp = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "开启SNMP"));

const QString AllTypes = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "所有类型"));
const QString AllPositions = QString::fromUtf8(QT_TRANSLATE_NOOP("HuaweiCommands", "全部"));
const QString FirstPosition = u"0/0/1"_s;
const QStringList NamedTypes = {u"Ethernet"_s, u"GigabitEthernet"_s, u"XGigabitEthernet"_s};

// The last line gets its CR LF too, and an empty list gives an empty text. Commands of a single
// line do not pass through here and carry no line end.
QString lines(const QStringList &each)
{
    QString out;
    for (const QString &line : each)
        out += line + u"\r\n"_s;
    return out;
}

// What a function does to the two other lists.
struct ListsRow
{
    const QString &function;
    Lists lists;
};

// Filled during static initialization in file order: the rows copy AllTypes, NamedTypes and,
// through positions(), FirstPosition and AllPositions, so those constants have to stay above the
// table. SetAddress holds std::nullopt where Temperature and Snmp hold an empty list; the two are
// different values.
const ListsRow ListsTable[] = {
    {Traffic, {QStringList{AllTypes} + NamedTypes, AllTypes, true, QStringList{AllPositions}, AllPositions, false}},
    {Configuration, {QStringList{AllTypes} + NamedTypes, AllTypes, true, positions(), FirstPosition, true}},
    {SetAddress, {{AllTypes}, AllTypes, false, std::nullopt, FirstPosition, false}},
    {Optics,
     {NamedTypes, u"XGigabitEthernet"_s, true, QStringList{FirstPosition, u"0/0/2"_s, u"0/0/3"_s, u"0/0/4"_s},
      FirstPosition, true}},
    {Temperature, {{}, QString(), false, QStringList{}, QString(), false}},
    {Snmp, {{}, QString(), false, QStringList{}, QString(), false}},
};

// Holds references only, so it must not outlive the command() call whose arguments it names.
struct Choice
{
    const QString &type;
    const QString &position;
    const QString &address;
    const QString &community;
};

// One line of the command list: a function with one interface type (any type when type is null).
struct CommandRow
{
    const QString &function;
    // Points to AllTypes or into NamedTypes, which is const, so its elements stay where they are.
    const QString *type;
    QString (*make)(const Choice &c);
};

QString interfaceConfiguration(const Choice &c)
{
    // The position is typed or chosen as shown: "all" in the user's language counts as well.
    if (c.position == AllPositions || c.position == shown(AllPositions))
        return u"dis cu interface "_s + c.type;
    // GigabitEthernet with 0/0/1 gives "dis cu interface GigabitEthernet 0/0/1"; for all positions
    // the text ends after the type.
    return u"dis cu interface "_s + c.type + u' ' + c.position;
}

// In the Traffic rows ^ ties the filter to the start of a line; without it "Ethernet" would also
// match the GigabitEthernet and XGigabitEthernet lines. These rows ignore the position.
const CommandRow CommandTable[] = {
    {Traffic, &AllTypes, [](const Choice &) { return u"dis int br"_s; }},
    {Traffic, &NamedTypes[0], [](const Choice &c) { return u"dis int br | include ^"_s + c.type; }},
    {Traffic, &NamedTypes[1], [](const Choice &c) { return u"dis int br | include ^"_s + c.type; }},
    {Traffic, &NamedTypes[2], [](const Choice &c) { return u"dis int br | include ^"_s + c.type; }},
    {Configuration, &AllTypes, [](const Choice &) { return u"dis cu interface"_s; }},
    {Configuration, &NamedTypes[0], interfaceConfiguration},
    {Configuration, &NamedTypes[1], interfaceConfiguration},
    {Configuration, &NamedTypes[2], interfaceConfiguration},
    {SetAddress, nullptr,
     [](const Choice &c) {
         // The order counts: sys enters the system view, the next line enters the interface, and
         // the address then applies to that interface.
         return lines({u"sys"_s, u"interface Vlanif1"_s, u"ip address "_s + c.address});
     }},
    {Optics, nullptr,
     [](const Choice &c) { return u"display transceiver interface "_s + c.type + c.position + u" verbose"_s; }},
    {Temperature, nullptr,
     [](const Choice &) {
         return lines({u"display environment"_s, u"display temperature all"_s});
     }},
    {Snmp, nullptr,
     [](const Choice &c) {
         // The view is defined before the community line that names it, and the complexity check
         // is switched off before the community is set, so that a simple one is not refused for
         // it.
         return lines({u"snmp-agent"_s, u"snmp-agent mib-view included view interfaces"_s,
                       u"snmp-agent community complexity-check disable"_s,
                       u"snmp-agent community read cipher "_s + c.community + u" mib-view view"_s,
                       u"snmp-agent sys-info version all"_s, u"snmp-agent trap enable"_s});
     }},
};

} // namespace

QString shown(const QString &choice)
{
    // A text without a translation comes back as it is.
    return QCoreApplication::translate("HuaweiCommands", choice.toUtf8().constData());
}

QStringList functions()
{
    return {Traffic, Configuration, SetAddress, Optics, Temperature, Snmp};
}

QStringList interfaceTypes()
{
    return QStringList{AllTypes} + NamedTypes;
}

QStringList positions()
{
    return {FirstPosition, u"0/0/2"_s, AllPositions};
}

bool needsAddress(const QString &function)
{
    return function == SetAddress;
}

std::optional<Lists> listsFor(const QString &function)
{
    for (const ListsRow &row : ListsTable)
        if (row.function == function)
            return row.lists;
    return std::nullopt;
}

std::optional<QString> command(const QString &function, const QString &type, const QString &position,
                               const QString &address, const QString &community)
{
    // Traffic with "Ethernet" passes over the AllTypes row and stops at the second one. A row with
    // a null type takes whatever type is given, even an empty one; a function or type that fits no
    // row ends in std::nullopt.
    for (const CommandRow &row : CommandTable)
        if (row.function == function && (!row.type || *row.type == type))
            return row.make(Choice{type, position, address, community});
    return std::nullopt;
}

} // namespace HuaweiCommands

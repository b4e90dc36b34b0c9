#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The Huawei switch helper's choices and the VRP command texts they make. No device is ever talked to.
namespace HuaweiCommands {

// The choices below are their untranslated texts, which the other functions take; the window shows shown() of
// each. An interface type or position other than "所有类型" and "全部" (a name, a number) is the same shown.
QString shown(const QString &choice);

QStringList functions();      // in list order
QStringList interfaceTypes(); // "所有类型" first
QStringList positions();      // the position list every activation starts with

// Whether the function asks for the management address (and mask) before its text is made.
bool needsAddress(const QString &function);

// What choosing a function does to the interface type and position lists.
struct Lists
{
    QStringList types;
    QString typeText; // the selected type; empty for none
    bool typeEnabled = true;
    std::optional<QStringList> positions; // none: the list stays as it is
    QString positionText;
    bool positionEnabled = true;
};
// None for a text that is no function (the lists are then left alone).
std::optional<Lists> listsFor(const QString &function);

// The text for the clipboard, CR LF where a line ends; none when the function or the type matches no command.
// `address` is the answer to the address box (only read by the function that asks for it); `community` the SNMP
// read community.
std::optional<QString> command(const QString &function, const QString &type, const QString &position,
                               const QString &address, const QString &community);

} // namespace HuaweiCommands

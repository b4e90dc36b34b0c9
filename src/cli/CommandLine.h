#pragma once

#include "cli/Cli.h"

#include <QCommandLineParser>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Cli {

class CommandContext;

// The options of add and edit that set a field, in the order of the fields they set.
inline const QStringList FieldOptions{QStringLiteral("address"), QStringLiteral("user"), QStringLiteral("type"),
                                      QStringLiteral("group"),   QStringLiteral("qq"),   QStringLiteral("phone"),
                                      QStringLiteral("remark"),  QStringLiteral("via")};

// The command line of one run: which command, with which options and arguments. Every refusal is said in the
// program's words, never the parser's.
class CommandLine
{
public:
    // One way of calling a command, as --help shows it: texts to translate (context "CommandLine") where they are
    // shown.
    struct Help
    {
        const char *synopsis = nullptr; // what follows the command's name; a second line continues it
        const char *summary = nullptr;  // one line or more
    };

    struct Command
    {
        QString name;
        QList<Help> help = {};
        QStringList options = {}; // besides the global ones
        int positionals = 0;
        int optionalPositionals = 0; // how many more may follow
        bool passesRest = false;     // what follows "--" goes to the tool as it is
        ExitCode (*run)(CommandContext &) = nullptr;
    };

    // A command to run; else the end of the run: its exit code and the whole text to write (the usage on
    // standard output after --help, an error on standard error otherwise).
    struct Parsed
    {
        const Command *command = nullptr;
        ExitCode code = Done;
        QString text;
    };
    Parsed parse(const QStringList &arguments);
    // Every command, with its usage and its own options, in the order --help lists them.
    static const QList<Command> &commands();

    bool isSet(const QString &name) const { return m_known.contains(name) && m_parser.isSet(name); }
    QString value(const QString &name) const { return m_known.contains(name) ? m_parser.value(name) : QString(); }
    QString valueOr(const QString &name, const QString &fallback) const { return isSet(name) ? value(name) : fallback; }
    // 0 is the command, then its arguments.
    const QString &argument(int index) const { return m_arguments.at(index); }
    qsizetype argumentCount() const { return m_arguments.size() - 1; }
    // What followed "--" for a command that passes it on.
    const QStringList &rest() const { return m_rest; }

private:
    static bool isOption(const QString &argument);
    QString parseError(const Command &command, const QStringList &arguments) const;

    QCommandLineParser m_parser;
    QSet<QString> m_known;
    QStringList m_arguments;
    QStringList m_rest;
};

} // namespace Cli

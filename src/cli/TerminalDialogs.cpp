/*
 * Turns the core's dialogs into lines on the error stream and takes the answers from callbacks
 * given at construction. A warning or a refused cautious question sets a flag that is never
 * cleared here, so it covers the object's whole life.
 */
#include "cli/TerminalDialogs.h"

#include <QCoreApplication>
#include <QTextStream>

namespace Cli {

TerminalDialogs::TerminalDialogs(QTextStream &err, std::function<bool(const QString &)> answer,
                                 std::function<QString(const QString &)> input,
                                 std::function<std::optional<QString>(const QString &)> terminal)
    : m_err(err), m_answer(std::move(answer)), m_input(std::move(input)), m_terminal(std::move(terminal))
{
}

void TerminalDialogs::message(const QString &text, Icon icon, const QString &)
{
    m_err << text << Qt::endl;
    if (icon != Icon::Information)
        m_saidAnything = true;
}

bool TerminalDialogs::cautiousQuestion(const QString &text, const QString &)
{
    m_err << text << Qt::endl;
    // No callback and no line typed both end as No; so does an empty line or any word not listed
    // below.
    const std::optional<QString> typed = m_terminal ? m_terminal(QStringLiteral("[y/N] ")) : std::nullopt;
    const QString a = typed ? typed->trimmed().toLower() : QString();
    // The Chinese yes is taken in every language.
    const bool yes = a == QLatin1String("y") || a == QLatin1String("yes") || a == QStringLiteral("是");
    if (!typed)
        m_err << QCoreApplication::translate("TerminalDialogs", "没有终端可以回答：按“否”处理。") << Qt::endl;
    if (!yes)
        m_saidAnything = true;
    return yes;
}

bool TerminalDialogs::question(const QString &text, const QString &)
{
    // Called without a check, unlike the other two callbacks: an empty std::function would throw
    // here.
    return m_answer(text);
}

QString TerminalDialogs::input(const QString &prompt, const QString &, const QString &)
{
    // The default text is ignored; without a callback the answer is a null string.
    return m_input ? m_input(prompt) : QString();
}

QString TerminalDialogs::secretInput(const QString &prompt, const QString &title)
{
    return input(prompt, title, QString());
}

} // namespace Cli

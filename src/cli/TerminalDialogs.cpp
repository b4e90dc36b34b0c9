#include "cli/TerminalDialogs.h"

#include <QTextStream>

namespace Cli {

TerminalDialogs::TerminalDialogs(QTextStream &err, std::function<bool(const QString &)> answer,
                                 std::function<QString(const QString &)> input)
    : m_err(err), m_answer(std::move(answer)), m_input(std::move(input))
{
}

void TerminalDialogs::message(const QString &text, Icon, const QString &)
{
    m_err << text << Qt::endl;
    m_saidAnything = true;
}

bool TerminalDialogs::question(const QString &text, const QString &)
{
    return m_answer(text);
}

QString TerminalDialogs::input(const QString &prompt, const QString &, const QString &)
{
    return m_input ? m_input(prompt) : QString();
}

QString TerminalDialogs::secretInput(const QString &prompt, const QString &title)
{
    return input(prompt, title, QString());
}

} // namespace Cli

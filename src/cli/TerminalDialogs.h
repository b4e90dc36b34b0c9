#pragma once

#include "core/session/Dialogs.h"
#include "platform/TrustStore.h"

#include <QString>

#include <functional>
#include <optional>

class QTextStream;

namespace Cli {

// Message boxes become lines on standard error; an input box reads an answer; a question is answered by the
// command's options, never put to the user, except a cautious one: only the user at the terminal says Yes to it.
class TerminalDialogs : public Dialogs
{
public:
    // `terminal` asks the user with a prompt and gives the line typed; without one a cautious question is No.
    TerminalDialogs(QTextStream &err, std::function<bool(const QString &)> answer,
                    std::function<QString(const QString &)> input = {},
                    std::function<std::optional<QString>(const QString &)> terminal = {});

    void message(const QString &text, Icon icon, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    bool cautiousQuestion(const QString &text, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    // The same answer as input: what the terminal reads for a prompt is never echoed.
    QString secretInput(const QString &prompt, const QString &title) override;

    // Whether anything but a note (Icon::Information) was shown, or a cautious question answered No: where the
    // core only speaks to report a failure, that is the failure.
    bool saidAnything() const { return m_saidAnything; }

private:
    QTextStream &m_err;
    std::function<bool(const QString &)> m_answer;
    std::function<QString(const QString &)> m_input;
    std::function<std::optional<QString>(const QString &)> m_terminal;
    bool m_saidAnything = false;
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

} // namespace Cli

#include "support/ScriptedDialogs.h"

#include <QTest>

void ScriptedDialogs::record(const Shown &box)
{
    shown.append(box);
    if (whileShown)
        whileShown();
}

void ScriptedDialogs::message(const QString &text, Icon icon, const QString &title)
{
    record({Kind::Message, text, title, icon});
}

bool ScriptedDialogs::question(const QString &text, const QString &title)
{
    record({Kind::Question, text, title, Icon::None});
    if (questionAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return false;
    }
    return questionAnswers.takeFirst();
}

QString ScriptedDialogs::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    record({Kind::Input, prompt, title, Icon::None});
    inputDefaults.append(defaultText);
    if (inputAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected input box: ") + prompt), __FILE__, __LINE__);
        return QString();
    }
    return inputAnswers.takeFirst();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

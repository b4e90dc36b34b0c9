/*
 * Every box is recorded first and then answered from the front of the queue for its kind, so
 * answers are used up in the order the test queued them. An empty queue fails the running test and
 * gives false or a null string, which the caller sees as a No or a Cancel. Messages are recorded
 * only, as they need no answer.
 */
#include "support/ScriptedDialogs.h"

#include <QTest>

void ScriptedDialogs::record(const Shown &box)
{
    // Appended before the hook runs, so whileShown already finds this box at the end of the list.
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
    return answer({Kind::Question, text, title, Icon::None});
}

bool ScriptedDialogs::cautiousQuestion(const QString &text, const QString &title)
{
    return answer({Kind::CautiousQuestion, text, title, Icon::Warning});
}

bool ScriptedDialogs::answer(const Shown &box)
{
    record(box);
    if (questionAnswers.isEmpty()) {
        // qFail marks the test as failed but does not leave the function, so a value must still be
        // returned.
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + box.text), __FILE__, __LINE__);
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

QString ScriptedDialogs::secretInput(const QString &prompt, const QString &title)
{
    record({Kind::SecretInput, prompt, title, Icon::None});
    if (secretAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected password box: ") + prompt), __FILE__, __LINE__);
        return QString();
    }
    return secretAnswers.takeFirst();
}

QString ScriptedDialogs::openPath(const QString &title, const QString &start, PathKind kind)
{
    record({Kind::OpenPath, title, title, Icon::None});
    pathStarts.append({start, kind});
    if (pathAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected path chooser: ") + title), __FILE__, __LINE__);
        return QString();
    }
    return pathAnswers.takeFirst();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

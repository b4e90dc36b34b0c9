#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

// Dialogs for tests: records every box shown and answers questions and input boxes from queues. A question or
// input box with no answer queued fails the test.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, Question, Input };
    struct Shown
    {
        Kind kind;
        QString text;
        QString title;
        Icon icon;
    };

    void message(const QString &text, Icon icon = Icon::None, const QString &title = {}) override;
    bool question(const QString &text, const QString &title = {}) override;
    QString input(const QString &prompt, const QString &title = {}, const QString &defaultText = {}) override;

    // The texts of every box shown so far, in order.
    QStringList texts() const;
    void clear() { shown.clear(); }

    QList<Shown> shown;
    QList<bool> questionAnswers; // Yes = true
    QStringList inputAnswers;    // a null QString stands for Cancel
    QStringList inputDefaults;   // the default text each input box offered
};

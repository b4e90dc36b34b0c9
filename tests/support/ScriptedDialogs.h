#pragma once

#include "core/session/Dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// Dialogs for tests: records every box shown and answers questions and input boxes from queues. A question or
// input box with no answer queued fails the test.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, Question, Input, SecretInput, OpenPath, CautiousQuestion };
    struct Shown
    {
        Kind kind;
        QString text;
        QString title;
        Icon icon;
    };

    void message(const QString &text, Icon icon = Icon::None, const QString &title = {}) override;
    bool question(const QString &text, const QString &title = {}) override;
    // Recorded as its own kind, answered from questionAnswers.
    bool cautiousQuestion(const QString &text, const QString &title = {}) override;
    QString input(const QString &prompt, const QString &title = {}, const QString &defaultText = {}) override;
    // Recorded with the prompt (a path chooser with its title); answered from secretAnswers and pathAnswers.
    QString secretInput(const QString &prompt, const QString &title = {}) override;
    QString openPath(const QString &title, const QString &start, PathKind kind) override;

    // The texts of every box shown so far, in order.
    QStringList texts() const;
    void clear() { shown.clear(); }

    // Runs as each box comes up, for a test to look at what the user would see behind it.
    std::function<void()> whileShown;

    QList<Shown> shown;
    QList<bool> questionAnswers; // Yes = true
    QStringList inputAnswers;    // a null QString stands for Cancel
    QStringList inputDefaults;   // the default text each input box offered
    QStringList secretAnswers;   // a null QString stands for Cancel
    QStringList pathAnswers;     // an empty QString stands for Cancel

    // Where each path chooser started, and for what.
    QList<std::pair<QString, PathKind>> pathStarts;

private:
    void record(const Shown &box);
    bool answer(const Shown &box); // a question of either kind
};

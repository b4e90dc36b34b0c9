#pragma once

#include <QString>

#include <functional>

// Every message box and input box of the program goes through this, so tests can read and answer them.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Critical };

    virtual ~Dialogs() = default;

    // An empty title means the program's name.
    virtual void message(const QString &text, Icon icon = Icon::None, const QString &title = {}) = 0;
    // Yes and No; true for Yes.
    virtual bool question(const QString &text, const QString &title = {}) = 0;
    // A question whose Yes can do harm (trusting a server's changed certificate): a warning, and No is what Enter,
    // Escape and a front end that cannot ask answer.
    virtual bool cautiousQuestion(const QString & /*text*/, const QString & /*title*/ = {}) { return false; }
    // Cancel gives a null text; OK on an empty box an empty, non-null one.
    virtual QString input(const QString &prompt, const QString &title = {}, const QString &defaultText = {}) = 0;

    // The front ends below that have no such boxes (the terminal) never open them: Cancel is their answer.

    // An input box that hides what is typed, for a password; Cancel gives a null text, OK on an empty box an
    // empty, non-null one.
    virtual QString secretInput(const QString & /*prompt*/, const QString & /*title*/ = {}) { return QString(); }

    enum class PathKind { File, Folder };
    // A file or a folder to read, chosen starting at `start`; an empty text for Cancel.
    virtual QString openPath(const QString & /*title*/, const QString & /*start*/, PathKind /*kind*/)
    {
        return QString();
    }
};

// Runs `work`; when the vault fails it (a VaultError), the error's text is shown as a message and false returned.
// Other exceptions pass through.
bool runShowingError(Dialogs &dialogs, const std::function<void()> &work);

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// A window "comes to the front" when it takes the focus from another of the program's own windows. Closing a
// message or input box, a drop-down list, or coming back from another program does not count: those would
// otherwise reset what the user was typing.
class WindowActivation : public QObject
{
    Q_OBJECT

public:
    explicit WindowActivation(QWidget *window);

signals:
    void activated();

private:
    void focusWindowChanged(QWindow *focus);

    QWidget *m_window;
    QPointer<QWindow> m_lastProgramWindow; // the program's active window before this one, as far as seen
};

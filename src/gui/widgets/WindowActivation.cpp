/*
 * Follows the application's focus window and emits activated() when the focus returns from another
 * program window. With windows A and B, A to B to A emits in A's object; A to a message box to A
 * does not, since the box is never remembered.
 */
#include "gui/widgets/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

bool isProgramWindow(const QWindow *w)
{
    return w && (w->type() == Qt::Window || w->type() == Qt::Tool);
}

} // namespace

WindowActivation::WindowActivation(QWidget *window) : QObject(window), m_window(window)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WindowActivation::focusWindowChanged);
}

void WindowActivation::focusWindowChanged(QWindow *focus)
{
    if (!isProgramWindow(focus))
        return;
    if (focus == m_window->windowHandle() && m_lastProgramWindow != focus)
        emit activated();
    m_lastProgramWindow = focus;
}

#pragma once

#include <QPointer>
#include <QWidget>

// One window of a kind at a time: the one that is open comes to the front, or `make` makes it. A window closed but
// not yet deleted does not count (its close cleared its delete-on-close flag).
template <class Window, class Make> Window *bringToFront(QPointer<Window> &current, Make make)
{
    if (!current || !current->testAttribute(Qt::WA_DeleteOnClose))
        current = make();
    current->setWindowState(current->windowState() & ~Qt::WindowMinimized);
    current->show();
    current->raise();
    current->activateWindow();
    return current;
}

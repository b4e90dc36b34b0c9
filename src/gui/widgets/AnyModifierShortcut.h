#pragma once

#include <Qt>

class QShortcut;
class QWidget;

// A key of the window that means the same whatever Shift, Ctrl and Alt are held with it (F1 in the login and main
// windows), wherever the focus is in that window.
QShortcut *anyModifierShortcut(Qt::Key key, QWidget *window);

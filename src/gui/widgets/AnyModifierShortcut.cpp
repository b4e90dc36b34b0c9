/*
 * Gives one shortcut eight key sequences, one for each combination of Shift, Ctrl and Alt, because
 * a sequence matches only its exact modifiers.
 */
#include "gui/widgets/AnyModifierShortcut.h"

#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

QShortcut *anyModifierShortcut(Qt::Key key, QWidget *window)
{
    QList<QKeySequence> keys;
    for (int held = 0; held < 8; ++held) {
        Qt::KeyboardModifiers modifiers;
        // The bits of held choose the modifiers: 0 is the bare key, 5 is Shift with Alt.
        modifiers.setFlag(Qt::ShiftModifier, held & 1);
        modifiers.setFlag(Qt::ControlModifier, held & 2);
        modifiers.setFlag(Qt::AltModifier, held & 4);
        keys << QKeySequence(QKeyCombination(modifiers, key));
    }
    auto *shortcut = new QShortcut(window);
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

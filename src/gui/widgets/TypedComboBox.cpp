/*
 * Separates the user's choices from the activations QComboBox makes itself when it finishes a
 * typed text. Both event handlers set m_finishingTyping around the base call, and the lambda on
 * activated() passes on only what arrives while it is false.
 */
#include "gui/widgets/TypedComboBox.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

TypedComboBox::TypedComboBox(QWidget *parent) : QComboBox(parent)
{
    // Must come before setCompleter(): it creates the line edit along with a default completer.
    setEditable(true);
    setCompleter(nullptr); // also makes the box's own matching of a finished text case-sensitive
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_finishingTyping)
            emit chosen(index);
    });
}

void TypedComboBox::focusOutEvent(QFocusEvent *event)
{
    const QScopedValueRollback finishing(m_finishingTyping, true);
    QComboBox::focusOutEvent(event);
}

void TypedComboBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The || keeps a flag that is already set.
    const QScopedValueRollback finishing(m_finishingTyping, m_finishingTyping || enter);
    QComboBox::keyPressEvent(event);
}

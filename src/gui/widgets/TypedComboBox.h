#pragma once

#include <QComboBox>

// An editable combo box that keeps exactly what the user types: no completion from its list, no change of case
// when the focus leaves, nothing typed added to the list. `chosen` reports a choice from the list (the drop-down,
// the arrow keys, the wheel); a typed text that happens to equal an item is not a choice.
class TypedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TypedComboBox(QWidget *parent = nullptr);

signals:
    void chosen(int index);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // While the typed text is being finished (focus leaving, Enter), the box matches it to an item and calls that
    // an activation: not the user's choice.
    bool m_finishingTyping = false;
};

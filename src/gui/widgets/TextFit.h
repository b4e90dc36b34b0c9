#pragma once

#include <QStringList>

class QWidget;

// The windows are placed by twips for their Chinese texts; a translation's longer texts would be cut off there.
namespace TextFit {

// Widens every label, button and check box of the window (and of the frames in it) whose text does not fit,
// moving what stands to its right by as much and widening what spans across that place, and grows the window to
// hold it. A window whose texts fit is left exactly as it is. Safe to call again after a text has changed.
void fitTexts(QWidget *window);

// The controls whose text is cut off: each one's objectName (or its text when it has none). Empty when all fit.
QStringList cutOff(const QWidget *window);

} // namespace TextFit

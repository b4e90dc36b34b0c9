/*
 * Puts messages, yes/no questions and text prompts in modal Qt windows over m_parent, and each
 * call blocks until the user answers. An empty title falls back to the program's name.
 */
#include "platform/QtDialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

QString titleOr(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Kestrova") : title;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogs::message(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(toQt(icon), titleOr(title), text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::question(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, m_parent);
    // Escape or closing the window counts as No, the box's one rejecting button, so only a
    // definite Yes gives true.
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return QString();
    // A null string means cancelled, so an empty text confirmed with OK must come back empty but
    // not null.
    return text.isNull() ? QStringLiteral("") : text;
}

/*
 * Answers the program's requests for messages, questions, texts and paths with modal Qt dialogs
 * over m_parent. Each call blocks in a nested event loop until the user answers, so timers and
 * other events still run meanwhile. The text inputs tell a cancelled dialog from an empty answer
 * by returning a null string for the first and an empty, non-null one for the second.
 */
#include "gui/widgets/QtDialogs.h"

#include <QFileDialog>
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
    // Reached by None and by a value outside the enumeration.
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
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::cautiousQuestion(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Warning, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, m_parent);
    // Enter pressed at once, Escape and closing the box all give No; only a deliberate Yes returns
    // true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return QString();
    // OK on an empty field must stay distinct from cancelling, so a null text becomes an empty one
    // here.
    return text.isNull() ? QStringLiteral("") : text;
}

QString QtDialogs::secretInput(const QString &prompt, const QString &title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, titleOr(title), prompt, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

// Cancelling gives a null string for both kinds.
QString QtDialogs::openPath(const QString &title, const QString &start, PathKind kind)
{
    if (kind == PathKind::Folder)
        return QFileDialog::getExistingDirectory(m_parent, titleOr(title), start);
    return QFileDialog::getOpenFileName(m_parent, titleOr(title), start);
}

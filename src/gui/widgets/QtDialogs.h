/*
 * Implements the Dialogs interface with Qt's widget dialogs, so callers can ask the user through
 * Dialogs alone.
 */
#pragma once

#include "core/session/Dialogs.h"

class QWidget;

class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}

    void message(const QString &text, Icon icon, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    bool cautiousQuestion(const QString &text, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    QString secretInput(const QString &prompt, const QString &title) override;
    QString openPath(const QString &title, const QString &start, PathKind kind) override;

private:
    /* Not owned: it must outlive the calls made through this object. Null opens the dialogs
       without a parent. */
    QWidget *m_parent;
};

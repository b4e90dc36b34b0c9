#pragma once

#include "core/connect/Dispatcher.h"

#include <QPointer>
#include <QWidget>

// RDP选择: a borderless strip of screen sizes on top of everything; a size starts the second launcher for the
// target. The window holds the target's password only while it is open; however it closes (a size, 取消连接, the
// window manager), the main window it hid comes back.
class RdpOptionsWindow : public QWidget
{
    Q_OBJECT

public:
    RdpOptionsWindow(Dispatcher &dispatcher, Dispatcher::RdpTarget target, QWidget *mainWindow);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Dispatcher &m_dispatcher;
    Dispatcher::RdpTarget m_target;
    QPointer<QWidget> m_mainWindow; // it may go first
};

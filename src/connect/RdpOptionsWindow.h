#pragma once

#include <QPointer>
#include <QWidget>

class Dispatcher;

// RDP选择: a borderless strip of screen sizes on top of everything; a size starts the second launcher.
class RdpOptionsWindow : public QWidget
{
    Q_OBJECT

public:
    RdpOptionsWindow(Dispatcher &dispatcher, QWidget *mainWindow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void finish();

    Dispatcher &m_dispatcher;
    QPointer<QWidget> m_mainWindow; // it may go first
};

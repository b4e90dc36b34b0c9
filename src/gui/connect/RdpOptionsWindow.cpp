/*
 * Lays out one button per RDP size above a cancel button and swaps places with the main window:
 * showing this window hides it, closing brings it back. A size button hands the stored target to
 * the dispatcher, then closes. Every close passes through closeEvent, which clears the password,
 * so launching has to come first.
 */
#include "gui/connect/RdpOptionsWindow.h"

#include "core/connect/Connection.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

RdpOptionsWindow::RdpOptionsWindow(Dispatcher &dispatcher, Dispatcher::RdpTarget target, QWidget *mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_dispatcher(dispatcher),
      m_target(std::move(target)), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("RDP选择"));
    setWindowTitle(tr("RDP选择"));
    // Closing deletes the window, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    int top = 0;
    for (const Connection::RdpSize &size : Connection::rdpSizes()) {
        // The caption is also what the command line takes: only the button shows it translated.
        auto *b = new QPushButton(QCoreApplication::translate("Connection", size.caption.toUtf8().constData()), this);
        b->setObjectName(size.objectName);
        b->setGeometry(0, Twips::px(top, this), Twips::px(1095, this), Twips::px(375, this));
        const QStringList switches = size.switches;
        connect(b, &QPushButton::clicked, this, [this, switches] {
            m_dispatcher.startRdp2(m_target, switches);
            close();
        });
        // Rows step by 360 but are 375 high, so neighbours overlap by 15 twips.
        top += 360;
    }
    auto *cancel = new QPushButton(tr("取消连接"), this);
    cancel->setObjectName(QStringLiteral("取消连接"));
    cancel->setGeometry(0, Twips::px(top, this), Twips::px(1095, this), Twips::px(375, this));
    connect(cancel, &QPushButton::clicked, this, &RdpOptionsWindow::close);
    // The height doesn't follow the list: five sizes put cancel at 1800, a sixth would push it to
    // 2160, out of view.
    setFixedSize(Twips::px(1080, this), Twips::px(2160, this));
    TextFit::fitTexts(this);
    if (mainWindow)
        move(mainWindow->x() + Twips::px(4500, this), mainWindow->y() + Twips::px(2500, this));
}

void RdpOptionsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mainWindow)
        m_mainWindow->hide();
}

void RdpOptionsWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_target.password.clear();
    if (m_mainWindow)
        m_mainWindow->show();
}

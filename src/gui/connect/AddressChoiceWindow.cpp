#include "gui/connect/AddressChoiceWindow.h"

#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

AddressChoiceWindow::AddressChoiceWindow(Dispatcher &dispatcher, Connection::Type type, const QStringList &addresses,
                                         const QString &user, const QString &password, QWidget *mainWindow,
                                         const Connection::Chain &jumps)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dispatcher(dispatcher), m_type(type), m_user(user), m_password(password), m_jumps(jumps),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("IP连接选择"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("Connection", Connection::tool(type).choiceCaption));

    // Buttons at tops 0, 480 and 960 twips, 495 high; the window shows exactly as many as there are addresses.
    const int count = static_cast<int>(std::min<qsizetype>(addresses.size(), 3));
    for (int i = 0; i < count; ++i) {
        auto *b = new QPushButton(Connection::buttonCaption(addresses[i]), this);
        b->setObjectName(QStringLiteral("按钮%1").arg(i));
        b->setToolTip(addresses[i]);
        b->setAccessibleName(addresses[i].isEmpty() ? tr("空地址") : addresses[i]);
        b->setFont(Twips::songTi(10.5));
        b->setGeometry(0, Twips::px(480 * i, this), Twips::px(2175, this), Twips::px(495, this));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_buttons << b;
    }
    setFixedSize(Twips::px(2175, this), Twips::px(480 * (count - 1) + 495, this));
    TextFit::fitTexts(this);
    if (mainWindow)
        move(mainWindow->geometry().center() - rect().center());
}

void AddressChoiceWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mainWindow)
        m_mainWindow->hide();
}

void AddressChoiceWindow::choose(int index)
{
    // The tool tip carries the whole address; the caption may be shortened.
    const QString address = m_buttons[index]->toolTip();
    // The options window opens first and hides the main window; closing this one then shows it again, so both
    // stay visible.
    if (const std::optional<Dispatcher::RdpTarget> rdp =
            m_dispatcher.launch(m_type, address, m_user, m_password, m_jumps))
        emit rdpOptionsRequested(*rdp);
    close();
}

void AddressChoiceWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_password.clear();
    m_jumps.clear();
    if (m_mainWindow)
        m_mainWindow->show();
}

#include "gui/signin/LoginWindow.h"

#include "core/signin/SignInFlow.h"
#include "gui/widgets/AnyModifierShortcut.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <utility>

namespace {

// Every typed character shows as "$".
class DollarMaskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'$';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A small key drawn in the YubiKey's colours (32 x 32 pixels).
QPixmap yubiKeyPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(9, 2, 14, 28), 3, 3);
    p.setBrush(QColor(154, 202, 60));
    p.drawEllipse(QPointF(16, 12), 4.5, 4.5);
    p.setBrush(QColor(200, 170, 60));
    p.drawRect(QRectF(12, 24, 8, 6));
    return pixmap;
}

} // namespace

LoginWindow::LoginWindow(SignInFlow &flow, QWidget *parent) : QWidget(parent), m_flow(flow)
{
    setObjectName(QStringLiteral("登录Kestrova"));
    setWindowTitle(tr("登录Kestrova"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(Twips::songTi(9));

    m_title = new QLabel(tr("登录密码"), this);
    m_title->setObjectName(QStringLiteral("登录密码标题"));
    m_title->setAlignment(Qt::AlignCenter);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("密码"));
    auto *style = new DollarMaskStyle;
    style->setParent(m_password);
    m_password->setStyle(style);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAlignment(Qt::AlignCenter);
    m_password->installEventFilter(this);
    m_title->setBuddy(m_password);
    m_password->setFocus();

    m_loginButton = new QPushButton(tr("登录"), this);
    m_loginButton->setObjectName(QStringLiteral("登录"));

    // Shown in the button's place while a configured YubiKey is inserted.
    m_yubiKeyPicture = new QLabel(this);
    m_yubiKeyPicture->setObjectName(QStringLiteral("YubiKeyS"));
    m_yubiKeyPicture->setAccessibleName(QStringLiteral("YubiKey"));
    m_yubiKeyPicture->setPixmap(yubiKeyPicture());
    m_yubiKeyPicture->setAlignment(Qt::AlignCenter);
    m_yubiKeyPicture->hide();

    m_yklogin = new QTimer(this);
    m_yklogin->setObjectName(QStringLiteral("yklogin"));
    m_yklogin->setInterval(500);

    // One row of about 258 x 34 pixels.
    const int height = Twips::px(510, this);
    m_title->setGeometry(0, 0, Twips::px(990, this), height);
    m_password->setGeometry(Twips::px(990, this), (height - Twips::px(300, this)) / 2, Twips::px(1935, this),
                            Twips::px(300, this));
    m_loginButton->setGeometry(Twips::px(3000, this), 0, Twips::px(855, this), height);
    m_yubiKeyPicture->setGeometry(m_loginButton->geometry());
    setFixedSize(Twips::px(3870, this), height);
    TextFit::fitTexts(this);
    m_yubiKeyPicture->setGeometry(m_loginButton->geometry());

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(m_yklogin, &QTimer::timeout, this, &LoginWindow::pollYubiKey);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginWindow::signIn);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginWindow::signIn);
    connect(anyModifierShortcut(Qt::Key_F1, this), &QShortcut::activated, this, &LoginWindow::upgradeSchema);
    // An accepted upgrade runs with the window out of sight, as the schema upgrade does.
    m_flow.setBeforeUpgrade([this] { hide(); });
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Every key stroke in the box (Enter too) wakes the YubiKey poll that a sign-in stopped, and starts its
    // interval over: a poll opens the key, which cannot type while it is open, so it waits until the strokes
    // (the key's own secret among them) have paused for a full interval.
    if (watched == m_password && event->type() == QEvent::KeyPress)
        m_yklogin->start();
    return QWidget::eventFilter(watched, event);
}

SignInFlow::Outcome LoginWindow::startUp()
{
    // The poll starts only once the window waits for typing: a token's failed sign-in and the poll's own
    // message would otherwise come up together.
    const SignInFlow::Outcome outcome = m_flow.startUp();
    if (outcome == SignInFlow::Outcome::Waiting) {
        show();
        m_yklogin->start();
    } else {
        m_done = true;
    }
    return outcome;
}

void LoginWindow::showForUnlock()
{
    m_done = false;
    m_unlocking = true;
    m_flow.prepareUnlock();
    m_password->clear();
    show();
    raise();
    activateWindow();
    m_password->setFocus();
    m_yklogin->start();
}

void LoginWindow::pollYubiKey()
{
    // Stopped first: the unconfigured key's message box would otherwise let the next tick in behind it.
    m_yklogin->stop();
    const SignInFlow::KeyPoll found = m_flow.pollYubiKey();
    if (found == SignInFlow::KeyPoll::Gone) {
        m_done = true;
        hide();
        emit exitRequested(0);
        return;
    }
    // The sign-in runs on the Enter the key types, since the button is not there.
    const bool waitForKey = found == SignInFlow::KeyPoll::Configured;
    m_loginButton->setVisible(!waitForKey);
    m_yubiKeyPicture->setVisible(waitForKey);
    if (found == SignInFlow::KeyPoll::NoKey && !m_done)
        m_yklogin->start();
}

void LoginWindow::signIn()
{
    m_yklogin->stop();
    const QString typed = m_password->text();
    switch (m_unlocking ? m_flow.unlock(typed) : m_flow.signIn(typed)) {
    case SignInFlow::Outcome::Waiting:
        m_password->clear();
        // The message box may hand the focus back to a window that is not there (the main window of a lock).
        activateWindow();
        m_password->setFocus();
        break;
    case SignInFlow::Outcome::SignedIn:
        m_done = true;
        m_password->clear();
        if (std::exchange(m_unlocking, false))
            emit unlocked();
        else
            emit signedIn();
        hide();
        break;
    case SignInFlow::Outcome::Exit:
        m_done = true;
        hide();
        emit exitRequested(m_flow.exitCode());
        break;
    }
}

void LoginWindow::upgradeSchema()
{
    if (m_done || m_unlocking)
        return;
    m_done = true;
    hide();
    const SignInFlow::Outcome outcome = m_flow.upgradeSchema();
    Q_UNUSED(outcome);
    emit exitRequested(m_flow.exitCode());
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_done) {
        m_done = true;
        emit exitRequested(0);
    }
}

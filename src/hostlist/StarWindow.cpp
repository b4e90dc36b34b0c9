/*
 * A small window of coloured radio buttons that sets the star of one entry. A click only stores a
 * code in m_starColour; closing the window writes it to the vault and asks for a reload of the
 * list. checkVault() closes the window without writing when the star column was not found.
 */
#include "hostlist/StarWindow.h"

#include "app/Session.h"
#include "editor/Entries.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QRadioButton>

namespace {

struct Option
{
    // Tops are in twips, 360 apart, which is 24 pixels at 96 dpi.
    const char16_t *name;
    const char16_t *caption;
    int top;
    QColor colour;
    int code;
};

const Option Options[] = {
    {u"红", u"红色", 120, QColor(255, 0, 0), 1},    {u"绿", u"绿色", 480, QColor(0, 128, 0), 2},
    {u"蓝", u"蓝色", 840, QColor(0, 0, 255), 3},    {u"紫", u"紫色", 1200, QColor(192, 0, 192), 4},
    {u"橙", u"橙色", 1560, QColor(255, 128, 0), 5}, {u"黑", u"黑色", 1920, QColor(0, 0, 0), 0},
};

} // namespace

StarWindow::StarWindow(Session &session, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_session(session), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("星标颜色"));
    setWindowTitle(QString());
    // Closing also deletes the object once control is back in the event loop, so a pointer to it
    // must not be kept after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
    setFixedSize(Twips::px(945, this), Twips::px(2235, this));
    for (const Option &o : Options) {
        auto *b = new QRadioButton(QString::fromUtf16(o.caption), this);
        b->setObjectName(QString::fromUtf16(o.name));
        b->setGeometry(Twips::px(120, this), Twips::px(o.top, this), Twips::px(735, this), Twips::px(250, this));
        QPalette bp = b->palette();
        bp.setColor(QPalette::WindowText, o.colour);
        b->setPalette(bp);
        const int code = o.code;
        connect(b, &QRadioButton::clicked, this, [this, code] { m_starColour = code; });
    }
    if (parent)
        move(parent->geometry().center() - rect().center());
}

bool StarWindow::checkVault()
{
    bool has = false;
    try {
        has = Entries::hasStarColumn(*m_session.vault);
    } catch (const VaultError &e) {
        m_dialogs.message(e.text());
    }
    if (has)
        return true;
    // Any code above 7 makes closeEvent() return before it writes; it must be set before close().
    m_starColour = 9;
    hide();
    m_dialogs.message(Entries::OldVaultText);
    close();
    return false;
}

void StarWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_starColour > 7)
        return; // the window refused to open
    // Without an entry key nothing is written, yet the reload below is still asked for. A
    // VaultError is shown and the window closes all the same.
    if (m_starEntryKey) {
        try {
            Entries::setStar(*m_session.vault, *m_starEntryKey, m_starColour, QDateTime::currentDateTime());
        } catch (const VaultError &e) {
            m_dialogs.message(e.text());
        }
    }
    m_session.ReloadList = true;
    m_starColour = 0;
}

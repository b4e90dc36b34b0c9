/*
 * Shows a column of coloured radio buttons and writes the picked colour code to one entry when the
 * window closes, not at the click. The owner sets the entry key and runs checkVault() before the
 * first show. The colour code carries the state between the steps: 0 at first, the button's code
 * after a click, 9 after a refusal, which makes closeEvent() leave without writing.
 */
#include "gui/hosts/StarWindow.h"

#include "core/hosts/EntryStore.h"
#include "core/hosts/StarColours.h"
#include "core/session/Dialogs.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QRadioButton>

StarWindow::StarWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_store(store), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("星标颜色"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
    setFixedSize(Twips::px(945, this), Twips::px(2235, this));
    // Twips, one option every 360: six of them start at 120 to 1920, and the last ends at 2170,
    // just inside the window's height of 2235.
    int top = 120;
    for (const StarColour &o : StarColours) {
        auto *b = new QRadioButton(captionText(o), this);
        b->setObjectName(QString::fromUtf8(o.name));
        Twips::place(b, 120, top, 735, 250);
        top += 360;
        QPalette bp = b->palette();
        bp.setColor(QPalette::WindowText, QColor(o.colour.r, o.colour.g, o.colour.b));
        b->setPalette(bp);
        const int code = o.code;
        connect(b, &QRadioButton::clicked, this, [this, code] { m_starColour = code; });
    }
    TextFit::fitTexts(this);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

bool StarWindow::checkVault()
{
    bool has = false;
    runShowingError(m_dialogs, [&] { has = m_store.hasStarColumn(); });
    if (has)
        return true;
    // Set before close(), which runs closeEvent() at once; with a lower value there, the refused
    // window would go on to the write.
    m_starColour = 9;
    hide();
    m_dialogs.message(Entries::oldVaultText());
    close();
    return false;
}

void StarWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_starColour > 7)
        return; // the window refused to open
    // Without an entry nothing is written, but entriesChanged still goes out.
    if (m_starEntryKey)
        runShowingError(m_dialogs,
                        [&] { m_store.setStar(*m_starEntryKey, m_starColour, QDateTime::currentDateTime()); });
    emit entriesChanged();
    m_starColour = 0;
}

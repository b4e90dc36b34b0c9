/*
 * Offers one button per tool; a click opens that tool's window and closes this one. The store and
 * the dialogs are only passed on to the tools, so both must outlive the toolbox.
 */
#include "gui/tools/ToolboxWindow.h"

#include "gui/tools/HuaweiWindow.h"
#include "gui/tools/NotepadWindow.h"
#include "gui/widgets/FrontWindow.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QPointer>
#include <QPushButton>

ToolboxWindow::ToolboxWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_store(store), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("运维小助手"));
    setWindowTitle(tr("运维小助手"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Tops are 720 apart, for a height of 615 and a gap of 105; the last button ends at 2175, 90
    // above the window's lower edge.
    const auto button = [this](const char16_t *name, const QString &caption, int top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf16(name));
        b->setFont(Twips::songTi(10.5));
        Twips::place(b, 120, top, 1575, 615);
        return b;
    };
    connect(button(u"华为交换机", tr("华为交换机"), 120), &QPushButton::clicked, this, &ToolboxWindow::openHuawei);
    button(u"待定1", tr("待定"), 840); // a place kept for a tool to come
    connect(button(u"记事本", tr("记事本"), 1560), &QPushButton::clicked, this, &ToolboxWindow::openNotepad);
    setFixedSize(Twips::px(1785, this), Twips::px(2265, this));
    TextFit::fitTexts(this);
}

ToolboxWindow *ToolboxWindow::open(EntryStore &store, Dialogs &dialogs, QWidget *parent)
{
    static QPointer<ToolboxWindow> current;
    return bringToFront(current, [&] { return new ToolboxWindow(store, dialogs, parent); });
}

void ToolboxWindow::openHuawei()
{
    // The new window gets the toolbox's parent, not the toolbox: close() leads to the toolbox's
    // deletion, which would take a child window with it.
    HuaweiWindow::open(m_dialogs, parentWidget());
    close();
}

void ToolboxWindow::openNotepad()
{
    NotepadWindow::open(m_store, m_dialogs, parentWidget());
    close();
}

/*
 * Turns the user's choices and, for some functions, an address asked for in a dialog into a switch
 * command on the clipboard. HuaweiCommands supplies the choices and builds the command; the window
 * matches choices by their untranslated text, kept as item data, so the language shown does not
 * matter. refill() puts the lists in their starting state, chooseFunction() then fits the type and
 * position lists to the function picked, and generate() reads what is selected.
 */
#include "gui/tools/HuaweiWindow.h"

#include "BuildSettings.h"
#include "core/session/Dialogs.h"
#include "core/tools/HuaweiCommands.h"
#include "gui/widgets/FrontWindow.h"
#include "gui/widgets/SecretClipboard.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"
#include "gui/widgets/TypedComboBox.h"
#include "gui/widgets/WindowActivation.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

QFont titleFont()
{
    QFont f(QStringLiteral("NSimSun"));
    // The families are tried in this order, so a system without the first still gets a font that
    // has the title's characters if a later one is installed.
    f.setFamilies({QStringLiteral("NSimSun"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(15.75);
    return f;
}

// Each item shows its choice in the user's language and keeps the untranslated choice as its data.
void fill(QComboBox *box, const QStringList &choices)
{
    for (const QString &choice : choices)
        box->addItem(HuaweiCommands::shown(choice), choice);
}

} // namespace

HuaweiWindow::HuaweiWindow(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs), m_community(QString::fromUtf16(BuildSettings::SnmpCommunity))
{
    setObjectName(QStringLiteral("华为交换机类型"));
    setWindowTitle(tr("华为交换机"));
    // bringToFront() takes a window as open only while this flag is set; without it, each open()
    // would make another window.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(Twips::songTi(10.5));

    m_title = new QLabel(tr("华为交换机小助手"), this);
    m_title->setObjectName(QStringLiteral("大标题栏"));
    m_title->setFont(titleFont());
    m_title->setAlignment(Qt::AlignCenter);
    Twips::place(m_title, 0, 120, 3270, 450);

    // The caption spans 120 to 1080, where the list begins; the list ends at 3150, which leaves
    // the same 120 margin inside the window's width of 3270.
    const auto row = [&](const char16_t *labelName, const QString &caption, const char16_t *listName, int top,
                         bool typed = false) -> QComboBox * {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QString::fromUtf16(labelName));
        Twips::place(label, 120, top, 960, 330);
        auto *list = typed ? new TypedComboBox(this) : new QComboBox(this);
        list->setObjectName(QString::fromUtf16(listName));
        Twips::place(list, 1080, top, 2070, 330);
        label->setBuddy(list);
        return list;
    };
    m_function = row(u"功能选择标题", tr("功能选择"), u"功能选择", 720);
    m_type = row(u"接口类型标题", tr("接口类型"), u"接口类型", 1200);
    // A typed position is used as typed: never completed from the list, nor added to it.
    m_position = row(u"接口位置标题", tr("接口位置"), u"接口位置", 1680, true);

    m_generate = new QPushButton(tr("生成命令"), this);
    m_generate->setObjectName(QStringLiteral("生成命令"));
    Twips::place(m_generate, 960, 2160, 1350, 435);

    setFixedSize(Twips::px(3270, this), Twips::px(2715, this));
    TextFit::fitTexts(this);

    // activated comes from the user's picks, not from changes made in code, so the clearing and
    // filling in refill() does not run chooseFunction().
    connect(m_function, &QComboBox::activated, this, &HuaweiWindow::chooseFunction);
    connect(m_generate, &QPushButton::clicked, this, &HuaweiWindow::generate);
    connect(new WindowActivation(this), &WindowActivation::activated, this, &HuaweiWindow::refill);
    refill();
}

HuaweiWindow *HuaweiWindow::open(Dialogs &dialogs, QWidget *parent)
{
    // The QPointer turns null when the window is deleted, so a later call never reaches a dead
    // window.
    static QPointer<HuaweiWindow> current;
    return bringToFront(current, [&] { return new HuaweiWindow(dialogs, parent); });
}

void HuaweiWindow::refill()
{
    m_type->clear();
    fill(m_type, HuaweiCommands::interfaceTypes());
    // A combo box selects the first item added to it when empty; -1 takes that back, so the user
    // starts with no choice made.
    m_type->setCurrentIndex(-1);
    m_function->clear();
    fill(m_function, HuaweiCommands::functions());
    m_function->setCurrentIndex(-1);
    m_position->clear();
    fill(m_position, HuaweiCommands::positions());
    m_position->setCurrentIndex(-1);
    // Comes after setCurrentIndex(-1), which empties the edit field of an editable box.
    m_position->setEditText(QStringLiteral("0/0/1"));
}

void HuaweiWindow::chooseFunction(int index)
{
    // Both are enabled before the early return, so a function without lists of its own does not
    // inherit a list disabled by the one picked before.
    m_type->setEnabled(true);
    m_position->setEnabled(true);
    const std::optional<HuaweiCommands::Lists> lists = HuaweiCommands::listsFor(m_function->itemData(index).toString());
    if (!lists)
        return;
    m_type->clear();
    fill(m_type, lists->types);
    // findData() gives -1 when typeText is not among the types, which leaves the type unselected.
    m_type->setCurrentIndex(m_type->findData(lists->typeText));
    m_type->setEnabled(lists->typeEnabled);
    // Without positions of its own, the function keeps the items already in the list; the text and
    // the enabled state are still set below.
    if (lists->positions) {
        m_position->clear();
        fill(m_position, *lists->positions);
    }
    m_position->setCurrentIndex(-1);
    m_position->setEditText(HuaweiCommands::shown(lists->positionText));
    m_position->setEnabled(lists->positionEnabled);
}

void HuaweiWindow::generate()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared first, so that when no command results the clipboard is empty instead of holding an
    // earlier command that could be pasted by mistake.
    clipboard->clear();
    // The lists' choices by their untranslated texts; the position as shown, typed or chosen.
    const QString function = m_function->currentData().toString();
    // Stays empty for functions that need no address; command() is given it either way.
    QString address;
    if (HuaweiCommands::needsAddress(function))
        address =
            m_dialogs.input(tr("请严格按照格式输入IP及掩码"), tr("输入框"), QStringLiteral("172.10.0.1 255.255.255.0"));
    const std::optional<QString> text = HuaweiCommands::command(function, m_type->currentData().toString(),
                                                                m_position->currentText(), address, m_community);
    if (text)
        SecretClipboard::put(*text);
}

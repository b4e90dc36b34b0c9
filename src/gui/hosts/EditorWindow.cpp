#include "gui/hosts/EditorWindow.h"

#include "core/hosts/EntryStore.h"
#include "core/hosts/PasswordGenerator.h"
#include "core/session/Dialogs.h"
#include "core/vault/VaultDatabase.h"
#include "gui/widgets/SecretClipboard.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"
#include "gui/widgets/TypedComboBox.h"
#include "gui/widgets/WindowActivation.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// What the name box shows until a name is typed or chosen; no entry is loaded by it.
QString placeholder()
{
    return QCoreApplication::translate("EditorWindow", "名称");
}

// Stored as it is: the value of a box left at its default.
const QString None = QStringLiteral("无");

} // namespace

EditorWindow::EditorWindow(EntryStore &store, Dialogs &dialogs, std::function<QStringList()> groupItems,
                           QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_store(store), m_dialogs(dialogs), m_groupItems(std::move(groupItems))
{
    setObjectName(QStringLiteral("编辑管理列表"));
    setWindowTitle(tr("编辑管理列表"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::px(5040, this), Twips::px(2535, this));

    QLabel *nameTitle = addLabel(u"名称标题", tr("名称"), 240, 120, 420, 210);
    auto *name = new TypedComboBox(this);
    m_name = addCombo(name, u"名称", 840, 75, 1575, nameTitle);
    m_name->setEditText(placeholder());
    // Only a choice from the list loads an entry: a typed name, even one that exists, loads nothing over what the
    // other boxes hold.
    connect(name, &TypedComboBox::chosen, this, [this](int index) {
        // The chosen item is the text to load, even when the edit line shows another yet.
        m_name->setEditText(m_name->itemText(index));
        load();
    });

    m_addressTitle = addLabel(u"地址标题", tr("IP地址"), 2520, 120, 630, 210);
    m_addressTitle->setToolTip(tr("双击开启长文本框"));
    m_address = addLine(u"IP地址", QString(), 3240, 80, 1695, m_addressTitle);

    QLabel *userTitle = addLabel(u"用户名标题", tr("用户名"), 120, 445, 630, 210);
    m_user = addCombo(new TypedComboBox(this), u"用户名", 840, 420, 1575, userTitle);
    m_user->addItems({QStringLiteral("admin"), QStringLiteral("root"), QStringLiteral("administrator")});
    m_user->setEditText(QString());

    m_passwordTitle = addLabel(u"密码标题", tr("密码"), 2640, 480, 420, 210);
    m_passwordTitle->setToolTip(tr("内容为空时双击可生成随机密码哦！"));
    m_password = addLine(u"密码", QString(), 3240, 420, 1695, m_passwordTitle);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    m_qq = addLine(u"QQ", None, 840, 760, 1575, addLabel(u"QQ标题", QStringLiteral("QQ"), 480, 795, 210, 210));
    m_phone = addLine(u"手机", None, 3240, 760, 1695, addLabel(u"手机标题", tr("手机"), 2640, 795, 420, 210));
    m_remark = addLine(u"备注", None, 840, 1120, 1575, addLabel(u"备注标题", tr("备注"), 315, 1160, 420, 210));

    QLabel *typeTitle = addLabel(u"类型标题", tr("类型"), 2640, 1160, 420, 210);
    m_type = addCombo(new QComboBox(this), u"类型", 3240, 1120, 1695, typeTitle);
    m_type->addItems(Entries::Types);
    m_type->setCurrentIndex(-1);

    QLabel *groupTitle = addLabel(u"用户组标题", tr("用户组"), 120, 1520, 630, 210);
    m_group = addCombo(new TypedComboBox(this), u"用户组", 840, 1520, 1575, groupTitle);
    m_group->setEditText(None);

    // Beside the group, where the window had room: a choice among the ssh entries, the first item none.
    QLabel *viaTitle = addLabel(u"跳板标题", tr("跳板"), 2640, 1560, 420, 210);
    m_via = addCombo(new QComboBox(this), u"跳板", 3240, 1520, 1695, viaTitle);
    m_via->setToolTip(tr("经哪个 ssh 条目连接到这台主机；空白为直接连接"));

    m_save = new QPushButton(tr("添加/修改"), this);
    m_save->setObjectName(QStringLiteral("修改"));
    Twips::place(m_save, 840, 1920, 1215, 495);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &EditorWindow::save);
    m_delete = new QPushButton(tr("删除"), this);
    m_delete->setObjectName(QStringLiteral("删除"));
    Twips::place(m_delete, 3120, 1920, 1215, 495);
    m_delete->setAutoDefault(false);
    connect(m_delete, &QPushButton::clicked, this, &EditorWindow::remove);

    for (QObject *o : {static_cast<QObject *>(m_addressTitle), static_cast<QObject *>(m_passwordTitle),
                       static_cast<QObject *>(m_address), static_cast<QObject *>(m_password)})
        o->installEventFilter(this);

    // Coming to the front from another of the program's windows; not the return from a message box, which would
    // reload the entry over what the user is typing.
    connect(new WindowActivation(this), &WindowActivation::activated, this, &EditorWindow::activate);
    TextFit::fitTexts(this);
    if (parent)
        move(parent->geometry().center() - rect().center());
    fillNames();
}

QLabel *EditorWindow::addLabel(const char16_t *name, const QString &text, int left, int top, int width, int height)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QString::fromUtf16(name));
    l->setFont(Twips::songTi(10.5));
    Twips::place(l, left, top, width, height);
    // Where the stand-in font is wider than the one the sizes were made for, the text is not cut off.
    if (l->sizeHint().width() > l->width())
        l->resize(l->sizeHint().width(), l->height());
    return l;
}

QLineEdit *EditorWindow::addLine(const char16_t *name, const QString &text, int left, int top, int width, QLabel *label)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(QString::fromUtf16(name));
    e->setAlignment(Qt::AlignCenter);
    Twips::place(e, left, top, width, 300);
    label->setBuddy(e);
    return e;
}

QComboBox *EditorWindow::addCombo(QComboBox *combo, const char16_t *name, int left, int top, int width, QLabel *label)
{
    combo->setObjectName(QString::fromUtf16(name));
    Twips::place(combo, left, top, width, 300);
    label->setBuddy(combo);
    return combo;
}

void EditorWindow::setName(const QString &name)
{
    m_name->setEditText(name);
}

Entries::Fields EditorWindow::fields() const
{
    return {m_name->currentText(),  m_address->text(),
            m_user->currentText(),  m_password->text(),
            m_qq->text(),           m_phone->text(),
            m_remark->text(),       m_type->currentIndex() >= 0 ? m_type->currentText() : QString(),
            m_group->currentText(), m_via->currentText()};
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    if (m_editorChanged)
        emit entriesChanged();
    m_editorChanged = false;
    event->accept();
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == m_addressTitle) {
            askLongAddress();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == m_passwordTitle) {
            generatePassword();
            return true;
        }
        if (watched == m_address || watched == m_password) {
            static_cast<QLineEdit *>(watched)->selectAll();
            return true;
        }
        break;
    case QEvent::FocusIn:
        if (watched == m_password)
            m_password->setEchoMode(QLineEdit::Normal);
        break;
    case QEvent::FocusOut:
        if (watched == m_password)
            m_password->setEchoMode(QLineEdit::Password);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorWindow::activate()
{
    const QString name = m_name->currentText();
    if (!name.isEmpty() && name != placeholder()) {
        load();
        return;
    }
    refillGroups();
    m_group->setEditText(None);
    m_type->setCurrentIndex(m_type->findText(QStringLiteral("winbox")));
}

void EditorWindow::fillNames()
{
    const QString text = m_name->currentText();
    const QString via = m_via->currentText();
    m_name->clear();
    m_via->clear();
    m_via->addItem(QString());
    runShowingError(m_dialogs, [&] {
        m_name->addItems(m_store.names());
        m_via->addItems(m_store.jumpHostNames());
    });
    m_name->setEditText(text);
    selectVia(via);
}

void EditorWindow::selectVia(const QString &via)
{
    int index = m_via->findText(via, Qt::MatchExactly);
    // One no longer among the ssh entries (made another type, or deleted by an older version) is shown as it is
    // stored: saving refuses it rather than dropping it unseen.
    if (index < 0) {
        m_via->addItem(via);
        index = m_via->count() - 1;
    }
    m_via->setCurrentIndex(index);
}

void EditorWindow::refillGroups()
{
    const QString text = m_group->currentText();
    m_group->clear();
    m_group->addItems(m_groupItems ? m_groupItems().mid(1) : QStringList());
    m_group->setEditText(text);
}

void EditorWindow::load()
{
    m_ownName = m_name->currentText();
    const std::optional<QString> key = m_store.key(m_ownName);
    m_ownKey = key; // found or not, this is what the window now names
    if (!key)
        return;
    std::optional<Entries::Fields> f;
    if (!runShowingError(m_dialogs, [&] { f = m_store.load(*key); }) || !f)
        return;
    m_address->setText(f->ip);
    m_user->setEditText(f->user);
    m_password->setText(f->password);
    m_qq->setText(f->qq);
    m_phone->setText(f->phone);
    m_remark->setText(f->remark);
    // A type outside the four shows as none chosen: it must be chosen before the entry can be saved.
    m_type->setCurrentIndex(m_type->findText(f->type, Qt::MatchExactly));
    refillGroups();
    m_group->setEditText(f->group);
    selectVia(f->via);
}

void EditorWindow::save()
{
    const Entries::Fields f = fields();
    switch (const Entries::Check check = Entries::check(f)) {
    case Entries::Check::Incomplete:
        m_dialogs.message(Entries::incompleteText());
        m_editorChanged = true;
        return;
    case Entries::Check::Ok:
        break;
    default:
        m_dialogs.message(Entries::refusalText(check, f));
        return;
    }
    m_editorChanged = true;
    runShowingError(m_dialogs, [&] {
        const std::optional<QString> key = m_store.key(f.name);
        m_ownName = f.name;
        m_ownKey = key; // the entry just saved, or just asked about
        if (!key)
            throw VaultError(tr("当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。"));
        // Before the question whether to write over it: the answer would not help.
        if (const QString refusal = m_store.jumpRefusal({f}); !refusal.isEmpty()) {
            m_dialogs.message(refusal);
            return;
        }
        if (!m_store.exists(*key)) {
            m_store.add(f);
            clearAfterSave();
        } else if (m_dialogs.question(tr("确定要修改用户%1?修改后数据将无法恢复!").arg(f.name))) {
            m_store.overwrite(f);
            clearAfterSave();
            m_group->setEditText(None);
        }
    });
    fillNames();
}

void EditorWindow::clearAfterSave()
{
    m_name->setEditText(QString());
    m_address->clear();
    m_user->setEditText(QString());
    m_password->clear();
    m_qq->setText(None);
    m_phone->setText(None);
    m_remark->setText(None);
    m_via->setCurrentIndex(0);
    refillGroups();
}

void EditorWindow::remove()
{
    // What this window's last load or save named, found or not: never an entry another window acted on last,
    // unseen here, nor one this window showed before, nor one whose name has since been typed over.
    if (!m_ownKey || m_name->currentText() != m_ownName)
        return;
    if (!runShowingError(m_dialogs, [&] { m_store.remove(*m_ownKey); }))
        return;
    fillNames();
    m_editorChanged = true;
}

void EditorWindow::askLongAddress()
{
    const QString answer = m_dialogs.input(tr("输入IP地址内容"), tr("输入框"), m_address->text());
    if (answer.size() > 6)
        m_address->setText(answer);
}

void EditorWindow::generatePassword()
{
    if (!m_password->text().isEmpty())
        return;
    const std::optional<QString> password = PasswordGenerator::ask(m_dialogs);
    if (!password)
        return;
    m_password->setText(*password);
    m_password->setEchoMode(QLineEdit::Normal);
    PasswordGenerator::placeOnClipboard(m_dialogs, [&] {
        QApplication::clipboard()->clear();
        return SecretClipboard::put(m_password->text());
    });
}

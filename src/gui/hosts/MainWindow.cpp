/*
 * Shows the vault's hosts in a table and ties the program's other windows and actions to it:
 * editor, toolbox, trust, YubiKey, locking and exit. Actions that change what is listed set
 * m_reloadRequested, and refreshTick, run by a 500 ms timer, does the loading: it empties the
 * model, asks HostList for rows that pass the group, text and recycle bin filters, and finds the
 * selected entry again. A double-click goes to the Dispatcher, whose requests open the address or
 * RDP windows. lock() hides and empties what is shown and sets m_locked, which stops reloads until
 * unlocked() runs after the sign-in. m_exiting marks a program on its way out, so that a later
 * close or tick asks for no second exit.
 */
#include "gui/hosts/MainWindow.h"

#include "BuildSettings.h"
#include "core/connect/Dispatcher.h"
#include "core/security/KnockPassword.h"
#include "core/security/MasterPassword.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "core/signin/TrustedMachine.h"
#include "core/signin/YubiKeyProgramming.h"
#include "core/signin/YubiKeyWatchdog.h"
#include "gui/connect/AddressChoiceWindow.h"
#include "gui/connect/RdpOptionsWindow.h"
#include "gui/hosts/EditorWindow.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/RowActions.h"
#include "gui/hosts/StarWindow.h"
#include "gui/hosts/TrayIcon.h"
#include "gui/tools/ToolboxWindow.h"
#include "gui/widgets/AnyModifierShortcut.h"
#include "gui/widgets/ProgramIcon.h"
#include "gui/widgets/SecretClipboard.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"
#include "platform/TrustStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace {

// Green marks a button whose function is switched on, and on the trust button a machine that is
// not trusted; the red is used for a trusted machine only.
const QColor ActiveGreen(0, 192, 0);
const QColor TrustedRed(255, 128, 128);

// A graphical button shows its back colour; an invalid colour gives back the system's button face.
void setBackColour(QPushButton *button, const QColor &colour)
{
    // Starting from the button's own palette leaves its other colour roles as they are.
    QPalette p = button->palette();
    p.setColor(QPalette::Button, colour.isValid() ? colour : QApplication::palette().color(QPalette::Button));
    button->setPalette(p);
}

// Initial widths in twips, in the column order of HostListModel; a column added there needs a
// width here.
constexpr int ColumnWidths[HostListModel::ColumnCount] = {1600, 2400, 1320, 1300, 2050, 900, 1250};

} // namespace

// Builds the widgets and connects them, but loads no host: the first timer tick does that. The
// session, dialogs, trust store and dispatcher are not owned and must outlive the window. The
// dispatcher may be null; a double-click then just selects the row.
MainWindow::MainWindow(Session &session, Dialogs &dialogs, TrustStore &trust, Dispatcher *dispatcher, QWidget *parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_trustStore(trust),
      m_trust(std::make_unique<TrustedMachine>(session, trust)), m_dispatcher(dispatcher)
{
    setObjectName(QStringLiteral("Kestrova主界面"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(programIcon());
    // A twip is 1/1440 inch, so at 96 pixels per inch 15 twips make a pixel and the window
    // measures 745 by 453.
    setFixedSize(Twips::px(11175, this), Twips::px(6795, this));

    m_title = new QLabel(QStringLiteral("Kestrova"), this);
    m_title->setObjectName(QStringLiteral("大标题"));
    m_title->setFont(Twips::songTi(18));
    Twips::place(m_title, 3840, 240, 2520, 360);
    // The version goes straight after the name.
    m_title->setText(m_title->text() + QString::fromUtf16(BuildSettings::Version));

    m_keyStatus = new QLabel(tr("密匙状态"), this);
    m_keyStatus->setObjectName(QStringLiteral("密匙状态"));
    Twips::place(m_keyStatus, 40, 40, 1800, 240);
    // A stand-by colour: handOver() replaces both text and colour with those of the sign-in's
    // security level.
    m_keyStatus->setStyleSheet(QStringLiteral("color: rgb(0,128,0)"));

    m_recycleButton = addButton(u"回收站", tr("回收站"), 0, 300, 735, 350);
    m_recycleButton->setToolTip(tr("显示包含回收站的内容"));
    m_toolboxButton = addButton(u"小助手", tr("小助手"), 1440, 240, 735, 375);
    m_yKeyButton = addButton(u"YKey", QStringLiteral("YKey"), 2280, 240, 735, 375);
    m_knockButton = addButton(u"暗门连接", tr("喵"), 3120, 270, 375, 315);
    m_trustButton = addButton(u"信任", tr("信任"), 7200, 240, 615, 315);
    m_filterButton = addButton(u"过滤", tr("过滤器"), 7920, 240, 735, 315);
    m_passwordButton = addButton(u"修改密码", tr("修改密码"), 8760, 120, 1095, 495);
    m_editButton = addButton(u"编辑列表", tr("编辑列表"), 9960, 120, 1095, 495);
    m_lockButton = addButton(u"锁定", tr("锁定"), 6480, 240, 615, 315);
    m_lockButton->setToolTip(tr("锁定程序 (Ctrl+L)：清除内存中的密匙，需重新输入密码才能使用"));

    m_model = new HostListModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setAccessibleName(tr("主机列表"));
    m_list->setModel(m_model);
    m_list->setGeometry(0, Twips::px(720, this), Twips::px(11160, this), Twips::px(5775, this));
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < HostListModel::ColumnCount; ++c)
        m_list->setColumnWidth(c, Twips::px(ColumnWidths[c], this));
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::headerClicked);
    connect(m_list, &QTableView::clicked, this, &MainWindow::rowClicked);
    connect(m_list, &QTableView::doubleClicked, this, &MainWindow::rowDoubleClicked);
    // The list's double-click belongs to the whole list: below the rows it acts on the selected row.
    m_list->viewport()->installEventFilter(this);
    m_rowActions = new RowActions(m_list, m_model, m_session.store(), m_dialogs, this);
    connect(m_rowActions, &RowActions::editRequested, this, &MainWindow::editRow);
    connect(m_rowActions, &RowActions::entriesChanged, this, &MainWindow::requestReload);

    m_counts = new QLabel(tr("总共条数"), this);
    m_counts->setObjectName(QStringLiteral("计数标题"));
    m_counts->setFont(Twips::songTi(10.5));
    Twips::place(m_counts, 20, 6520, 7000, 270);

    m_groupTitle = new QLabel(tr("用户组:"), this);
    m_groupTitle->setObjectName(QStringLiteral("用户组标题"));
    m_groupTitle->setFont(Twips::songTi(10.5));
    Twips::place(m_groupTitle, 7080, 6525, 720, 270);

    m_groups = new QComboBox(this);
    m_groups->setObjectName(QStringLiteral("用户组"));
    m_groups->setEditable(false);
    m_groups->setGeometry(Twips::px(7800, this), Twips::px(6480, this), Twips::px(1750, this), Twips::px(300, this));
    m_groupTitle->setBuddy(m_groups);
    // activated fires on the user's choice alone, not when code changes the current item, so
    // refilling the box asks for no reload.
    connect(m_groups, &QComboBox::activated, this, &MainWindow::chooseGroup);

    m_copyright = new QLabel(QStringLiteral("© Kestrova"), this);
    m_copyright->setObjectName(QStringLiteral("版权说明"));
    m_copyright->setFont(Twips::songTi(10.5));
    m_copyright->setStyleSheet(QStringLiteral("color: rgb(0,0,255)"));
    Twips::place(m_copyright, 9600, 6525, 1560, 270);
    m_copyright->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the press is caught in eventFilter().
    m_copyright->installEventFilter(this);

    m_refresh = new QTimer(this);
    m_refresh->setObjectName(QStringLiteral("刷新"));
    // Requests only set a flag, so several within one interval, such as a new group and the
    // recycle bin switched on, end in a single reload.
    m_refresh->setInterval(500);
    connect(m_refresh, &QTimer::timeout, this, &MainWindow::refreshTick);
    m_checkyk = new QTimer(this);
    m_checkyk->setObjectName(QStringLiteral("checkyk"));
    // Not started here: setYubiKey() and unlocked() start it, and only for a session in
    // YubiKeyMode.
    m_checkyk->setInterval(3000);
    connect(m_checkyk, &QTimer::timeout, this, &MainWindow::checkYubiKey);
    connect(m_yKeyButton, &QPushButton::clicked, this, &MainWindow::programYubiKey);

    connect(m_trustButton, &QPushButton::clicked, this, &MainWindow::toggleTrust);
    connect(m_filterButton, &QPushButton::clicked, this, &MainWindow::askSearch);
    connect(m_recycleButton, &QPushButton::clicked, this, &MainWindow::toggleRecycled);
    connect(m_knockButton, &QPushButton::clicked, this, &MainWindow::knockButtonClicked);
    connect(m_passwordButton, &QPushButton::clicked, this, &MainWindow::changeMasterPassword);
    // Without a name the editor opens with no entry to load.
    connect(m_editButton, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(m_toolboxButton, &QPushButton::clicked, this,
            [this] { ToolboxWindow::open(m_session.store(), m_dialogs, this); });

    connect(anyModifierShortcut(Qt::Key_F1, this), &QShortcut::activated, this, &MainWindow::pressF1);
    connect(m_lockButton, &QPushButton::clicked, this, &MainWindow::lock);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this, &MainWindow::lock);
    // F5 calls the tick itself rather than waiting up to half a second for the timer.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
        m_reloadRequested = true;
        refreshTick();
    });

    // Start-up of the window.
    m_tray = new TrayIcon(this, [this] { return isTrusted(); });
    connect(m_tray, &TrayIcon::exitRequested, this, &MainWindow::exitProgram);
    connect(m_tray, &TrayIcon::lockRequested, this, &MainWindow::lock);
    // While locked, restoring from the tray must lead to the sign-in and not to this window: the
    // callback emits unlockRequested and returns true. Unlocked, it returns false.
    m_tray->setRestoreElsewhere([this] {
        if (m_locked)
            emit unlockRequested();
        return m_locked;
    });
    setTrustState(m_trust->isTrusted());
    // The callback holds this, while the store belongs to someone else; the destructor takes it
    // out again.
    m_trustStore.setWriteReport(
        [this](TrustStore::Place place, const QString &filePath) { trustStored(place, filePath); });
    // Subtracting the window's own centre turns the screen's centre into a top left corner. On an
    // area 1920 wide starting at 0, a window 745 wide gets 959 - 372 = 587 as its left edge.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The first tick, at most 500 ms from now, loads the list; until then the list is empty. The group filter
    // starts at every group so the user's hosts show at once.
    m_usergroups = HostList::AllGroups;
    m_reloadRequested = true;
    loadKnockPassword();
    m_refresh->start();
}

// Switches knocking on if the vault holds a knock password. When reading fails, the error is shown
// and both the session's password and the button stay as they were.
void MainWindow::loadKnockPassword()
{
    runShowingError(m_dialogs, [this] {
        m_session.KnockPassword = m_session.store().knockPassword();
        setBackColour(m_knockButton, m_session.KnockPassword.isEmpty() ? QColor() : ActiveGreen);
    });
}

// Takes the window out of use until unlocked(): timers stop, windows are hidden, list, group box
// and clipboard are cleared, then the session locks. A second call while locked does nothing, and
// neither does one during exit.
void MainWindow::lock()
{
    if (m_locked || m_exiting)
        return;
    // A dialog waiting for an answer would go on with the keys gone: the lock waits for it.
    if (QApplication::activeModalWidget()) {
        // One retry at a time, however often Ctrl+L is pressed. The flag falls before lock() is
        // called again, so a dialog still open starts the next wait of 500 ms. The timer is bound
        // to this window and lapses if the window is destroyed.
        if (!m_lockPending) {
            m_lockPending = true;
            QTimer::singleShot(500, this, [this] {
                m_lockPending = false;
                lock();
            });
        }
        return;
    }
    // Set before the rest, as refreshTick() goes by it: a tick arriving from here on must not fill
    // the list again.
    m_locked = true;
    m_refresh->stop();
    // The login window watches the key while locked: the watchdog would open it while it types its secret there.
    m_checkyk->stop();
    // Every window of ours that shows vault data, hidden with what it holds, in memory only, until the sign-in.
    m_hiddenAtLock.clear();
    // The search goes through the whole tree of children and finds the windows opened with this
    // one as parent. It does not return this window itself, which is hidden separately further
    // down. A window opened without this parent would stay on screen.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!w->isWindow() || !w->isVisible())
            continue;
        // A menu, a list's drop-down or a tool tip open at the lock is closed for good.
        if (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)
            m_hiddenAtLock << w;
        w->hide();
    }
    m_model->wipe();
    // m_filling tells chooseGroup() that code is changing the box. m_usergroups is not touched, so
    // the reload after the sign-in uses the group chosen before the lock.
    m_filling = true;
    m_groups->clear();
    m_filling = false;
    m_counts->setText(QString());
    SecretClipboard::clearCurrent();
    // Noted before the session locks. The stored password alone could not tell whether the user
    // had switched knocking off, and unlocked() would then switch it on again.
    m_knockOnAtLock = !m_session.KnockPassword.isEmpty();
    m_session.lock();
    setBackColour(m_knockButton, QColor());
    hide();
    // Comes last, so that whoever opens the sign-in finds the session locked and this window
    // hidden.
    emit locked();
}

// Undoes lock() after a successful sign-in; a call while not locked is ignored, which makes it
// harmless at the first sign-in.
void MainWindow::unlocked(SecurityLevel level)
{
    if (!m_locked)
        return;
    // Must come before refreshTick(), which returns at once while m_locked is set.
    m_locked = false;
    if (m_knockOnAtLock)
        loadKnockPassword();
    m_reloadRequested = true;
    handOver(level);
    // Called directly so that the list is loaded before the other windows reappear, not at the
    // first timer tick after them.
    refreshTick();
    m_refresh->start();
    if (m_ykWatchdog && m_session.YubiKeyMode)
        m_checkyk->start();
    // QPointer turns null when its window is destroyed, so one that went away during the lock is
    // passed over.
    for (const QPointer<QWidget> &w : std::as_const(m_hiddenAtLock)) {
        if (w)
            w->show();
    }
    m_hiddenAtLock.clear();
}

MainWindow::~MainWindow()
{
    m_trustStore.setWriteReport({});
    removeTray();
}

// Position and size are in twips. The name becomes the object name and stays untranslated, unlike
// the text.
QPushButton *MainWindow::addButton(const char16_t *name, const QString &text, int left, int top, int width, int height)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromUtf16(name));
    Twips::place(b, left, top, width, height);
    b->setAutoDefault(false);
    return b;
}

// Brings the window up after a sign-in with the label and colour of the level reached.
void MainWindow::handOver(SecurityLevel level)
{
    const LevelInfo info = levelInfo(level);
    m_keyStatus->setText(info.label);
    TextFit::fitTexts(this);
    m_keyStatus->setStyleSheet(
        QStringLiteral("color: rgb(%1,%2,%3)").arg(info.colour.r).arg(info.colour.g).arg(info.colour.b));
    show();
    // Takes away only the minimised bit, so a window locked while minimised comes back visible and
    // its other states are kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

bool MainWindow::isTrusted() const
{
    return m_trust->isTrusted();
}

// Replaces the helpers working with the key. With a null client both stay empty: the YKey button
// then does nothing, and checkYubiKey() returns before asking about a key.
void MainWindow::setYubiKey(YubiKeyClient *client)
{
    m_ykProgramming.reset();
    m_ykWatchdog.reset();
    if (!client)
        return;
    m_ykProgramming = std::make_unique<YubiKeyProgramming>(m_session, m_dialogs, *client);
    m_ykWatchdog = std::make_unique<YubiKeyWatchdog>(m_session, *client);
    if (m_session.YubiKeyMode)
        m_checkyk->start();
}

void MainWindow::showYubiKeySignIn()
{
    m_yubiKeySignIn = true;
    setBackColour(m_yKeyButton, ActiveGreen);
    m_yKeyButton->setToolTip(tr("当前使用YubiKey登录，如需更换YubiKey请拔出后再生成密匙。"));
}

void MainWindow::programYubiKey()
{
    if (m_ykProgramming)
        m_ykProgramming->run(m_yubiKeySignIn);
}

// Ends the program once the watchdog reports the key gone. The list is emptied and the tray icon
// removed before the message waits for an answer.
void MainWindow::checkYubiKey()
{
    if (!m_ykWatchdog || m_exiting || !m_ykWatchdog->keyGone())
        return;
    // Stopped first: the message box would let the next tick in behind it.
    m_checkyk->stop();
    m_model->clear();
    removeTray();
    // The text is defined by YubiKeyWatchdog, so its translation is looked up under that context;
    // tr() would search under MainWindow.
    m_dialogs.message(QCoreApplication::translate("YubiKeyWatchdog", YubiKeyWatchdog::Pulled));
    exitProgram();
}

// The text names what a click would do, the colour shows the present state: a trusted machine gets
// 注销 on red.
void MainWindow::setTrustState(bool trusted)
{
    if (trusted) {
        m_trustButton->setText(tr("注销"));
        setBackColour(m_trustButton, TrustedRed);
        m_trustButton->setToolTip(tr("显示红色则表示已信任本机，处于谨慎状态！"));
    } else {
        m_trustButton->setText(tr("信任"));
        setBackColour(m_trustButton, ActiveGreen);
        m_trustButton->setToolTip(tr("显示绿色则表示未信任本机，安全性良好！"));
    }
    TextFit::fitTexts(this);
}

// trust() returns an empty text on success, else the message to show. The button is then set from
// what m_trust reports, not from what was attempted, so a failed attempt leaves it showing the
// real state.
void MainWindow::toggleTrust()
{
    if (m_trust->isTrusted()) {
        m_trust->forget();
    } else if (const QString message = m_trust->trust(); !message.isEmpty()) {
        m_dialogs.message(message);
    }
    setTrustState(m_trust->isTrusted());
}

// Called by the trust store with the place where a write ended up. The keyring is the ordinary
// case and needs no message; the other places tell the user, the file only the first time.
void MainWindow::trustStored(TrustStore::Place place, const QString &filePath)
{
    switch (place) {
    case TrustStore::Place::Keyring:
        break;
    case TrustStore::Place::File:
        // Said once a run: the user who trusts again knows where the token goes.
        if (!m_saidTokenInFile) {
            m_saidTokenInFile = true;
            m_dialogs.message(SettingsTrustStore::inFileMessage(filePath));
        }
        break;
    case TrustStore::Place::Nowhere:
        m_dialogs.message(QCoreApplication::translate("TrustedMachine", TrustedMachine::WriteFailed));
        break;
    case TrustStore::Place::NotNow:
        // The button goes back to what is stored: a cancelled unlock changed nothing.
        m_trust->refresh();
        setTrustState(m_trust->isTrusted());
        m_dialogs.message(tr("系统密钥环没有解锁，信任状态没有改变。"));
        break;
    }
}

void MainWindow::askSearch()
{
    const QString answer = m_dialogs.input(tr("输入搜索内容"), tr("输入框"), QString());
    // An unchanged answer costs no reload. An empty one, where a filter was set, lifts it and
    // gives the button its normal colour back.
    if (answer == m_filterText)
        return;
    m_filterText = answer;
    m_reloadRequested = true;
    setBackColour(m_filterButton, answer.isEmpty() ? QColor() : ActiveGreen);
}

void MainWindow::toggleRecycled()
{
    // As with the trust button, the colour shows the state, while the tool tip says what the next
    // click brings.
    m_showRecycled = !m_showRecycled;
    setBackColour(m_recycleButton, m_showRecycled ? ActiveGreen : QColor());
    m_recycleButton->setToolTip(m_showRecycled ? tr("显示不包含回收站的内容") : tr("显示包含回收站的内容"));
    m_reloadRequested = true;
}

void MainWindow::chooseGroup(int index)
{
    if (m_filling || index < 0)
        return;
    // Reads the item's data, not its text: the entry for every group is shown translated, and the
    // filter would not know that text.
    m_usergroups = m_groups->itemData(index).toString();
    m_reloadRequested = true;
}

// Remembers the selection for restoreSelection(), since a reload resets the model and the view
// loses its own.
void MainWindow::rowClicked()
{
    if (m_model->rowCount() == 0)
        return;
    // Counted from 1, with 0 for no selection: an invalid current index has row -1 and gives 0.
    m_selectedIndex = m_list->currentIndex().row() + 1;
    // rowAt(0) is the topmost visible row, counted from 0. With row 10 at the top this stores 10 +
    // 1 + 26 = 37, again counted from 1.
    m_scrollToIndex = m_list->rowAt(0) + 1 + 26;
    if (m_list->currentIndex().isValid()) {
        const HostRow &row = m_model->row(m_list->currentIndex().row());
        m_selectedName = row.name;
        m_selectedIp = row.ip;
    }
}

void MainWindow::rowDoubleClicked()
{
    if (m_model->rowCount() == 0 || !m_list->currentIndex().isValid())
        return;
    // Also reached from eventFilter() for a double-click below the rows, where no clicked signal
    // has recorded the selection.
    rowClicked();
    if (!m_dispatcher)
        return;
    const HostRow &row = m_model->row(m_list->currentIndex().row());
    // Used in two ways: at once for a request that is already for RDP, and later when the user
    // picks RDP in an address window. The connection keeps its own copy, so it outlasts this call.
    const auto openRdpOptions = [this](const Dispatcher::RdpTarget &target) {
        (new RdpOptionsWindow(*m_dispatcher, target, this))->show();
    };
    for (const Dispatcher::Request &request : m_dispatcher->doubleClick(row.name, row.type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            openRdpOptions(request.rdp);
            continue;
        }
        // This window as parent is what lets lock() find and hide the address window.
        auto *choice = new AddressChoiceWindow(*m_dispatcher, request.type, request.addresses, request.user,
                                               request.password, this, request.jumps);
        connect(choice, &AddressChoiceWindow::rdpOptionsRequested, this, openRdpOptions);
        choice->show();
    }
}

// Sorting resets the model, so the view loses its selection. The remembered name and address stay
// right for the next reload, though the row number may not.
void MainWindow::headerClicked(int section)
{
    m_model->sortByHeader(section);
}

// The one place that reloads the list. It does so on request, or when vaultChangedElsewhere() sees
// a new version; with a request pending the version is not compared, as loadHostList() records it
// anyway.
void MainWindow::refreshTick()
{
    if (m_locked)
        return;
    // A write found the master password changed elsewhere since this run signed in, and its message has said so:
    // the keys of this run no longer open the vault, so nothing more is read or written with them.
    if (m_session.vault && m_session.vault->masterPasswordChanged()) {
        // With a dialog open the exit waits for a later tick. m_exiting lets the signal out once,
        // and its code 2 sets this exit apart from the ordinary one with 0.
        if (!m_exiting && !QApplication::activeModalWidget()) {
            m_exiting = true;
            m_refresh->stop();
            m_model->clear();
            removeTray();
            emit exitRequested(2);
        }
        return;
    }
    if (!m_reloadRequested && !vaultChangedElsewhere())
        return;
    m_model->clear();
    loadHostList();
    m_reloadRequested = false;
    // Needs the new rows in place, so it follows the load.
    restoreSelection();
}

bool MainWindow::vaultChangedElsewhere()
{
    // Our own writes leave the version as it is, so a reload never leads to another.
    try {
        const qint64 version = m_session.vault->dataVersion();
        if (version == m_dataVersion)
            return false;
        // Stored before reporting the change, so one change leads to one reload. A failed read
        // leaves the old value, and the change is still noticed later.
        m_dataVersion = version;
        return true;
    } catch (const VaultError &) {
        return false; // a file busy or gone for a moment: the next tick looks again
    }
}

// Fills the table, group box and count line from the vault. On an error the message is shown and
// the table stays as refreshTick() left it, empty.
void MainWindow::loadHostList()
{
    QElapsedTimer clock;
    clock.start();
    m_counts->setText(tr("数据加载中..请稍等..."));
    HostListResult result;
    try {
        // Read before the rows: a change written by another program during the load then carries a
        // newer version, and the next tick loads again. Read afterwards, it would pass as already
        // seen.
        m_dataVersion = m_session.vault->dataVersion();
        result = HostList::LoadHostList(m_session.store(), {m_usergroups, m_filterText, m_showRecycled});
    } catch (const VaultError &e) {
        m_counts->setText(QString());
        m_dialogs.message(e.text());
        return;
    }
    m_filling = true;
    m_groups->clear();
    // Each item keeps its group as the filter knows it: the first one's text is shown in the reader's language.
    for (const QString &group : std::as_const(result.groups))
        m_groups->addItem(group == HostList::AllGroups ? tr("查看全部组") : group, group);
    // With no group set, or one that is gone from the vault, the index is -1 and the box shows no
    // choice.
    m_groups->setCurrentIndex(
        m_usergroups.isEmpty() ? -1 : m_groups->findData(m_usergroups, Qt::UserRole, Qt::MatchExactly));
    m_filling = false;
    const int normal = result.normal;
    m_model->setRows(std::move(result.rows));
    // Whole seconds, rounded down: 900 ms counts as 0, 1900 ms as 1.
    m_counts->setText(HostList::countsText(result, clock.elapsed() / 1000));
    autoWidth(normal);
    // Said once for each new count, not at every reload.
    if (result.tampered != m_tamperedSeen && result.tampered > 0)
        m_dialogs.message(HostList::tamperedText(result.tampered), Dialogs::Icon::Warning);
    // Kept at 0 too, so a count that returns is announced again: 2, 2, 0, 2 gives a message at the
    // first and last load.
    m_tamperedSeen = result.tampered;
}

// Fits the name, address and remark columns to long texts, given at least one normal entry.
void MainWindow::autoWidth(int normal)
{
    if (normal <= 0)
        return;
    // The group column is left out of the sum. The initial widths come to 9570 twips, under the
    // limit of 11000, so columns are fitted only after they have been widened beyond it.
    int sum = 0;
    for (int c = 0; c < 6; ++c)
        sum += m_list->columnWidth(c);
    if (sum <= Twips::px(11000, this))
        return;
    // A long name, address or remark widens its own column, each at most once per load.
    const struct
    {
        int column;
        QString HostRow::*field;
    } watched[] = {{0, &HostRow::name}, {1, &HostRow::ip}, {4, &HostRow::remark}};
    for (const auto &w : watched) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            // Counts UTF-16 units: a text of 10 leaves the column alone, one of 11 fits it. The
            // fit concerns the whole column, so the first long text ends the search.
            if ((m_model->row(r).*w.field).size() > 10) {
                m_list->resizeColumnToContents(w.column);
                break;
            }
        }
    }
}

void MainWindow::restoreSelection()
{
    const int rows = m_model->rowCount();
    if (rows < 1 || m_selectedIndex <= 0)
        return;
    // The same entry, wherever the reload lists it: the one of that name and address, else the one of that name.
    // An entry no longer listed leaves nothing selected, so the next action cannot hit another host.
    int found = -1;
    for (int r = 0; r < rows && found < 0; ++r) {
        const HostRow &row = m_model->row(r);
        if (row.name == m_selectedName && row.ip == m_selectedIp)
            found = r;
    }
    // Reached with found still -1 when the address was edited: an entry remembered with its old
    // address is found by name. After a full match the loop ends at once.
    for (int r = 0; r < rows && found < 0; ++r) {
        if (m_model->row(r).name == m_selectedName)
            found = r;
    }
    if (found < 0) {
        // Back to 0, so later reloads do not look for the lost entry even if it is listed again.
        m_selectedIndex = 0;
        m_list->setCurrentIndex(QModelIndex());
        return;
    }
    m_selectedIndex = found + 1;
    m_list->selectRow(found);
    // Brings the view back to about where it was at the click. A stored 37 scrolls to index 36 in
    // a list of 100 rows; if only 30 remain it is out of range, and the last row is used, as it is
    // for lists of up to 26 rows.
    const int scrollTo = m_scrollToIndex;
    if (scrollTo >= 1 && scrollTo < rows && rows > 26)
        m_list->scrollTo(m_model->index(scrollTo - 1, 0));
    else
        m_list->scrollTo(m_model->index(rows - 1, 0));
}

void MainWindow::pressF1()
{
    if (m_session.KnockPassword.isEmpty()) {
        m_dialogs.message(tr("您还没有设置喵口令！"));
        return;
    }
    // Put through SecretClipboard, which lock() clears, and before the message, so the script is
    // ready to paste while the instructions are on screen.
    SecretClipboard::put(KnockPassword::routerScript(m_session.KnockPassword,
                                                     QString::fromUtf16(BuildSettings::RosKeepAddress1),
                                                     QString::fromUtf16(BuildSettings::RosKeepAddress2)));
    m_dialogs.message(tr("喵口令脚本已生成，请到ROS执行！如果您是用的不是公网IP直连，不建议使用本脚本。"
                         "别把自己关外面了！别把自己关外面了！！别把自己关外面了！"),
                      Dialogs::Icon::Information, tr("注意："));
}

// Sets up a knock password if the vault has none, else switches knocking on or off for this
// session. The login row is read at each click, so a password set up a moment ago counts.
void MainWindow::knockButtonClicked()
{
    std::optional<LoginRow> login;
    if (!runShowingError(m_dialogs, [&] { login = m_session.vault->readLogin(); }) || !login)
        return;
    if (login->miao.isEmpty()) {
        // Knocking starts with the next click or the next start.
        KnockPassword::setUp(m_session.store(), m_dialogs);
        return;
    }
    // Once set, the knock password is only switched on and off here.
    const bool on = m_session.KnockPassword.isEmpty();
    // Stays empty when switching off, and the empty session password is what off means; the stored
    // one is not touched. If reading fails when switching on, nothing changes.
    QString knock;
    if (on && !runShowingError(m_dialogs, [&] { knock = m_session.store().knockPassword(); }))
        return;
    m_session.KnockPassword = knock;
    setBackColour(m_knockButton, on ? ActiveGreen : QColor());
}

// Asks only in a session signed in with the initial password; a yes leads to the same change as
// the button.
void MainWindow::offerPasswordChange()
{
    if (m_session.UsesInitialPassword &&
        m_dialogs.question(QCoreApplication::translate("SignInFlow", InitialPasswordQuestion)))
        changeMasterPassword();
}

void MainWindow::changeMasterPassword()
{
    if (MasterPassword::run(m_session.store(), m_dialogs) != MasterPassword::Outcome::Changed)
        return;
    // Only a new sign-in derives the keys afresh: the program ends here whatever else is open.
    m_exiting = true;
    removeTray();
    m_dialogs.message(tr("请重新启动程序。"));
    // Emitted here because exitProgram() would return at once with m_exiting set. That same flag
    // keeps a close of the window from sending a second exit.
    emit exitRequested(0);
}

EditorWindow *MainWindow::editor() const
{
    return m_editor;
}

StarWindow *MainWindow::starWindow() const
{
    return m_rowActions->starWindow();
}

QMenu *MainWindow::rowMenu() const
{
    return m_rowActions->menu();
}

void MainWindow::editRow(const QString &name)
{
    // Records the row first, so that the reload after the editor's changes can select the entry
    // again.
    rowClicked();
    openEditor(name);
}

// Keeps to one editor: while it is open, a further request brings it forward, with another name to
// load if one is given.
void MainWindow::openEditor(const std::optional<QString> &name)
{
    if (!m_editor) {
        m_editor = new EditorWindow(
            m_session.store(), m_dialogs,
            [this] {
                // Runs when the editor asks, so it gets the groups of the latest load, and takes
                // the data so that they are the names the filter uses.
                QStringList items;
                for (int i = 0; i < m_groups->count(); ++i)
                    items << m_groups->itemData(i).toString();
                return items;
            },
            this);
        connect(m_editor, &EditorWindow::entriesChanged, this, &MainWindow::requestReload);
    }
    // Must precede activateWindow(), as the editor loads the name when it comes to the front.
    if (name)
        m_editor->setName(*name);
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_copyright && event->type() == QEvent::MouseButtonPress) {
        QDesktopServices::openUrl(QUrl(QString::fromUtf16(BuildSettings::MakerPage)));
        return true;
    }
    // The event comes from the viewport, so its position is already in the coordinates indexAt()
    // expects. Over a cell the event is passed on; acting here as well would open the connection
    // twice.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        !m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid()) {
        rowDoubleClicked(); // a cell's double-click comes through the view's own signal
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSystemTrayIcon *MainWindow::trayIcon() const
{
    return m_tray->icon();
}

// One way out can call this several times, for instance checkYubiKey(), then exitProgram(), then
// the destructor, so TrayIcon::remove() has to bear repeated calls.
void MainWindow::removeTray()
{
    m_tray->remove();
}

void MainWindow::showFromTray()
{
    m_tray->restore();
}

// The common way out for the tray menu, closing the window and a pulled key. It only asks through
// exitRequested; the first call counts, later ones return.
void MainWindow::exitProgram()
{
    if (m_exiting)
        return;
    m_exiting = true;
    removeTray();
    emit exitRequested(0);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Accepted even when an exit is already under way: the window closes and exitProgram() then
    // does nothing more.
    event->accept();
    exitProgram();
}

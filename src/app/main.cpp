#include "BuildSettings.h"
#include "core/connect/Dispatcher.h"
#include "core/connect/JumpForward.h"
#include "core/connect/Knocker.h"
#include "core/session/AppPaths.h"
#include "core/session/Language.h"
#include "core/session/LockSettings.h"
#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "gui/hosts/MainWindow.h"
#include "gui/signin/LoginWindow.h"
#include "gui/widgets/IdleWatch.h"
#include "gui/widgets/ProgramIcon.h"
#include "gui/widgets/QtDialogs.h"
#include "gui/widgets/SecretClipboard.h"
#include "platform/KeyringTrustStore.h"
#include "platform/MachineKeySource.h"
#include "platform/RuntimeFolderWarning.h"
#include "platform/ScreenLockWatcher.h"
#include "platform/SecretFifo.h"
#include "platform/SingleInstance.h"
#include "platform/ToolLauncher.h"
#include "platform/TrustStore.h"
#include "platform/YubiKeyClient.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// --help and --version answer on standard output and end the run before anything else: no display is needed,
// no window opens and no folder is made.
std::optional<int> answerWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        QString text;
        if (argument == "--app-dir") {
            ++i; // a folder may have any name
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // No application yet: the translation is looked up without one.
            text = Language::translate(
                Language::fromEnvironment(), "main",
                QT_TRANSLATE_NOOP(
                    "main",
                    "用法：kestrova [--app-dir 目录]\n"
                    "\n"
                    "Kestrova 的窗口程序：用主密码、本机信任或 YubiKey 打开加密的主机库，双击主机即用 WinBox、\n"
                    "PuTTY/OpenSSH 或远程桌面连接。\n"
                    "\n"
                    "  --app-dir 目录  用这个已有的目录作数据目录（data.mdb 所在的目录）；不给出时，程序所在的\n"
                    "                  目录里已有 data.mdb 就用那里，否则用 $XDG_DATA_HOME/kestrova/\n"
                    "                  （默认 ~/.local/share/kestrova/）\n"
                    "  --help          显示本说明后退出\n"
                    "  --version       显示版本后退出\n"
                    "Qt 的通用选项（如 -platform、-style）也可以用。\n"
                    "\n"
                    "窗口的按钮和菜单见 man kestrova；在终端里使用同一个主机库见 kestrova-cli --help。\n"));
        } else if (argument == "--version") {
            text = QStringLiteral("kestrova %1\n").arg(QString::fromUtf16(BuildSettings::FullVersion));
        } else {
            continue;
        }
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    silenceRuntimeFolderWarning();
    if (const std::optional<int> code = answerWithoutWindow(argc, argv))
        return *code;
    QApplication app(argc, argv);
    Language::installTranslator(Language::fromEnvironment());
    // The name is the class of every window on X11 (the desktop entry's StartupWMClass); the desktop file's name
    // ties the windows to the menu entry on Wayland.
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setDesktopFileName(QStringLiteral("io.kestrova.Kestrova"));
    QApplication::setWindowIcon(programIcon());
    // Graphical buttons show their back colour; the Fusion style draws the palette's button colour everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The login window is hidden, not closed, after a sign-in; the program ends only where it says so.
    QApplication::setQuitOnLastWindowClosed(false);

    QtDialogs qtDialogs;
    Dialogs &dialogs = qtDialogs;

    QString error;
    const auto appDir = AppPaths::appDir(QApplication::arguments(), QApplication::applicationDirPath(), &error);
    if (!appDir) {
        dialogs.message(error, Dialogs::Icon::Critical);
        return 1;
    }

    SingleInstance instance(*appDir);
    if (!instance.tryLock()) {
        // The running copy's window comes to the front as well: without a tray there is no icon to double-click.
        instance.askToComeForward();
        dialogs.message(QStringLiteral("程序正在运行,请双击右下角图标弹出程序窗口！"), Dialogs::Icon::Warning);
        return 0;
    }

    Session session;
    session.setAppDir(*appDir);
    SettingsTrustStore trustFile;
    KeyringTrustStore trust(trustFile);
    SystemMachineKey machineKey;
    SignInFlow flow(session, dialogs, trust, machineKey);
    // The real key (a build for tests or try-outs may have a simulated one instead).
    const std::unique_ptr<YubiKeyClient> yubiKey = createYubiKeyClient();
    flow.setYubiKey(yubiKey.get());
    ProcessToolLauncher launcher;
    UdpKnocker knocker;
    Dispatcher dispatcher(session, dialogs, launcher, knocker);
    dispatcher.setToolSearch(ToolFinder::Search::fromEnvironment());

    // Secrets this program copies leave the clipboard after a while, and at the end of the run.
    SecretClipboard secretClipboard(LockSettings::clipboardDelayFromEnvironment());
    std::unique_ptr<MainWindow> mainWindow;
    LoginWindow login(flow);
    // The vault locks itself after a time without input, and when the desktop locks its screen or goes to sleep.
    const LockSettings::Triggers lockWhen = LockSettings::triggersFromEnvironment();
    IdleWatch idleWatch(lockWhen.idle);
    const auto lockNow = [&mainWindow] {
        if (mainWindow)
            mainWindow->lock();
    };
    QObject::connect(&idleWatch, &IdleWatch::idle, lockNow);
#ifdef KESTROVA_DESKTOP_DBUS
    ScreenLockWatcher screenLock;
    if (lockWhen.screen)
        QObject::connect(&screenLock, &ScreenLockWatcher::screenLocked, lockNow);
    if (lockWhen.sleep)
        QObject::connect(&screenLock, &ScreenLockWatcher::aboutToSleep, lockNow);
#endif
    QObject::connect(&login, &LoginWindow::unlocked, [&] {
        idleWatch.restart();
        if (mainWindow)
            mainWindow->unlocked(*flow.level());
    });
    const auto handOver = [&] {
        idleWatch.restart();
        mainWindow = std::make_unique<MainWindow>(session, dialogs, trust, &dispatcher);
        QObject::connect(mainWindow.get(), &MainWindow::exitRequested, &app, &QApplication::exit);
        QObject::connect(mainWindow.get(), &MainWindow::locked, &login, &LoginWindow::showForUnlock);
        QObject::connect(mainWindow.get(), &MainWindow::unlockRequested, &login, [&login] {
            login.show();
            login.raise();
            login.activateWindow();
        });
        mainWindow->setYubiKey(yubiKey.get());
        mainWindow->handOver(*flow.level());
        if (flow.signedInWithYubiKey())
            mainWindow->showYubiKeySignIn();
        // Asked over the main window once it is up, not from within the login window's sign-in.
        QTimer::singleShot(0, mainWindow.get(), [window = mainWindow.get()] { window->offerPasswordChange(); });
    };
    QObject::connect(&login, &LoginWindow::signedIn, handOver);
    // Another start of the program brings this one's window to the front: the main window once signed in (from
    // the tray, or minimised), the login window before.
    instance.listen([&] {
        if (mainWindow) {
            mainWindow->showFromTray();
        } else if (login.isVisible()) {
            login.raise();
            login.activateWindow();
        }
    });
    QObject::connect(&login, &LoginWindow::exitRequested, &app, &QApplication::exit, Qt::QueuedConnection);

    // The start waits for the keyring's answer from the event loop: an unlock prompt must not freeze anything.
    trust.load(session.AppDir, [&] {
        switch (login.startUp()) {
        case SignInFlow::Outcome::Exit:
            QApplication::exit(flow.exitCode());
            break;
        case SignInFlow::Outcome::SignedIn:
            // The trusted machine: the login window is never seen.
            handOver();
            break;
        case SignInFlow::Outcome::Waiting:
            break; // the window is up, polling for a key
        }
    });
    const int code = QApplication::exec();
    // A password no tool came for does not outlive us, nor a forward through jump hosts.
    SecretFifo::withdrawAll();
    JumpForward::stopAll();
    // A 信任 or 注销 just before the end still reaches the keyring; no window is left to freeze.
    mainWindow.reset();
    trust.waitIdle(5000);
    return code;
}

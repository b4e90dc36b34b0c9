#include "app/AppPaths.h"
#include "app/Session.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QtDialogs qtDialogs;
    Dialogs &dialogs = qtDialogs;

    Session session;
    QString error;
    const auto appDir = AppPaths::appDir(QApplication::arguments(), QApplication::applicationDirPath(), &error);
    if (!appDir) {
        dialogs.message(error, Dialogs::Icon::Critical);
        return 1;
    }
    session.setAppDir(*appDir);
    try {
        session.openVault();
    } catch (const VaultError &e) {
        dialogs.message(e.text(), Dialogs::Icon::Critical);
        return 1;
    }

    // The sign-in comes before anything else is shown; until it exists the program stops at an empty window.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrova"));
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}

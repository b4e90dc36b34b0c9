#pragma once

#include <QIcon>

// The program's icon (the one installed for the desktop's menu), for its windows and the tray.
QIcon programIcon();

#pragma once

#include <QString>
#include <QStringList>

// Where the outside tools are looked for, as this system names things. The tools are known by their Windows
// file names ("putty.exe"); elsewhere they are installed without ".exe".
namespace ToolNames {

// The tool's name on this system: the Windows file name, without ".exe" off Windows.
QString nativeName(const QString &fileName);

// The file names the tool may have here, the Windows one first.
QStringList candidates(const QString &fileName);

// The user's home folder, where the RDP launcher keeps its files: USERPROFILE on Windows, HOME elsewhere.
// Empty when it is not set.
QString homeFolder();

} // namespace ToolNames

#pragma once

#include <QtGlobal>

namespace Platform {

// On Windows the program's folder always holds the vault; elsewhere only a copy that already has its vault there
// (portable use) keeps it beside the executable.
#ifdef Q_OS_WIN
inline constexpr bool AlwaysPortable = true;
#else
inline constexpr bool AlwaysPortable = false;
#endif

} // namespace Platform

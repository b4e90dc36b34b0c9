#pragma once

// Qt warns on standard error at every start where XDG_RUNTIME_DIR is not set (a session opened with su):
// "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to …". The program keeps its runtime files in a folder of its
// own (SecretFifo::runtimeFolder) and never goes by Qt's, so the warning tells the user nothing. This drops that one
// message; every other goes where it went before. Setting the variable instead would hand a made-up value to every
// tool the program starts. Call it first thing in main, before the application object.
void silenceRuntimeFolderWarning();

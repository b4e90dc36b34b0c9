#pragma once

#include <QString>

// File operations the vault needs beyond what Qt offers: owner-only creation and replacements that are
// atomic, so a crash never leaves half a file under the real name.
namespace FileUtil {

// Creates an empty file readable and writable by its owner only; false when it exists or cannot be made.
bool createOwnerOnly(const QString &path);

// Gives `from` the name `to` only if `to` does not exist; false (and nothing changed) otherwise.
bool renameNoReplace(const QString &from, const QString &to);

// Replaces `to` by `from` in one step.
bool renameReplace(const QString &from, const QString &to);

// Flushes a file, or a folder's entries, to the disk.
bool syncPath(const QString &path);

// Restricts an existing file to its owner.
bool restrictToOwner(const QString &path);

// Makes a folder and every missing parent, each one the new ones reachable by their owner only; folders that
// exist are left as they are. True when the folder is there at the end.
bool makeOwnerOnlyFolders(const QString &path);

// Whether a program may be run from this place: the file (and what a link leads to) and every folder it sits in
// directly belong to us or to root, and nobody else may write them, so nobody else can have put it there or
// changed it. Always true on Windows, where the program folder is the user's own choice.
bool ownedProgram(const QString &path);

} // namespace FileUtil

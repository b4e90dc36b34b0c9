/*
 * Turns a thrown VaultError into a message box and a false return value.
 */
#include "core/session/Dialogs.h"

#include "core/vault/Sqlite.h"

bool runShowingError(Dialogs &dialogs, const std::function<void()> &work)
{
    try {
        work();
    } catch (const VaultError &e) {
        dialogs.message(e.text());
        return false;
    }
    return true;
}

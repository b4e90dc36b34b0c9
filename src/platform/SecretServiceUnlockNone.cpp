#include "platform/SecretServiceUnlock.h"

// Where no Secret Service can exist (Windows' Credential Manager has no lock of its own), there is nothing to undo.
namespace SecretServiceUnlock {

void unlockEntries(const QMap<QString, QString> &, std::function<void(Result result, bool found)> done)
{
    done(Result::NoService, false);
}

void unlockDefaultCollection(std::function<void(Result result)> done)
{
    done(Result::NoService);
}

} // namespace SecretServiceUnlock

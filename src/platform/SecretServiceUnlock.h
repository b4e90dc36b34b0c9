#pragma once

#include <QMap>
#include <QString>

#include <functional>

// The Secret Service's lock, looked at before QtKeychain touches an entry. QtKeychain cannot tell a locked keyring
// from an empty one: a lookup in a locked collection whose unlock prompt is cancelled reports "no entry", after
// prompting for each of the forms it looks for, and a cancelled write reads as "no keyring". Here the lock is
// looked at first and undone with one prompt at most; a cancel is told apart. Every answer comes from the event
// loop.
namespace SecretServiceUnlock {

enum class Result {
    NoService,   // no Secret Service on the session bus (another backend, or none): nothing was done
    Unlocked,    // nothing locked stands in the way any more
    StillLocked, // the user cancelled the prompt (or none could be shown): not now
};

// The entries with these attributes. `found`: whether there is one, locked or not.
void unlockEntries(const QMap<QString, QString> &attributes, std::function<void(Result result, bool found)> done);

// The default collection, where a new entry goes.
void unlockDefaultCollection(std::function<void(Result result)> done);

} // namespace SecretServiceUnlock

/*
 * Asks the keyring service over asynchronous D-Bus calls whether something is locked and, if so,
 * has it unlocked before the caller goes on. Both entry points register the container types, check
 * the session bus and start a chain in which a reply handler either makes the next call or ends
 * with done. One chain starts from a search for entries, the other from the default collection and
 * its Locked property; both end in unlock, which shows a prompt when the service asks for one. The
 * pending request lives in the handlers' captures.
 */
#include "platform/SecretServiceUnlock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

#include <memory>

namespace SecretServiceUnlock {

namespace {

const QString Service = QStringLiteral("org.freedesktop.secrets");
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString PromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
// A D-Bus object path cannot be empty, so the service answers "/" where there is no prompt or no
// collection.
const QString NoObject = QStringLiteral("/");

using Paths = QList<QDBusObjectPath>;

// Runs `handle` with the reply once it is there.
void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
          std::function<void(const QDBusMessage &reply)> handle)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    // The watcher has no parent and frees itself once finished. An error or a timeout finishes it
    // too, so handle also runs then and has to check the reply's type.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, handle = std::move(handle)] {
        // We are inside the watcher's own signal here, so it may only be deleted later; its reply
        // is still readable below.
        watcher->deleteLater();
        handle(watcher->reply());
    });
}

// Waits for a prompt's Completed signal; the service says there whether the user dismissed it.
class PromptWaiter : public QObject
{
    Q_OBJECT

public:
    explicit PromptWaiter(std::function<void(bool dismissed)> done) : m_done(std::move(done)) {}

    // Both the Completed signal and a failed Prompt call end here. The first one wins: m_done is
    // emptied before it is called, so a second call returns at once and done runs one time only.
    // The waiter then deletes itself, which is why it must be created with new.
    void finish(bool dismissed)
    {
        if (!m_done)
            return;
        const auto done = std::exchange(m_done, {});
        deleteLater();
        done(dismissed);
    }

public slots:
    void completed(bool dismissed, const QDBusVariant &) { finish(dismissed); }

private:
    std::function<void(bool dismissed)> m_done;
};

// Shows the prompt (no parent window: the desktop places it) and waits for the user.
void prompt(const QString &path, std::function<void(bool dismissed)> done)
{
    auto *waiter = new PromptWaiter(std::move(done));
    // Subscribes before asking for the prompt, so that a quick Completed cannot be missed. If the
    // subscription fails, no answer could ever arrive, and that counts as dismissed.
    if (!QDBusConnection::sessionBus().connect(Service, path, PromptInterface, QStringLiteral("Completed"), waiter,
                                               SLOT(completed(bool, QDBusVariant)))) {
        waiter->finish(true);
        return;
    }
    // A good reply only says that the prompt is being shown; the user's answer comes through
    // Completed. Only an error ends the wait here.
    call(path, PromptInterface, QStringLiteral("Prompt"), {QString()}, [waiter](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            waiter->finish(true);
    });
}

// Unlock(objects): at once, or after the one prompt it asks for.
void unlock(const Paths &objects, std::function<void(Result)> done)
{
    call(ServicePath, ServiceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(objects)},
         [done = std::move(done)](const QDBusMessage &reply) {
             // The reply holds the objects unlocked at once and the path of a prompt. The prompt
             // path alone decides: "/" means that no question is needed, another path must be
             // prompted first.
             if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() != 2) {
                 done(Result::StillLocked);
                 return;
             }
             const QString promptPath = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
             if (promptPath.isEmpty() || promptPath == NoObject) {
                 done(Result::Unlocked);
                 return;
             }
             prompt(promptPath, [done](bool dismissed) { done(dismissed ? Result::StillLocked : Result::Unlocked); });
         });
}

Paths pathsOf(const QVariant &argument)
{
    // A list of object paths can arrive as a QDBusArgument not yet unpacked, which qdbus_cast
    // reads and a plain variant cast would not.
    return qdbus_cast<Paths>(argument);
}

// Has to run before the first call: QtDBus cannot marshal the attribute map until its type is
// registered. The static initializer does it once per process, however often this is called.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<Paths>();
        return true;
    }();
    (void)registered;
}

} // namespace

void unlockEntries(const QMap<QString, QString> &attributes, std::function<void(Result result, bool found)> done)
{
    registerTypes();
    if (!QDBusConnection::sessionBus().isConnected()) {
        done(Result::NoService, false);
        return;
    }
    call(ServicePath, ServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)},
         [done = std::move(done)](const QDBusMessage &reply) {
             if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() != 2) {
                 done(Result::NoService, false);
                 return;
             }
             // SearchItems answers with two lists, unlocked entries first, then locked ones. Both
             // empty gives Unlocked with found false; one unlocked and none locked gives Unlocked
             // with found true; two locked ones go into a single Unlock call, with found true
             // whatever the user answers.
             const Paths unlocked = pathsOf(reply.arguments().at(0));
             const Paths locked = pathsOf(reply.arguments().at(1));
             const bool found = !unlocked.isEmpty() || !locked.isEmpty();
             if (locked.isEmpty()) {
                 done(Result::Unlocked, found);
                 return;
             }
             unlock(locked, [done, found](Result r) { done(r, found); });
         });
}

void unlockDefaultCollection(std::function<void(Result result)> done)
{
    registerTypes();
    if (!QDBusConnection::sessionBus().isConnected()) {
        done(Result::NoService);
        return;
    }
    call(ServicePath, ServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")},
         [done = std::move(done)](const QDBusMessage &reply) {
             if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
                 done(Result::NoService);
                 return;
             }
             const QString collection = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
             if (collection.isEmpty() || collection == NoObject) {
                 done(Result::Unlocked); // none yet: the write makes it
                 return;
             }
             call(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")},
                  [done, collection](const QDBusMessage &property) {
                      // The property comes as a variant inside the reply's argument, hence the two
                      // steps to the bool. If it cannot be read, the collection counts as not
                      // locked and the caller goes on without a prompt.
                      const bool locked = property.type() != QDBusMessage::ErrorMessage &&
                                          !property.arguments().isEmpty() &&
                                          qvariant_cast<QDBusVariant>(property.arguments().at(0)).variant().toBool();
                      if (!locked) {
                          done(Result::Unlocked);
                          return;
                      }
                      unlock({QDBusObjectPath(collection)}, done);
                  });
         });
}

} // namespace SecretServiceUnlock

#include "SecretServiceUnlock.moc"

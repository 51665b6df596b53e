/*
 * Sends each analytics call to one backend: the override bound to the running work if there is
 * one, otherwise the installed backend while the facade is enabled. Installing with a key only
 * sets up a buffer and a factory. Attaching later runs that factory, replays the buffer into the
 * result and swaps it in, so calls made in between are kept until then.
 */
#include "Analytics.h"

#include "base/TaskLocal.h"
#include "telemetry/analytics/BufferingAnalyticsBackend.h"
#include "telemetry/analytics/NoopAnalyticsBackend.h"

#include <QMutex>

namespace qv::Analytics {

namespace {

using PendingFactory = std::function<std::shared_ptr<AnalyticsBackend>()>;

// The installed pointer is never null: it starts as a no-op backend and is only ever replaced by
// another backend.
struct Facade {
    QMutex lock;
    std::shared_ptr<AnalyticsBackend> installed = std::make_shared<NoopAnalyticsBackend>();
    bool enabled = false;
    PendingFactory pending;
    ServiceBackendMaker defaultMaker;
};

Facade& facade()
{
    static Facade f;
    return f;
}

// The override's task-local key.
const char kOverrideKey = 0;

std::shared_ptr<AnalyticsBackend> currentOverride()
{
    // The cast is unchecked. It relies on OverrideScope, which takes an AnalyticsBackend, being
    // the only code that binds this key.
    return std::static_pointer_cast<AnalyticsBackend>(TaskLocal::value(&kOverrideKey));
}

// The backend a call goes to, or none when the call is to be dropped.
std::shared_ptr<AnalyticsBackend> chooseBackend()
{
    // Looked up before the enabled flag, so an override works in a disabled facade; a null
    // override falls through to the installed backend.
    if (auto backend = currentOverride())
        return backend;
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    if (!f.enabled)
        return nullptr;
    // The returned copy shares ownership, so the backend outlives a replacement made while the
    // caller is still using it.
    return f.installed;
}

} // namespace

QString defaultServiceAddress()
{
    return QStringLiteral("https://us.i.posthog.com");
}

void setServiceBackendMaker(ServiceBackendMaker maker)
{
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    // Affects later installs only, since install() copies the maker into its factory.
    f.defaultMaker = std::move(maker);
}

void capture(AnalyticsEvent event, const AnalyticsProperties& properties)
{
    if (auto backend = chooseBackend())
        backend->capture(QString::fromLatin1(wireName(event)), properties);
}

void identify(const QString& distinctID, bool emailVerified)
{
    const QString trimmed = distinctID.trimmed();
    if (trimmed.isEmpty())
        return;
    if (auto backend = chooseBackend())
        backend->identify(trimmed, {{QStringLiteral("email_verified"), AnalyticsValue::boolean(emailVerified)}});
}

void reset()
{
    if (auto backend = chooseBackend())
        backend->reset();
}

AnalyticsProperties superProperties(AppFlavor flavor, const QString& version)
{
    return {
        {QStringLiteral("surface"), AnalyticsValue::string(QStringLiteral("quorvantel-one"))},
        {QStringLiteral("app_build"), AnalyticsValue::string(QStringLiteral("qt"))},
        {QStringLiteral("app_platform"), AnalyticsValue::string(QStringLiteral("linux"))},
        {QStringLiteral("app_version"), AnalyticsValue::string(version)},
        {QStringLiteral("app_flavor"), AnalyticsValue::string(flavor.rawValue())},
    };
}

void install(const std::optional<QString>& projectKey, AppFlavor flavor, const QString& version,
             ServiceBackendMaker maker)
{
    const QString key = projectKey ? projectKey->trimmed() : QString();
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    if (key.isEmpty()) {
        f.installed = std::make_shared<NoopAnalyticsBackend>();
        f.enabled = false;
        // Drops a factory left by an earlier install, so a later attach does nothing.
        f.pending = nullptr;
        return;
    }
    if (!maker)
        maker = f.defaultMaker;
    const AnalyticsProperties supers = superProperties(flavor, version);
    f.installed = std::make_shared<BufferingAnalyticsBackend>();
    f.enabled = true;
    f.pending = [key, supers, maker]() -> std::shared_ptr<AnalyticsBackend> {
        std::shared_ptr<AnalyticsBackend> backend = maker ? maker(key, defaultServiceAddress()) : nullptr;
        // With no maker, or one that returns null, a no-op backend takes the buffer's place.
        if (!backend)
            backend = std::make_shared<NoopAnalyticsBackend>();
        // Done before the backend is handed back, so the super properties are registered before
        // held calls are replayed.
        backend->registerProperties(supers);
        return backend;
    };
}

void attachPendingBackend()
{
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    auto buffering = std::dynamic_pointer_cast<BufferingAnalyticsBackend>(f.installed);
    if (!f.pending || !buffering)
        return;
    // Taken under the lock, so a second concurrent attach finds no factory and returns. A
    // moved-from std::function has an unspecified value, so it is cleared explicitly.
    PendingFactory factory = std::move(f.pending);
    f.pending = nullptr;
    // The maker is the caller's code and may use the facade itself, which would deadlock on this
    // non-recursive mutex.
    locker.unlock();

    std::shared_ptr<AnalyticsBackend> backend = factory();

    locker.relock();
    // The hand-over runs under the facade lock, so no facade call reaches either backend
    // before the held calls have been replayed.
    if (f.installed == buffering) {
        // Runs only if the same buffer is still installed. If install() ran while the lock was
        // free, the backend just built is discarded and the newer state stays.
        buffering->attach(backend);
        f.installed = backend;
    }
}

std::shared_ptr<AnalyticsBackend> installedBackend()
{
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    return f.installed;
}

bool isEnabled()
{
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    return f.enabled;
}

bool hasPendingAttachment()
{
    Facade& f = facade();
    QMutexLocker locker(&f.lock);
    // Turns false as soon as an attach takes the factory, even while the backend is still being
    // built.
    return bool(f.pending);
}

OverrideScope::OverrideScope(std::shared_ptr<AnalyticsBackend> backend)
    : m_scope(&kOverrideKey, std::move(backend))
{
}

} // namespace qv::Analytics

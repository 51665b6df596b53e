#pragma once

#include "base/AppFlavor.h"
#include "base/TaskLocal.h"
#include "telemetry/analytics/AnalyticsBackend.h"
#include "telemetry/analytics/AnalyticsEvent.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The process-wide usage-analytics facade. Every area reports through it without knowing
// where events go. It never fails and never reports anything back.
//
// State: the installed backend (a no-op one until install), an enabled flag and an optional
// pending factory for the service backend, all behind one lock. Calls choose their backend
// under that lock and call it after releasing it. A piece of work may bind an override
// backend (OverrideScope); calls made inside it, and in the tasks it hands to the serial
// queues or wraps with TaskLocal::bind, then go there, enabled or not.
namespace Analytics {

// Makes the service backend for a project key and the service address.
using ServiceBackendMaker =
    std::function<std::shared_ptr<AnalyticsBackend>(const QString& projectKey, const QString& serviceAddress)>;

// The service's ingestion address, used when nothing else is configured.
QString defaultServiceAddress();

// The maker install() uses when given none. Until a service backend is registered, attaching
// hands the held calls to a backend that drops them, so nothing is kept forever.
void setServiceBackendMaker(ServiceBackendMaker maker);

void capture(AnalyticsEvent event, const AnalyticsProperties& properties = {});
// Does nothing for an identifier that is empty after trimming.
void identify(const QString& distinctID, bool emailVerified);
void reset();

AnalyticsProperties superProperties(AppFlavor flavor, const QString& version);

// Installs the backend for this process: with a key that is not empty after trimming, a
// buffering backend and a pending factory for the service backend; otherwise a no-op
// backend with the facade disabled.
void install(const std::optional<QString>& projectKey, AppFlavor flavor, const QString& version,
             ServiceBackendMaker maker = {});

// Builds the service backend, registers the super properties on it, replays what the
// buffering backend held and makes it the installed backend. At most once per install.
void attachPendingBackend();

// The installed backend and whether the facade is enabled (for inspection).
std::shared_ptr<AnalyticsBackend> installedBackend();
bool isEnabled();
bool hasPendingAttachment();

// Binds a backend as the override of the running work, and of the tasks it starts, for the
// scope's life; scopes nest.
class OverrideScope {
public:
    explicit OverrideScope(std::shared_ptr<AnalyticsBackend> backend);

private:
    TaskLocal::ValueScope m_scope;
};

} // namespace Analytics

} // namespace qv

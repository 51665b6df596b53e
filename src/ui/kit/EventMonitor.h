#pragma once

#include <QEvent>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

class QObject;

namespace qv {

using EventMonitorToken = quint64;
using EventTypeMask = QSet<QEvent::Type>;

// Application event monitors, owned one object per owner (a panel presenter, a drag, a
// mode), which removes exactly the monitors it installed.
//
// A local monitor sees the application's own window events (keys, mouse, wheel, ...)
// before they are dispatched into the window's items. Its handler returns the event to
// dispatch: the same event to let it through, nullptr to swallow it, or another event
// (kept by the handler) to dispatch in its place. Global monitors, which see events sent to
// other applications, are not available here: the default installation returns no token,
// so `addGlobal` answers false.
//
// The installation and removal operations are replaceable for tests; the defaults use the
// process-wide application event filter. Main thread only.
class EventMonitor {
public:
    using LocalHandler = std::function<QEvent*(QObject* receiver, QEvent* event)>;
    using GlobalHandler = std::function<void(QEvent* event)>;
    using InstallLocal = std::function<std::optional<EventMonitorToken>(const EventTypeMask&, LocalHandler)>;
    using InstallGlobal = std::function<std::optional<EventMonitorToken>(const EventTypeMask&, GlobalHandler)>;
    using Remove = std::function<void(EventMonitorToken)>;

    EventMonitor();
    EventMonitor(InstallLocal installLocal, InstallGlobal installGlobal, Remove remove);
    // Removes every monitor still installed, in installation order.
    ~EventMonitor();

    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    void addLocal(const EventTypeMask& mask, LocalHandler handler);
    // True when a monitor was installed.
    bool addGlobal(const EventTypeMask& mask, GlobalHandler handler);
    // Clears the list first, then removes each monitor: one installed from inside a removal
    // stays recorded, and a second removeAll removes nothing twice.
    void removeAll();

    // Monitors installed through this object and still in place, in installation order.
    const QList<EventMonitorToken>& tokens() const { return m_tokens; }

    // The platform's own operations.
    static std::optional<EventMonitorToken> installApplicationLocal(const EventTypeMask& mask, LocalHandler handler);
    static std::optional<EventMonitorToken> installApplicationGlobal(const EventTypeMask& mask, GlobalHandler handler);
    static void removeApplicationMonitor(EventMonitorToken token);

private:
    InstallLocal m_installLocal;
    InstallGlobal m_installGlobal;
    Remove m_remove;
    QList<EventMonitorToken> m_tokens;
};

} // namespace qv

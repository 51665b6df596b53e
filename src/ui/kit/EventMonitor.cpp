#include "ui/kit/EventMonitor.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <map>
#include <utility>

namespace qv {

namespace {

// One application event filter serves every local monitor of the process. It looks only at
// events addressed to windows: Qt Quick then hands each event on to its items with further
// sendEvent calls, and a monitor must see each event once, before that dispatch.
class LocalMonitorFilter : public QObject {
public:
    struct Entry {
        EventTypeMask mask;
        EventMonitor::LocalHandler handler;
    };

    static LocalMonitorFilter& instance()
    {
        static LocalMonitorFilter* filter = new LocalMonitorFilter;
        return *filter;
    }

    std::optional<EventMonitorToken> install(const EventTypeMask& mask, EventMonitor::LocalHandler handler)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !handler)
            return std::nullopt;
        if (m_app != app) {
            app->installEventFilter(this);
            m_app = app;
        }
        const EventMonitorToken token = ++m_next;
        m_entries.emplace(token, Entry{mask, std::move(handler)});
        return token;
    }

    void remove(EventMonitorToken token) { m_entries.erase(token); }

protected:
    // UBSan's type check cannot read Qt WebEngine's objects (built without RTTI), which
    // this application-wide filter receives too.
#if defined(__clang__)
    __attribute__((no_sanitize("vptr")))
#endif
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (m_entries.empty() || event == m_replacement)
            return false;
        // Handlers may install or remove monitors (an Escape that dismisses a panel), so
        // walk a snapshot of tokens in installation order and skip those gone meanwhile.
        QList<EventMonitorToken> order;
        for (const auto& [token, entry] : m_entries) {
            if (entry.mask.contains(event->type()))
                order.append(token);
        }
        // The receiver is looked at last: an application-wide filter also sees Qt WebEngine's
        // own objects, which are built without RTTI, and most events concern no monitor.
        if (order.isEmpty() || !receiver->isWindowType())
            return false;
        QEvent* current = event;
        for (EventMonitorToken token : order) {
            auto it = m_entries.find(token);
            if (it == m_entries.end())
                continue;
            const EventMonitor::LocalHandler handler = it->second.handler;
            current = handler(receiver, current);
            if (!current)
                return true;
        }
        if (current != event) {
            // The replacement is dispatched as it is, without passing the monitors again.
            QEvent* const outer = std::exchange(m_replacement, current);
            QCoreApplication::sendEvent(receiver, current);
            m_replacement = outer;
            return true;
        }
        return false;
    }

private:
    std::map<EventMonitorToken, Entry> m_entries;
    EventMonitorToken m_next = 0;
    QEvent* m_replacement = nullptr;
    QPointer<QCoreApplication> m_app;
};

} // namespace

EventMonitor::EventMonitor()
    : EventMonitor(&EventMonitor::installApplicationLocal, &EventMonitor::installApplicationGlobal,
                   &EventMonitor::removeApplicationMonitor)
{
}

EventMonitor::EventMonitor(InstallLocal installLocal, InstallGlobal installGlobal, Remove remove)
    : m_installLocal(std::move(installLocal))
    , m_installGlobal(std::move(installGlobal))
    , m_remove(std::move(remove))
{
}

EventMonitor::~EventMonitor()
{
    removeAll();
}

void EventMonitor::addLocal(const EventTypeMask& mask, LocalHandler handler)
{
    if (const auto token = m_installLocal(mask, std::move(handler)))
        m_tokens.append(*token);
}

bool EventMonitor::addGlobal(const EventTypeMask& mask, GlobalHandler handler)
{
    const auto token = m_installGlobal(mask, std::move(handler));
    if (!token)
        return false;
    m_tokens.append(*token);
    return true;
}

void EventMonitor::removeAll()
{
    const QList<EventMonitorToken> taken = std::exchange(m_tokens, {});
    for (EventMonitorToken token : taken)
        m_remove(token);
}

std::optional<EventMonitorToken> EventMonitor::installApplicationLocal(const EventTypeMask& mask, LocalHandler handler)
{
    return LocalMonitorFilter::instance().install(mask, std::move(handler));
}

std::optional<EventMonitorToken> EventMonitor::installApplicationGlobal(const EventTypeMask&, GlobalHandler)
{
    // Events sent to other applications cannot be observed here.
    return std::nullopt;
}

void EventMonitor::removeApplicationMonitor(EventMonitorToken token)
{
    LocalMonitorFilter::instance().remove(token);
}

} // namespace qv

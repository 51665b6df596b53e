#include "NotificationLifecycle.h"

#include "app/shell/SystemNotificationResponse.h"
#include "notifications/AgentRunEventBus.h"
#include "notifications/AppNotificationStore.h"

namespace qv {

NotificationLifecycle::NotificationLifecycle(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_store(m_services.store),
      m_responses(m_services.responses), m_appIsActive(m_services.appIsActive)
{
    Q_ASSERT(m_store);
    AgentRunEventSubject& bus = m_services.bus ? *m_services.bus : AgentRunEventBus::shared().events();
    m_store->bind(m_services.chatRunEvents, bus);
    // What is attended as the content appears is not newly attended: its records stay as
    // they are until the user turns away and back.
    m_previousContext = currentContext();
    applyAttention();
    if (m_responses) {
        connect(m_responses, &NotificationResponseBroker::pendingChanged, this,
                &NotificationLifecycle::pendingResponseChanged);
        // A banner click that brought the application up waited for the window.
        m_seenPendingID = m_responses->pending() ? std::optional(m_responses->pending()->id) : std::nullopt;
        handlePendingResponse();
    }
    if (m_services.systemNotifications)
        m_services.systemNotifications->refreshAuthorization();
}

NotificationLifecycle::~NotificationLifecycle()
{
    if (!m_store)
        return;
    m_store->unbind();
    m_store->flush();
}

void NotificationLifecycle::setAppActive(bool active)
{
    if (m_appIsActive == active)
        return;
    m_appIsActive = active;
    if (active && m_services.systemNotifications)
        m_services.systemNotifications->refreshAuthorization();
    attentionMayHaveChanged();
}

void NotificationLifecycle::attentionMayHaveChanged()
{
    if (currentContext() != m_previousContext)
        applyAttention();
}

NotificationAttentionContext NotificationLifecycle::currentContext() const
{
    NotificationAttentionContext context;
    context.appIsActive = m_appIsActive;
    if (m_services.attention) {
        const NotificationShellAttention shell = m_services.attention();
        context.visibleTargets = shell.visibleTargets();
        context.attendedTarget = shell.attendedTarget();
    }
    return context;
}

void NotificationLifecycle::applyAttention()
{
    if (!m_store)
        return;
    const NotificationAttentionContext context = currentContext();
    m_store->setAttentionContext(context);
    if (m_previousContext) {
        if (const auto target = context.newlyAttendedTarget(*m_previousContext)) {
            QSet<QUuid> unread;
            for (const AppNotificationRecord& record : m_store->records()) {
                if (record.target == *target && !record.isRead)
                    unread.insert(record.id);
            }
            if (!unread.isEmpty())
                m_store->markRead(unread);
        }
    }
    if (context.appIsActive && context.attendedTarget)
        m_store->markTerminalRequestsAttended(*context.attendedTarget);
    m_previousContext = context;
}

void NotificationLifecycle::pendingResponseChanged()
{
    const auto& pending = m_responses->pending();
    const std::optional<QUuid> id = pending ? std::optional(pending->id) : std::nullopt;
    if (id == m_seenPendingID)
        return;
    m_seenPendingID = id;
    handlePendingResponse();
}

void NotificationLifecycle::handlePendingResponse()
{
    if (!m_responses || !m_store || !m_responses->pending())
        return;
    const SystemNotificationResponse response = *m_responses->pending();
    m_store->markRead({response.recordID});
    if (response.action == SystemNotificationResponseAction::open && m_services.onOpen) {
        if (const auto record = m_store->recordWithID(response.recordID))
            m_services.onOpen(*record);
    }
    if (m_responses)
        m_responses->acknowledge(response.id);
}

} // namespace qv

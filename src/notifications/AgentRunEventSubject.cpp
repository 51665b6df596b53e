/*
 * Delivers run events to receivers through slots that the subject's list owns and subscriptions
 * watch by weak pointer. Subscribing appends a slot, sending walks a copy of the list, and
 * cancelling clears the slot's flag and takes it off the list. Nothing here locks, so the calls
 * rely on sharing one thread.
 */
#include "AgentRunEventSubject.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace qv {

struct AgentRunEventSubscription::Slot {
    AgentRunEventSubject::Receiver receive;
    bool attached = true;
};

struct AgentRunEventSubscription::Receivers {
    std::vector<std::shared_ptr<Slot>> entries;
};

namespace {

void assertMainThread()
{
    // Without an application object there is no main thread to compare with, so the check passes.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "AgentRunEventSubject", "run events are sent and received on the main thread only");
}

} // namespace

AgentRunEventSubscription::AgentRunEventSubscription(AgentRunEventSubscription&& other) noexcept
    : m_receivers(std::move(other.m_receivers)), m_slot(std::move(other.m_slot))
{
    other.m_receivers.reset();
    other.m_slot.reset();
}

AgentRunEventSubscription& AgentRunEventSubscription::operator=(AgentRunEventSubscription&& other) noexcept
{
    if (this != &other) {
        // Detaches the old receiver first; once its weak pointers are overwritten, this handle
        // could no longer remove it.
        cancel();
        m_receivers = std::move(other.m_receivers);
        m_slot = std::move(other.m_slot);
        other.m_receivers.reset();
        other.m_slot.reset();
    }
    return *this;
}

void AgentRunEventSubscription::cancel()
{
    const std::shared_ptr<Slot> slot = m_slot.lock();
    if (slot) {
        // A send under way holds the slot through its own snapshot; the flag stops it there.
        slot->attached = false;
        if (const auto receivers = m_receivers.lock())
            std::erase(receivers->entries, slot);
    }
    m_slot.reset();
    m_receivers.reset();
}

bool AgentRunEventSubscription::isActive() const
{
    const auto slot = m_slot.lock();
    // A send under way can keep a slot alive after the subject is gone, so the list is checked
    // too.
    return slot && slot->attached && !m_receivers.expired();
}

AgentRunEventSubject::AgentRunEventSubject() : m_receivers(std::make_shared<AgentRunEventSubscription::Receivers>()) {}

AgentRunEventSubscription AgentRunEventSubject::subscribe(Receiver receiver)
{
    assertMainThread();
    auto slot = std::make_shared<AgentRunEventSubscription::Slot>();
    slot->receive = std::move(receiver);
    m_receivers->entries.push_back(slot);
    // The handle must be kept: dropping it at once cancels the subscription.
    return AgentRunEventSubscription(m_receivers, slot);
}

void AgentRunEventSubject::send(const AgentRunEvent& event) const
{
    assertMainThread();
    // Receivers may subscribe or cancel while they run; the snapshot keeps this send's list
    // and every slot in it alive until the loop is done.
    const auto snapshot = m_receivers->entries;
    for (const auto& slot : snapshot) {
        // With A and B attached, A cancelling B clears B's flag, so B is skipped although the copy
        // still holds it.
        if (slot->attached)
            slot->receive(event);
    }
}

qsizetype AgentRunEventSubject::subscriberCount() const
{
    return qsizetype(m_receivers->entries.size());
}

} // namespace qv

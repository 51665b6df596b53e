#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace qv {

// How callbacks reach an object that lives on its own thread: they may run on any thread
// and after the object is gone, so they post to it through a shared link that the object
// clears when it goes. Work posted to a gone object is dropped, and with it whatever it holds.
template <typename Target>
class QueuedLink {
public:
    explicit QueuedLink(Target* target)
        : m_target(target)
    {
    }

    // The target, or nothing once it is gone. Read it only on the target's own thread.
    Target* target() const { return m_target; }

    // Runs `work` on the target's thread while the target exists.
    void post(std::function<void(Target&)> work)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_target)
            return;
        QMetaObject::invokeMethod(
            m_target, [this, work = std::move(work)] {
                if (m_target)
                    work(*m_target);
            },
            Qt::QueuedConnection);
    }

    // Called by the target as it goes; no posted work runs after this returns.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_target = nullptr;
    }

private:
    QMutex m_mutex;
    Target* m_target;
};

} // namespace qv

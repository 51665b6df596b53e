#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace qv {

// Runs `work` on the thread pool and hands its result to `apply(owner, result)` on the GUI
// thread, unless the owner is gone by then. The owner is only ever looked at on the GUI
// thread.
template <class Owner, class Work, class Apply>
void offGuiThread(Owner* owner, Work work, Apply apply)
{
    QThreadPool::globalInstance()->start([guard = QPointer<Owner>(owner), work = std::move(work),
                                          apply = std::move(apply)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply = std::move(apply), result = std::move(result)]() mutable {
                if (guard)
                    apply(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace qv

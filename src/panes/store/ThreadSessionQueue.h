#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>

namespace qv {

// Runs `work` on the main thread after the work in progress there, like every start,
// retirement, interrupt and approval answer of a thread pane's engine, so the views see a
// send's user item before any engine work begins and the generation values decide what a
// late call may still touch. Without an application (its teardown) it runs at once.
inline void postToMainThread(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else
        work();
}

} // namespace qv

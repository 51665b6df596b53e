#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace qv {

// The files area's own threads for listings and picture decoding. The application waits
// for its global pool when it quits; this one it never waits for, so a listing stuck on a
// folder that never answers (a dead network mount) cannot hold quitting up. It is never
// destroyed: work still running at exit ends with the process.
QThreadPool& filesThreadPool();

// Runs `work` on the files pool and hands its result to `apply(owner, result)` on the GUI
// thread, unless the owner or the application is gone by then. The owner is only ever
// looked at on the GUI thread.
template <class Owner, class Work, class Apply>
void offGuiThread(Owner* owner, Work work, Apply apply)
{
    filesThreadPool().start([guard = QPointer<Owner>(owner), work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = work();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, apply = std::move(apply), result = std::move(result)]() mutable {
                if (guard)
                    apply(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace qv

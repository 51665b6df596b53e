#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QThread;

namespace qv {

// A thread of its own for the chat's file and network work, with one object living on it
// that the work runs on and one network manager made there on first use. Stopping waits for
// the running piece of work; unfinished transfers are dropped with the thread.
class ChatWorkerThread {
public:
    explicit ChatWorkerThread(const QString& name);
    ~ChatWorkerThread();
    ChatWorkerThread(const ChatWorkerThread&) = delete;
    ChatWorkerThread& operator=(const ChatWorkerThread&) = delete;

    // Runs `work` on the thread, after the work handed over before it.
    void run(std::function<void()> work);
    // The thread's network manager; only to be called from work running on the thread.
    QNetworkAccessManager* network();

private:
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    QNetworkAccessManager* m_network = nullptr;
};

// Calls `done` with the result on the context object's thread, unless the context is gone by
// then.
template <typename Result>
std::function<void(Result)> deliverTo(QObject* context, std::function<void(Result)> done)
{
    QPointer<QObject> guard(context);
    return [guard, done = std::move(done)](Result result) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(guard.data(), [guard, done, result = std::move(result)] {
            if (guard)
                done(result);
        });
    };
}

} // namespace qv

#include "chat/FileMentionCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qv {

FileMentionCatalog::FileMentionCatalog(Clock now, Walk walk, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_walk(std::move(walk))
{
}

FileMentionCatalog::~FileMentionCatalog() = default;

FileMentionCatalog& FileMentionCatalog::shared()
{
    // Owned by the application object so it goes before the event loop's thread pool does.
    static QPointer<FileMentionCatalog> instance;
    if (!instance) {
        instance = new FileMentionCatalog([] { return std::chrono::steady_clock::now(); },
                                          [](const QString& root) { return FileMentionIndex::build(root); },
                                          QCoreApplication::instance());
    }
    return *instance;
}

QString FileMentionCatalog::key(const QString& root)
{
    if (root == u"~")
        return QDir::homePath();
    if (root.startsWith(u"~/"))
        return QDir::homePath() + root.mid(1);
    return root;
}

QFuture<FileMentionIndex> FileMentionCatalog::index(const QString& root)
{
    const QString k = key(root);
    auto found = m_slots.find(k);
    if (found != m_slots.end()) {
        found->lastUsed = ++m_useCounter;
        if (found->index && m_now() - found->loadedAt < found->ttl)
            return QtFuture::makeReadyFuture(*found->index);
        if (found->task)
            return *found->task;
    }

    const Walk walk = m_walk;
    // An index is as old as the moment its walk began: what changed on disk while it ran may
    // be missing from it, and the continuation that records it can run late.
    const auto started = m_now();
    // The slot is written as walking before the continuation is attached: a walk that ends
    // first has its continuation run at once, inside then(), and it must find the slot to
    // record the index in. Every request until the walk ends joins this one walk; the
    // continuation writes the finished slot on the main thread before any waiter sees it.
    Slot& fresh = m_slots[k];
    fresh.loadedAt = started;
    fresh.ttl = kTimeToLive;
    fresh.index.reset();
    fresh.task.reset();
    fresh.lastUsed = ++m_useCounter;
    QFuture<FileMentionIndex> walked = QtConcurrent::run([walk, k] { return walk(k); });
    QFuture<FileMentionIndex> finished = walked.then(this, [this, k, started](const FileMentionIndex& result) {
        auto slot = m_slots.find(k);
        if (slot != m_slots.end()) {
            slot->loadedAt = started;
            slot->ttl = result.entries.isEmpty() ? kEmptyTimeToLive : kTimeToLive;
            slot->index = result;
            slot->task.reset();
        }
        makeRoom();
        return result;
    });
    // Unless the walk already ended and its index is recorded, later requests wait for it.
    if (auto slot = m_slots.find(k); slot != m_slots.end() && !slot->index)
        slot->task = finished;
    makeRoom();
    return finished;
}

void FileMentionCatalog::makeRoom()
{
    while (m_slots.size() > kMaxSlots) {
        auto oldest = m_slots.end();
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (!it->task && (oldest == m_slots.end() || it->lastUsed < oldest->lastUsed))
                oldest = it;
        }
        if (oldest == m_slots.end())
            return; // every slot is walking; the first walk to end makes room
        m_slots.erase(oldest);
    }
}

} // namespace qv

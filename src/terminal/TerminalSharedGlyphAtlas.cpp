/*
 * Hands out one atlas per key from a process-wide map of weak pointers, so the callers' shared
 * pointers alone keep an atlas alive and the last one released removes its entry. The registry's
 * mutex guards only that map. join(), leave() and wakeOthers() take no lock themselves, so callers
 * must keep them from running at the same time on one atlas.
 */
#include "terminal/TerminalSharedGlyphAtlas.h"

#include <QHash>

#include <algorithm>

namespace qv {

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::weak_ptr<TerminalSharedGlyphAtlas>>& registry()
{
    static QHash<QString, std::weak_ptr<TerminalSharedGlyphAtlas>> atlases;
    return atlases;
}

} // namespace

TerminalSharedGlyphAtlas::TerminalSharedGlyphAtlas(QString key, const TerminalFontMetrics& metrics, qreal devicePixelRatio,
    int maxSize)
    : m_key(std::move(key)), m_metrics(metrics), m_atlas(maxSize)
{
    // The pointer is to the member copy. m_metrics is declared before m_atlas, so it is destroyed
    // after it.
    m_atlas.setFont(&m_metrics, devicePixelRatio);
}

TerminalSharedGlyphAtlas::~TerminalSharedGlyphAtlas()
{
    // This mutex is not recursive, so the last reference to an atlas must not be dropped while it
    // is held.
    std::lock_guard lock(registryMutex());
    // A pane may already have made the next atlas under the same key.
    if (auto it = registry().find(m_key); it != registry().end() && it->expired())
        registry().erase(it);
}

std::shared_ptr<TerminalSharedGlyphAtlas> TerminalSharedGlyphAtlas::acquire(const void* window,
    const TerminalFontMetrics& metrics, qreal devicePixelRatio, int maxSize)
{
    // The font's full description and the cell it was measured to: two fonts alike in both
    // draw alike.
    const QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                            .arg(quintptr(window))
                            .arg(metrics.font().key())
                            .arg(metrics.cellWidth())
                            .arg(metrics.cellHeight())
                            .arg(devicePixelRatio)
                            .arg(maxSize);
    std::lock_guard lock(registryMutex());
    // A new key gets an empty slot here, and an expired one is filled again. The reference stays
    // valid because the lock keeps other changes to the map out until the slot is set.
    std::weak_ptr<TerminalSharedGlyphAtlas>& slot = registry()[key];
    if (auto atlas = slot.lock())
        return atlas;
    // std::make_shared could not reach the private constructor.
    std::shared_ptr<TerminalSharedGlyphAtlas> atlas(new TerminalSharedGlyphAtlas(key, metrics, devicePixelRatio, maxSize));
    slot = atlas;
    return atlas;
}

void TerminalSharedGlyphAtlas::join(const Wake& pane)
{
    std::erase_if(m_panes, [](const std::weak_ptr<std::atomic<bool>>& p) { return p.expired(); });
    m_panes.push_back(pane);
}

void TerminalSharedGlyphAtlas::leave(const Wake& pane)
{
    std::erase_if(m_panes, [&](const std::weak_ptr<std::atomic<bool>>& p) {
        const auto held = p.lock();
        // Panes that went away without leaving are dropped along with this one.
        return !held || held == pane;
    });
}

void TerminalSharedGlyphAtlas::wakeOthers(const Wake& self)
{
    for (const std::weak_ptr<std::atomic<bool>>& p : m_panes)
        if (const auto pane = p.lock(); pane && pane != self)
            pane->store(true);
}

} // namespace qv

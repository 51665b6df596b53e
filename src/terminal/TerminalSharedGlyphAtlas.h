#pragma once

#include "terminal/TerminalFontMetrics.h"
#include "terminal/TerminalGlyphAtlas.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QSGTexture;

namespace qv {

// The coverage atlas that every terminal pane of one window shares while they draw in the
// same font at the same pixel ratio: one image and one texture, however many panes show the
// same letters. Panes of a window draw on that window's render thread, one after another;
// the lock covers a pane's whole frame all the same, in case a scene graph draws elsewhere.
//
// The texture belongs to the panes' nodes, which hold it while they draw from it (a node is
// deleted where its scene graph can free it); the atlas only knows the newest one. A pane that
// adds glyphs makes a new texture and wakes the other panes, which take it on their next
// frame and let the old one go. A slot given to another glyph wakes them too: a row they drew
// from it must be drawn again. So a pane's glyph may be evicted by another pane's frame of the
// same window frame, which its next frame mends, never by its own.
class TerminalSharedGlyphAtlas {
public:
    // Set by another pane when this pane should draw again.
    using Wake = std::shared_ptr<std::atomic<bool>>;

    // The window's atlas for this font and ratio, new when no pane holds one. `window` only
    // tells the windows apart (textures are a window's own).
    static std::shared_ptr<TerminalSharedGlyphAtlas> acquire(const void* window, const TerminalFontMetrics& metrics,
        qreal devicePixelRatio, int maxSize = TerminalGlyphAtlas::kMaxSize);
    ~TerminalSharedGlyphAtlas();
    TerminalSharedGlyphAtlas(const TerminalSharedGlyphAtlas&) = delete;
    TerminalSharedGlyphAtlas& operator=(const TerminalSharedGlyphAtlas&) = delete;

    std::mutex& mutex() { return m_mutex; }
    TerminalGlyphAtlas& atlas() { return m_atlas; }
    const TerminalGlyphAtlas& atlas() const { return m_atlas; }

    // The newest texture while any pane still holds it.
    std::shared_ptr<QSGTexture> texture() const { return m_texture.lock(); }
    void setTexture(const std::shared_ptr<QSGTexture>& texture) { m_texture = texture; }

    void join(const Wake& pane);
    void leave(const Wake& pane);
    // Every pane but `self` draws again.
    void wakeOthers(const Wake& self);

private:
    TerminalSharedGlyphAtlas(QString key, const TerminalFontMetrics& metrics, qreal devicePixelRatio, int maxSize);

    QString m_key;
    TerminalFontMetrics m_metrics; // the atlas draws with this copy, which lives as long
    TerminalGlyphAtlas m_atlas;
    std::weak_ptr<QSGTexture> m_texture;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_panes;
    std::mutex m_mutex;
};

} // namespace qv

#pragma once

#include "terminal/TerminalGrid.h"

#include <QHash>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

class TerminalFontMetrics;

// The coverage of every glyph drawn so far, once per character, style and pixel ratio, in one
// image to be drawn from a single texture and coloured per cell. Every slot is two cells wide,
// so a double-width character fits any of them. When the image is full it grows, and once it
// has reached its largest size the glyph used least recently gives up its slot. Glyphs used in
// the current frame are never evicted, so a frame never loses one it drew.
class TerminalGlyphAtlas {
public:
    static constexpr int kInitialSize = 512;
    static constexpr int kMaxSize = 4096;

    explicit TerminalGlyphAtlas(int maxSize = kMaxSize) : m_maxSize(maxSize) {}

    void setFont(const TerminalFontMetrics* metrics, qreal devicePixelRatio);

    // Glyphs drawn in a frame before it stops drawing new ones whatever the budget.
    static constexpr int kGlyphsPerFrameAtLeast = 8;

    // Starts a frame: glyphs asked for from now on are kept until the next frame starts. With
    // a budget (nanoseconds), new glyphs are drawn until that much time has gone into drawing
    // them, and at least kGlyphsPerFrameAtLeast; later ones wait for a later frame.
    void beginFrame(int64_t drawBudgetNs = 0);

    // The glyph's slot in image pixels, drawing it first when new; none when every slot of the
    // largest image holds a glyph of the current frame, or the frame's budget is spent.
    std::optional<QRect> glyph(char32_t code, const TerminalGrid::Marks* marks, int style, bool wide);
    // New glyphs asked for in this frame and left for a later one.
    int deferredThisFrame() const { return m_deferred; }

    void clear();
    // White glyphs whose alpha is their coverage (premultiplied).
    const QImage& image() const { return m_image; }
    bool isDirty() const { return m_dirty; }
    void markUploaded() { m_dirty = false; }
    // Counts slots given to other glyphs: a frame that drew from a slot since taken must be
    // drawn again.
    uint64_t evictions() const { return m_evictions; }
    int glyphCount() const { return int(m_plain.size() + m_composed.size()); }

private:
    struct Slot {
        QRect rect;
        uint64_t lastUse = 0;
        quint64 plainKey = 0;
        QString composedKey; // empty for a plain glyph
        int prev = -1; // least recently used first
        int next = -1;
    };
    struct Lru {
        int head = -1;
        int tail = -1;
        std::vector<int> free;
    };

    // The glyph's slot under `key`, drawing `text()` into a new one when it has none.
    template <class Key, class Text>
    std::optional<QRect> findOrDraw(QHash<Key, int>& index, const Key& key, Text&& text, int style, bool wide);
    std::optional<int> allocate();
    bool addShelf();
    bool grow();
    void addSlots(int y, int fromX);
    void unlink(int index);
    void append(int index);
    void touch(int index);
    QRect glyphRect(int index, bool wide) const;
    void draw(const QString& text, int style, const QRect& px);

    const TerminalFontMetrics* m_metrics = nullptr;
    int m_maxSize;
    qreal m_dpr = 1;
    QImage m_image;
    int m_cellW = 8;
    int m_cellH = 16;
    int m_nextShelfY = 0;
    std::vector<int> m_shelves; // their tops
    std::vector<Slot> m_slots;
    Lru m_lru;
    uint64_t m_frame = 1;
    uint64_t m_evictions = 0;
    int64_t m_drawBudgetNs = 0;
    int64_t m_drawnNs = 0;
    int m_drawnThisFrame = 0;
    int m_deferred = 0;
    bool m_dirty = true;
    QHash<quint64, int> m_plain;
    QHash<QString, int> m_composed;
};

} // namespace qv

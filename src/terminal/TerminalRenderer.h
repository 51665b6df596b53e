#pragma once

#include "terminal/TerminalSharedGlyphAtlas.h"

#include <QPointF>
#include <QRgb>
#include <QSizeF>

#include <memory>
#include <vector>

class QQuickWindow;
class QSGNode;

namespace qv {

class TerminalFontMetrics;
class TerminalPalette;
class TerminalScreenSnapshot;
class TerminalSelection;

// Builds the scene-graph nodes of a terminal screen. Each row becomes a list of coloured
// rectangles (backgrounds, then lines: underline, strike-through, caret) and glyphs from the
// coverage atlas, each tinted with its cell's colour. On a GPU scene graph a row is three
// geometry nodes drawn from one atlas texture; on the software scene graph, which draws no
// custom geometry, a row is an image painted from the same lists. Only rows that changed are
// rebuilt. The atlas is the one every pane of the window shares in this font. Runs on the
// render thread in the render pass, after the sync has let the GUI thread
// go, reading a snapshot of the screen, never the screen itself.
class TerminalRenderer {
public:
    struct Frame {
        // The rows to draw, copied from the screen: laying them out holds no lock.
        const TerminalScreenSnapshot* snapshot = nullptr;
        const TerminalPalette* palette = nullptr;
        const TerminalFontMetrics* metrics = nullptr;
        int fontGeneration = 0; // changes whenever the font does
        const TerminalSelection* selection = nullptr;
        bool focused = false;
        bool caretShown = true; // false in the dark half of a blink
        qreal devicePixelRatio = 1;
        QSizeF size;
        // Where the grid's top left corner sits in the item: the margin around the text.
        QPointF origin;
        bool redrawAll = false; // colours, font, selection or scroll position changed
        // Time new glyphs may take in this frame (0: no limit); rows showing glyphs left for a
        // later frame are listed by rowsLeftForLater().
        int64_t glyphBudgetNs = 0;
    };

    // `wake` is set when another pane's frame asks this one to draw again (see
    // TerminalSharedGlyphAtlas).
    explicit TerminalRenderer(TerminalSharedGlyphAtlas::Wake wake = std::make_shared<std::atomic<bool>>());
    ~TerminalRenderer();
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

    // The root node, new when there is none (or it was made for the other kind of scene
    // graph). A root must join the tree before rows are added under it: the software scene
    // graph places a node by the parent it joins, and knows only parents it has seen.
    QSGNode* root(QSGNode* oldRoot, QQuickWindow* window);
    // Returns the (possibly new) root node; `rowsBuilt` receives how many rows were rebuilt.
    QSGNode* update(QSGNode* oldRoot, QQuickWindow* window, const Frame& frame, int* rowsBuilt = nullptr);

    // The atlas the last frame drew from; none before the first.
    const TerminalSharedGlyphAtlas* atlas() const { return m_shared.get(); }
    // The rows of the last frame that lack glyphs the budget left for a later frame.
    const std::vector<int>& rowsLeftForLater() const { return m_rowsLeftForLater; }

    struct Rect {
        float x, y, w, h;
        QRgb color;
    };
    struct Glyph {
        float x, y, w, h;
        QRect source; // atlas pixels
        QRgb color;
    };
    struct Row {
        std::vector<Rect> backgrounds;
        std::vector<Glyph> glyphs;
        std::vector<Rect> lines;
    };

private:
    // Lays out one row of the view.
    void buildRow(const Frame& frame, int viewRow, Row& out);

    TerminalSharedGlyphAtlas::Wake m_wake;
    std::shared_ptr<TerminalSharedGlyphAtlas> m_shared;
    TerminalGlyphAtlas* m_atlas = nullptr; // the shared one's, while a frame holds its lock
    uint64_t m_seenEvictions = 0;
    int m_atlasFontGeneration = -1;
    qreal m_atlasDpr = 0;
    Row m_row;
    std::vector<int> m_rowsLeftForLater;
};

} // namespace qv

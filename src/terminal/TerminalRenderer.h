#pragma once

#include "terminal/TerminalGlyphAtlas.h"

#include <QSizeF>

class QQuickWindow;
class QSGNode;

namespace qv {

class TerminalFontMetrics;
class TerminalPalette;
class TerminalScreen;
class TerminalSelection;

// Builds the scene-graph nodes of a terminal screen: per row one node of background runs, one
// of glyph quads from the atlas texture, and one of lines (underline, strike-through, caret).
// Only rows that changed are rebuilt. Runs on the render thread while the GUI thread waits.
class TerminalRenderer {
public:
    struct Frame {
        const TerminalScreen* screen = nullptr;
        const TerminalPalette* palette = nullptr;
        const TerminalFontMetrics* metrics = nullptr;
        int fontGeneration = 0; // changes whenever the font does
        const TerminalSelection* selection = nullptr;
        int scrollOffset = 0; // lines scrolled back into the history
        bool focused = false;
        qreal devicePixelRatio = 1;
        QSizeF size;
        bool redrawAll = false; // colours, font, selection or scroll position changed
    };

    // Returns the (possibly new) root node; `rowsBuilt` receives how many rows were rebuilt.
    QSGNode* update(QSGNode* oldRoot, QQuickWindow* window, const Frame& frame, int* rowsBuilt = nullptr);

private:
    TerminalGlyphAtlas m_atlas;
    int m_atlasFontGeneration = -1;
    qreal m_atlasDpr = 0;
};

} // namespace qv

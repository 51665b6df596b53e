#include "terminal/TerminalRenderer.h"

#include "terminal/TerminalFontMetrics.h"
#include "terminal/TerminalPalette.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSelection.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGSimpleRectNode>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>

#include <cstring>
#include <memory>
#include <vector>

namespace qv {

namespace {

QSGGeometryNode* colouredNode()
{
    auto* node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

QSGGeometryNode* texturedNode(QSGTexture* texture)
{
    auto* node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    auto* material = new QSGTextureMaterial;
    material->setTexture(texture);
    material->setFiltering(QSGTexture::Nearest);
    material->setFlag(QSGMaterial::Blending, true);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

struct RowNodes {
    QSGGeometryNode* background = nullptr;
    QSGGeometryNode* glyphs = nullptr;
    QSGGeometryNode* lines = nullptr;
};

struct RootNode : QSGNode {
    QSGSimpleRectNode* background = nullptr;
    std::vector<RowNodes> rows;
    std::unique_ptr<QSGTexture> texture;
    int columns = 0;
    QSizeF cell;
};

template <class V>
void upload(QSGGeometryNode* node, const std::vector<V>& vertices)
{
    QSGGeometry* g = node->geometry();
    if (g->vertexCount() != int(vertices.size()))
        g->allocate(int(vertices.size()));
    if (!vertices.empty())
        std::memcpy(g->vertexData(), vertices.data(), sizeof(V) * vertices.size());
    node->markDirty(QSGNode::DirtyGeometry);
}

void addRect(std::vector<QSGGeometry::ColoredPoint2D>& v, float x, float y, float w, float h, QRgb c)
{
    const uchar r = uchar(qRed(c)), g = uchar(qGreen(c)), b = uchar(qBlue(c)), a = 255;
    QSGGeometry::ColoredPoint2D p[4];
    p[0].set(x, y, r, g, b, a);
    p[1].set(x + w, y, r, g, b, a);
    p[2].set(x, y + h, r, g, b, a);
    p[3].set(x + w, y + h, r, g, b, a);
    v.insert(v.end(), {p[0], p[1], p[2], p[1], p[3], p[2]});
}

void addGlyph(std::vector<QSGGeometry::TexturedPoint2D>& v, float x, float y, float w, float h, const QRectF& t)
{
    QSGGeometry::TexturedPoint2D p[4];
    p[0].set(x, y, float(t.left()), float(t.top()));
    p[1].set(x + w, y, float(t.right()), float(t.top()));
    p[2].set(x, y + h, float(t.left()), float(t.bottom()));
    p[3].set(x + w, y + h, float(t.right()), float(t.bottom()));
    v.insert(v.end(), {p[0], p[1], p[2], p[1], p[3], p[2]});
}

QRgb blend(QRgb over, QRgb under, qreal alpha)
{
    auto mix = [&](int a, int b) { return int(a * alpha + b * (1 - alpha) + 0.5); };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

} // namespace

QSGNode* TerminalRenderer::update(QSGNode* oldRoot, QQuickWindow* window, const Frame& f, int* rowsBuilt)
{
    auto* root = static_cast<RootNode*>(oldRoot);
    if (!root) {
        root = new RootNode;
        root->background = new QSGSimpleRectNode;
        root->appendChildNode(root->background);
    }
    const TerminalScreen& screen = *f.screen;
    const TerminalGrid& grid = screen.grid();
    const TerminalFontMetrics& m = *f.metrics;
    const TerminalPalette& palette = *f.palette;
    const bool reverse = screen.reverseVideo();
    const float cw = float(m.cellWidth());
    const float ch = float(m.cellHeight());

    bool redrawAll = f.redrawAll;
    if (m_atlasFontGeneration != f.fontGeneration || m_atlasDpr != f.devicePixelRatio) {
        m_atlas.setFont(f.metrics, f.devicePixelRatio);
        m_atlasFontGeneration = f.fontGeneration;
        m_atlasDpr = f.devicePixelRatio;
        redrawAll = true;
    }
    if (root->columns != grid.columns() || root->cell != QSizeF(cw, ch)) {
        root->columns = grid.columns();
        root->cell = QSizeF(cw, ch);
        redrawAll = true;
    }
    root->background->setRect(QRectF(QPointF(0, 0), f.size));
    root->background->setColor(QColor::fromRgb(reverse ? palette.foreground() : palette.background()));

    // One set of nodes per visible row.
    const int rows = grid.rows();
    while (int(root->rows.size()) > rows) {
        RowNodes r = root->rows.back();
        root->rows.pop_back();
        delete r.background;
        delete r.glyphs;
        delete r.lines;
    }
    while (int(root->rows.size()) < rows) {
        RowNodes r{colouredNode(), texturedNode(root->texture.get()), colouredNode()};
        root->appendChildNode(r.background);
        root->appendChildNode(r.glyphs);
        root->appendChildNode(r.lines);
        root->rows.push_back(r);
        redrawAll = true;
    }

    static thread_local std::vector<QSGGeometry::ColoredPoint2D> backgrounds, lines;
    static thread_local std::vector<QSGGeometry::TexturedPoint2D> glyphs;

    const QRgb defaultBg = reverse ? palette.foreground() : palette.background();
    const TerminalColors& colors = palette.colors();
    const QRgb selectionFg = colors.selectionForeground.rgb();
    const QRgb caretColor = colors.caret.rgb();
    const QRgb caretText = colors.caretText.rgb();
    const bool showCaret = screen.cursorVisible() && f.scrollOffset == 0;
    const int scrollOffset = std::clamp(f.scrollOffset, 0, grid.scrollbackCount());
    const int64_t firstLine = int64_t(grid.linesScrolled());
    const float lw = float(m.lineWidth());
    int built = 0;

    for (int pass = 0; pass < 2; ++pass) {
        bool atlasFull = false;
        for (int viewRow = 0; viewRow < rows && !atlasFull; ++viewRow) {
            if (!redrawAll && scrollOffset == 0 && !grid.isDamaged(viewRow))
                continue;
            ++built;
            const int lineIndex = viewRow - scrollOffset;
            const TerminalCell* line = grid.line(lineIndex);
            const int64_t absolute = firstLine + lineIndex;
            const bool selectedRow = f.selection && f.selection->intersectsLine(absolute);
            const bool caretRow = showCaret && lineIndex == screen.cursorRow();
            const float y = float(viewRow) * ch;
            backgrounds.clear();
            glyphs.clear();
            lines.clear();
            int runStart = -1;
            QRgb runColor = 0;
            auto flushRun = [&](int end) {
                if (runStart >= 0 && runColor != defaultBg)
                    addRect(backgrounds, float(runStart) * cw, y, float(end - runStart) * cw, ch, runColor);
                runStart = -1;
            };
            for (int col = 0; col < grid.columns(); ++col) {
                const TerminalCell& cell = line[col];
                if (cell.code & TerminalCell::WideTail && col > 0 && line[col - 1].code & TerminalCell::Wide)
                    continue; // drawn with its first half
                const bool wide = (cell.code & TerminalCell::Wide) && col + 1 < grid.columns();
                const int span = wide ? 2 : 1;
                QRgb fg = palette.cellForeground(cell, reverse);
                QRgb bg = palette.cellBackground(cell, reverse);
                if (selectedRow && f.selection->contains(absolute, col)) {
                    bg = blend(colors.selection.rgb(), bg, colors.selectionAlpha);
                    fg = selectionFg;
                }
                const bool caretHere = caretRow && col == screen.cursorColumn();
                if (caretHere && f.focused && screen.cursorShape() == TerminalScreen::CursorShape::Block) {
                    bg = caretColor;
                    fg = caretText;
                }
                if (runStart < 0 || bg != runColor) {
                    flushRun(col);
                    runStart = col;
                    runColor = bg;
                }
                const float x = float(col) * cw;
                const char32_t code = cell.ch();
                if (code && code != U' ') {
                    const TerminalGrid::Marks* marks = cell.code & TerminalCell::Marks ? grid.marksAt(lineIndex, col) : nullptr;
                    const int style = ((cell.code & TerminalCell::Bold) ? 1 : 0) | ((cell.code & TerminalCell::Italic) ? 2 : 0);
                    const auto rect = m_atlas.glyph(code, marks, style, fg, wide);
                    if (!rect) {
                        atlasFull = true;
                        break;
                    }
                    addGlyph(glyphs, x, y, cw * float(span), ch, *rect);
                }
                if (const int underline = cell.underline()) {
                    const float uy = y + float(m.underlinePosition());
                    addRect(lines, x, uy, cw * float(span), lw, fg);
                    if (underline == 2)
                        addRect(lines, x, std::max(y, uy - 2 * lw), cw * float(span), lw, fg);
                }
                if (cell.code & TerminalCell::Strike)
                    addRect(lines, x, y + float(m.ascent()) * 0.65f, cw * float(span), lw, fg);
                if (caretHere) {
                    const float w = cw * float(span);
                    if (!f.focused) { // an outline when the terminal is not focused
                        addRect(lines, x, y, w, lw, caretColor);
                        addRect(lines, x, y + ch - lw, w, lw, caretColor);
                        addRect(lines, x, y, lw, ch, caretColor);
                        addRect(lines, x + w - lw, y, lw, ch, caretColor);
                    } else if (screen.cursorShape() == TerminalScreen::CursorShape::Bar) {
                        addRect(lines, x, y, std::max(2.0f, lw), ch, caretColor);
                    } else if (screen.cursorShape() == TerminalScreen::CursorShape::Underline) {
                        addRect(lines, x, y + ch - 2 * lw, w, 2 * lw, caretColor);
                    }
                }
            }
            if (atlasFull)
                break;
            flushRun(grid.columns());
            RowNodes& nodes = root->rows[size_t(viewRow)];
            upload(nodes.background, backgrounds);
            upload(nodes.glyphs, glyphs);
            upload(nodes.lines, lines);
        }
        if (!atlasFull)
            break;
        // The atlas ran out of room: start it over and draw every row from it.
        m_atlas.clear();
        redrawAll = true;
        built = 0;
    }

    if (m_atlas.isDirty() || !root->texture) {
        QImage image = m_atlas.image();
        std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
        for (RowNodes& r : root->rows) {
            static_cast<QSGTextureMaterial*>(r.glyphs->material())->setTexture(texture.get());
            r.glyphs->markDirty(QSGNode::DirtyMaterial);
        }
        root->texture = std::move(texture);
        m_atlas.markUploaded();
    }
    if (rowsBuilt)
        *rowsBuilt = built;
    return root;
}

} // namespace qv

#include "terminal/TerminalRenderer.h"

#include "terminal/TerminalFontMetrics.h"
#include "terminal/TerminalGlyphMaterial.h"
#include "terminal/TerminalPalette.h"
#include "terminal/TerminalScreenSnapshot.h"
#include "terminal/TerminalSelection.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGSimpleRectNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QSGVertexColorMaterial>
#include <QScopeGuard>

#include <cmath>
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

QSGGeometryNode* glyphNode()
{
    auto* node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(TerminalGlyphMaterial::attributes(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setMaterial(new TerminalGlyphMaterial);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

struct GpuRow {
    QSGGeometryNode* background = nullptr;
    QSGGeometryNode* glyphs = nullptr;
    QSGGeometryNode* lines = nullptr;
};

struct SoftwareRow {
    QSGImageNode* node = nullptr;
    QImage image;
};

// A transform node, though it never moves anything: the software scene graph places a node
// added later by the state of its parent, which it records for transform nodes only.
struct RootNode : QSGTransformNode {
    bool software = false;
    QSGSimpleRectNode* background = nullptr;
    std::vector<GpuRow> gpuRows;
    std::vector<SoftwareRow> softwareRows;
    std::shared_ptr<QSGTexture> texture; // the shared atlas's, held while rows draw from it
    QSize textureSize;
    int columns = 0;
    QSizeF cell;
    uint64_t atlasEvictions = 0;

    int rowCount() const { return int(software ? softwareRows.size() : gpuRows.size()); }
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

void uploadRects(QSGGeometryNode* node, const std::vector<TerminalRenderer::Rect>& rects)
{
    static thread_local std::vector<QSGGeometry::ColoredPoint2D> v;
    v.clear();
    v.reserve(rects.size() * 6);
    for (const TerminalRenderer::Rect& r : rects) {
        const uchar cr = uchar(qRed(r.color)), cg = uchar(qGreen(r.color)), cb = uchar(qBlue(r.color));
        QSGGeometry::ColoredPoint2D p[4];
        p[0].set(r.x, r.y, cr, cg, cb, 255);
        p[1].set(r.x + r.w, r.y, cr, cg, cb, 255);
        p[2].set(r.x, r.y + r.h, cr, cg, cb, 255);
        p[3].set(r.x + r.w, r.y + r.h, cr, cg, cb, 255);
        v.insert(v.end(), {p[0], p[1], p[2], p[1], p[3], p[2]});
    }
    upload(node, v);
}

void uploadGlyphs(QSGGeometryNode* node, const std::vector<TerminalRenderer::Glyph>& glyphs)
{
    using V = TerminalGlyphMaterial::Vertex;
    static thread_local std::vector<V> v;
    v.clear();
    v.reserve(glyphs.size() * 6);
    for (const TerminalRenderer::Glyph& g : glyphs) {
        const uchar r = uchar(qRed(g.color)), gr = uchar(qGreen(g.color)), b = uchar(qBlue(g.color));
        const float l = float(g.source.x()), t = float(g.source.y());
        const float rt = l + float(g.source.width()), bt = t + float(g.source.height());
        const V p0{g.x, g.y, l, t, r, gr, b, 255};
        const V p1{g.x + g.w, g.y, rt, t, r, gr, b, 255};
        const V p2{g.x, g.y + g.h, l, bt, r, gr, b, 255};
        const V p3{g.x + g.w, g.y + g.h, rt, bt, r, gr, b, 255};
        v.insert(v.end(), {p0, p1, p2, p1, p3, p2});
    }
    upload(node, v);
}

// Paints a row on the CPU: backgrounds, glyph coverage blended in each glyph's colour, lines.
void paintRow(QImage& image, QRgb background, const TerminalRenderer::Row& row, float rowTop, qreal dpr,
    const QImage& atlas)
{
    image.fill(background);
    {
        QPainter p(&image);
        p.scale(dpr, dpr);
        for (const TerminalRenderer::Rect& r : row.backgrounds)
            p.fillRect(QRectF(r.x, r.y - rowTop, r.w, r.h), QColor::fromRgb(r.color));
    }
    for (const TerminalRenderer::Glyph& g : row.glyphs) {
        const int dx = int(std::lround(g.x * dpr));
        const int dy = int(std::lround((g.y - rowTop) * dpr));
        const int w = std::min(g.source.width(), image.width() - dx);
        const int h = std::min(g.source.height(), image.height() - dy);
        const uint cr = uint(qRed(g.color)), cg = uint(qGreen(g.color)), cb = uint(qBlue(g.color));
        for (int y = std::max(0, -dy); y < h; ++y) {
            const uchar* src = atlas.constScanLine(g.source.y() + y) + size_t(g.source.x()) * 4;
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(dy + y)) + dx;
            for (int x = std::max(0, -dx); x < w; ++x) {
                const uint a = src[4 * x + 3];
                if (!a)
                    continue;
                const QRgb d = dst[x];
                const uint na = 255 - a;
                dst[x] = qRgb(int((cr * a + uint(qRed(d)) * na + 127) / 255), int((cg * a + uint(qGreen(d)) * na + 127) / 255),
                    int((cb * a + uint(qBlue(d)) * na + 127) / 255));
            }
        }
    }
    if (!row.lines.empty()) {
        QPainter p(&image);
        p.scale(dpr, dpr);
        for (const TerminalRenderer::Rect& r : row.lines)
            p.fillRect(QRectF(r.x, r.y - rowTop, r.w, r.h), QColor::fromRgb(r.color));
    }
}

QRgb blend(QRgb over, QRgb under, qreal alpha)
{
    auto mix = [&](int a, int b) { return int(a * alpha + b * (1 - alpha) + 0.5); };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

} // namespace

TerminalRenderer::TerminalRenderer(TerminalSharedGlyphAtlas::Wake wake) : m_wake(std::move(wake)) {}

TerminalRenderer::~TerminalRenderer()
{
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex());
        m_shared->leave(m_wake);
    }
}

void TerminalRenderer::buildRow(const Frame& f, int viewRow, Row& out)
{
    const TerminalScreenSnapshot& screen = *f.snapshot;
    const TerminalFontMetrics& m = *f.metrics;
    const TerminalPalette& palette = *f.palette;
    const TerminalColors& colors = palette.colors();
    const bool reverse = screen.reverseVideo();
    const float cw = float(m.cellWidth());
    const float ch = float(m.cellHeight());
    const float lw = float(m.lineWidth());
    const QRgb defaultBg = reverse ? palette.foreground() : palette.background();
    const bool showCaret = screen.cursorVisible() && screen.scrollOffset() == 0;
    const QRgb caretColor = colors.caret.rgb();

    const TerminalCell* line = screen.line(viewRow);
    const int64_t absolute = screen.absoluteLine(viewRow);
    const bool selectedRow = f.selection && f.selection->intersectsLine(absolute);
    const bool caretRow = showCaret && viewRow == screen.cursorRow();
    // A focused caret blinks; an unfocused one stays as an outline.
    const bool caretLit = !f.focused || f.caretShown;
    const float y = float(viewRow) * ch;
    out.backgrounds.clear();
    out.glyphs.clear();
    out.lines.clear();
    int runStart = -1;
    QRgb runColor = 0;
    auto flushRun = [&](int end) {
        if (runStart >= 0 && runColor != defaultBg)
            out.backgrounds.push_back({float(runStart) * cw, y, float(end - runStart) * cw, ch, runColor});
        runStart = -1;
    };
    const int columns = screen.columns();
    for (int col = 0; col < columns; ++col) {
        const TerminalCell& cell = line[col];
        if (cell.code & TerminalCell::WideTail && col > 0 && line[col - 1].code & TerminalCell::Wide)
            continue; // drawn with its first half
        const bool wide = (cell.code & TerminalCell::Wide) && col + 1 < columns;
        const float w = cw * float(wide ? 2 : 1);
        QRgb fg = palette.cellForeground(cell, reverse);
        QRgb bg = palette.cellBackground(cell, reverse);
        if (selectedRow && f.selection->contains(absolute, col)) {
            bg = blend(colors.selection.rgb(), bg, colors.selectionAlpha);
            fg = colors.selectionForeground.rgb();
        }
        const bool caretHere = caretRow && col == screen.cursorColumn() && caretLit;
        if (caretHere && f.focused && screen.cursorShape() == TerminalCursorShape::Block) {
            bg = caretColor;
            fg = colors.caretText.rgb();
        }
        if (runStart < 0 || bg != runColor) {
            flushRun(col);
            runStart = col;
            runColor = bg;
        }
        const float x = float(col) * cw;
        const char32_t code = cell.ch();
        if (code && code != U' ') {
            const TerminalGrid::Marks* marks = cell.code & TerminalCell::Marks ? screen.marksAt(viewRow, col) : nullptr;
            const int style = ((cell.code & TerminalCell::Bold) ? 1 : 0) | ((cell.code & TerminalCell::Italic) ? 2 : 0);
            // A glyph the atlas cannot give now (left for a later frame, or no slot free of this
            // frame's glyphs) leaves its cell blank.
            if (const auto source = m_atlas->glyph(code, marks, style, wide))
                out.glyphs.push_back({x, y, w, ch, *source, fg});
        }
        if (const int underline = cell.underline()) {
            const float uy = y + float(m.underlinePosition());
            out.lines.push_back({x, uy, w, lw, fg});
            if (underline == 2)
                out.lines.push_back({x, std::max(y, uy - 2 * lw), w, lw, fg});
        }
        if (cell.code & TerminalCell::Strike)
            out.lines.push_back({x, y + float(m.ascent()) * 0.65f, w, lw, fg});
        if (caretHere) {
            if (!f.focused) { // an outline when the terminal is not focused
                out.lines.push_back({x, y, w, lw, caretColor});
                out.lines.push_back({x, y + ch - lw, w, lw, caretColor});
                out.lines.push_back({x, y, lw, ch, caretColor});
                out.lines.push_back({x + w - lw, y, lw, ch, caretColor});
            } else if (screen.cursorShape() == TerminalCursorShape::Bar) {
                out.lines.push_back({x, y, std::max(2.0f, lw), ch, caretColor});
            } else if (screen.cursorShape() == TerminalCursorShape::Underline) {
                out.lines.push_back({x, y + ch - 2 * lw, w, 2 * lw, caretColor});
            }
        }
    }
    flushRun(columns);
}

QSGNode* TerminalRenderer::root(QSGNode* oldRoot, QQuickWindow* window)
{
    const bool software = !QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
    auto* root = static_cast<RootNode*>(oldRoot);
    if (root && root->software != software) {
        delete root;
        root = nullptr;
    }
    if (!root) {
        root = new RootNode;
        root->software = software;
        root->background = new QSGSimpleRectNode;
        root->appendChildNode(root->background);
    }
    return root;
}

QSGNode* TerminalRenderer::update(QSGNode* oldRoot, QQuickWindow* window, const Frame& f, int* rowsBuilt)
{
    auto* root = static_cast<RootNode*>(this->root(oldRoot, window));
    const bool software = root->software;
    const TerminalScreenSnapshot& screen = *f.snapshot;
    const TerminalPalette& palette = *f.palette;
    const bool reverse = screen.reverseVideo();
    const float cw = float(f.metrics->cellWidth());
    const float ch = float(f.metrics->cellHeight());
    const QRgb defaultBg = reverse ? palette.foreground() : palette.background();

    bool redrawAll = f.redrawAll;
    if (!m_shared || m_atlasFontGeneration != f.fontGeneration || m_atlasDpr != f.devicePixelRatio) {
        if (m_shared) {
            std::lock_guard lock(m_shared->mutex());
            m_shared->leave(m_wake);
        }
        m_shared = TerminalSharedGlyphAtlas::acquire(window, *f.metrics, f.devicePixelRatio);
        std::lock_guard lock(m_shared->mutex());
        m_shared->join(m_wake);
        m_seenEvictions = m_shared->atlas().evictions();
        m_atlasFontGeneration = f.fontGeneration;
        m_atlasDpr = f.devicePixelRatio;
        redrawAll = true;
    }
    std::lock_guard atlasLock(m_shared->mutex());
    m_atlas = &m_shared->atlas();
    const auto releaseAtlas = qScopeGuard([this] { m_atlas = nullptr; });
    // Another pane gave away a slot that a row drawn before may show.
    if (m_atlas->evictions() != m_seenEvictions)
        redrawAll = true;
    if (root->columns != screen.columns() || root->cell != QSizeF(cw, ch)) {
        root->columns = screen.columns();
        root->cell = QSizeF(cw, ch);
        redrawAll = true;
    }
    // The rows are laid out from the grid's corner; the background fills the whole item,
    // margin included.
    QMatrix4x4 origin;
    origin.translate(float(f.origin.x()), float(f.origin.y()));
    if (root->matrix() != origin)
        root->setMatrix(origin);
    const QRectF bounds(-f.origin, f.size);
    if (software && root->background->rect() != bounds && !root->background->rect().isEmpty()) {
        // The software scene graph repaints only what changed, and a rectangle that shrinks
        // leaves its old pixels behind; a new node marks the whole old area for repainting.
        root->removeChildNode(root->background);
        delete root->background;
        root->background = new QSGSimpleRectNode;
        root->prependChildNode(root->background);
    }
    root->background->setRect(bounds);
    root->background->setColor(QColor::fromRgb(defaultBg));

    // One set of nodes per visible row.
    const int rows = screen.rows();
    while (root->rowCount() > rows) {
        if (software) {
            QSGImageNode* node = root->softwareRows.back().node;
            root->softwareRows.pop_back();
            root->removeChildNode(node);
            delete node;
        } else {
            const GpuRow r = root->gpuRows.back();
            root->gpuRows.pop_back();
            root->removeChildNode(r.background);
            root->removeChildNode(r.glyphs);
            root->removeChildNode(r.lines);
            delete r.background;
            delete r.glyphs;
            delete r.lines;
        }
    }
    while (root->rowCount() < rows) {
        if (software) {
            SoftwareRow r;
            r.node = window->createImageNode();
            r.node->setOwnsTexture(true);
            // The software renderer reads a node's texture as soon as it joins a tree that is
            // already shown (a pane that grows rows): it must have one before it is appended.
            r.image = QImage(1, 1, QImage::Format_RGB32);
            r.image.fill(QColor::fromRgb(defaultBg));
            r.node->setTexture(window->createTextureFromImage(r.image));
            root->appendChildNode(r.node);
            root->softwareRows.push_back(std::move(r));
        } else {
            const GpuRow r{colouredNode(), glyphNode(), colouredNode()};
            if (root->texture)
                static_cast<TerminalGlyphMaterial*>(r.glyphs->material())->setAtlas(root->texture.get(), root->textureSize);
            root->appendChildNode(r.background);
            root->appendChildNode(r.glyphs);
            root->appendChildNode(r.lines);
            root->gpuRows.push_back(r);
        }
        redrawAll = true;
    }

    // A slot taken from a glyph that an unchanged row still shows would draw the wrong glyph
    // there, so a frame that evicts draws every row; its own glyphs are never evicted.
    m_atlas->beginFrame(f.glyphBudgetNs);
    int built = 0;
    for (;;) {
        const uint64_t evictionsBefore = m_atlas->evictions();
        built = 0;
        m_rowsLeftForLater.clear();
        for (int viewRow = 0; viewRow < rows; ++viewRow) {
            if (!redrawAll && !screen.isDamaged(viewRow))
                continue;
            ++built;
            const int deferredBefore = m_atlas->deferredThisFrame();
            buildRow(f, viewRow, m_row);
            if (m_atlas->deferredThisFrame() != deferredBefore)
                m_rowsLeftForLater.push_back(viewRow);
            if (software) {
                SoftwareRow& r = root->softwareRows[size_t(viewRow)];
                const QSize px(int(std::ceil((f.size.width() - f.origin.x()) * f.devicePixelRatio)), int(std::ceil(ch * f.devicePixelRatio)));
                if (r.image.size() != px)
                    r.image = QImage(px.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
                paintRow(r.image, defaultBg, m_row, float(viewRow) * ch, f.devicePixelRatio, m_atlas->image());
                r.node->setTexture(window->createTextureFromImage(r.image));
                r.node->setRect(QRectF(0, qreal(viewRow) * ch, qreal(r.image.width()) / f.devicePixelRatio, ch));
            } else {
                GpuRow& nodes = root->gpuRows[size_t(viewRow)];
                uploadRects(nodes.background, m_row.backgrounds);
                uploadGlyphs(nodes.glyphs, m_row.glyphs);
                uploadRects(nodes.lines, m_row.lines);
            }
        }
        // Rows left unchanged may show a slot this frame gave away: one more pass draws them
        // all, also when some glyphs were left for a later frame (those rows are listed).
        const bool evicted = m_atlas->evictions() != evictionsBefore;
        if (evicted)
            m_shared->wakeOthers(m_wake);
        if (software || !evicted || redrawAll)
            break;
        redrawAll = true;
    }
    m_seenEvictions = m_atlas->evictions();

    if (!software) {
        std::shared_ptr<QSGTexture> texture = m_shared->texture();
        if (m_atlas->isDirty() || !texture) {
            texture.reset(window->createTextureFromImage(m_atlas->image(), QQuickWindow::TextureHasAlphaChannel));
            texture->setFiltering(QSGTexture::Nearest);
            m_shared->setTexture(texture);
            m_atlas->markUploaded();
            // The other panes let their older texture go on their next frame.
            m_shared->wakeOthers(m_wake);
        }
        if (root->texture != texture) {
            root->textureSize = texture->textureSize();
            for (GpuRow& r : root->gpuRows) {
                static_cast<TerminalGlyphMaterial*>(r.glyphs->material())->setAtlas(texture.get(), root->textureSize);
                r.glyphs->markDirty(QSGNode::DirtyMaterial);
            }
            root->texture = std::move(texture);
        }
    }
    if (rowsBuilt)
        *rowsBuilt = built;
    return root;
}

} // namespace qv

#include "terminal/TerminalGlyphAtlas.h"

#include "terminal/TerminalFontMetrics.h"

#include <QElapsedTimer>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace qv {

void TerminalGlyphAtlas::setFont(const TerminalFontMetrics* metrics, qreal devicePixelRatio)
{
    m_metrics = metrics;
    m_dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    m_cellW = int(std::ceil(metrics->cellWidth() * m_dpr));
    m_cellH = int(std::ceil(metrics->cellHeight() * m_dpr));
    clear();
}

void TerminalGlyphAtlas::clear()
{
    m_plain.clear();
    m_composed.clear();
    m_slots.clear();
    m_shelves.clear();
    m_lru = Lru{};
    m_nextShelfY = 0;
    int size = std::min(kInitialSize, m_maxSize);
    while (size < m_maxSize && (size < 2 * m_cellW || size < m_cellH))
        size *= 2;
    m_image = QImage(size, size, QImage::Format_RGBA8888_Premultiplied);
    m_image.fill(Qt::transparent);
    m_dirty = true;
}

void TerminalGlyphAtlas::beginFrame(int64_t drawBudgetNs)
{
    ++m_frame;
    m_drawBudgetNs = drawBudgetNs;
    m_drawnNs = 0;
    m_drawnThisFrame = 0;
    m_deferred = 0;
}

std::optional<QRect> TerminalGlyphAtlas::glyph(char32_t code, const TerminalGrid::Marks* marks, int style, bool wide)
{
    if (!m_metrics)
        return std::nullopt;
    if (!marks) {
        const quint64 key = (quint64(code) << 3) | (quint64(style & 3) << 1) | quint64(wide);
        return findOrDraw(m_plain, key, [&] { return QString::fromUcs4(&code, 1); }, style, wide);
    }
    QString text = QString::fromUcs4(&code, 1);
    for (char32_t m : marks->chars)
        if (m)
            text += QString::fromUcs4(&m, 1);
    QString key = text;
    key += QChar(u'0' + (style & 3));
    key += QChar(wide ? u'w' : u'n');
    return findOrDraw(m_composed, key, [&] { return text; }, style, wide);
}

template <class Key, class Text>
std::optional<QRect> TerminalGlyphAtlas::findOrDraw(QHash<Key, int>& index, const Key& key, Text&& text, int style, bool wide)
{
    if (auto it = index.constFind(key); it != index.cend()) {
        touch(it.value());
        return glyphRect(it.value(), wide);
    }
    // Drawing a glyph costs a text layout (a fallback font's first glyph much more): a screen
    // of new ones is spread over frames rather than holding one frame's sync.
    if (m_drawBudgetNs > 0 && m_drawnThisFrame >= kGlyphsPerFrameAtLeast && m_drawnNs >= m_drawBudgetNs) {
        ++m_deferred;
        return std::nullopt;
    }
    const auto slot = allocate();
    if (!slot)
        return std::nullopt;
    Slot& s = m_slots[size_t(*slot)];
    if constexpr (std::is_same_v<Key, QString>)
        s.composedKey = key;
    else
        s.plainKey = key;
    index.insert(key, *slot);
    QElapsedTimer drawing;
    drawing.start();
    draw(text(), style, s.rect);
    m_drawnNs += drawing.nsecsElapsed();
    ++m_drawnThisFrame;
    return glyphRect(*slot, wide);
}

QRect TerminalGlyphAtlas::glyphRect(int index, bool wide) const
{
    const QRect& slot = m_slots[size_t(index)].rect;
    return wide ? slot : QRect(slot.x(), slot.y(), m_cellW, m_cellH);
}

std::optional<int> TerminalGlyphAtlas::allocate()
{
    if (m_lru.free.empty() && !addShelf() && !grow()) {
        // Full at the largest size: the glyph used least recently gives up its slot, unless
        // even that one is on screen in this frame.
        const int victim = m_lru.head;
        if (victim < 0 || m_slots[size_t(victim)].lastUse >= m_frame)
            return std::nullopt;
        Slot& old = m_slots[size_t(victim)];
        if (old.composedKey.isEmpty())
            m_plain.remove(old.plainKey);
        else
            m_composed.remove(old.composedKey);
        old.composedKey.clear();
        unlink(victim);
        m_lru.free.push_back(victim);
        ++m_evictions;
    }
    if (m_lru.free.empty() && !addShelf())
        return std::nullopt;
    const int index = m_lru.free.back();
    m_lru.free.pop_back();
    touch(index);
    return index;
}

bool TerminalGlyphAtlas::addShelf()
{
    if (m_nextShelfY + m_cellH > m_image.height())
        return false;
    m_shelves.push_back(m_nextShelfY);
    addSlots(m_nextShelfY, 0);
    m_nextShelfY += m_cellH;
    return !m_lru.free.empty();
}

bool TerminalGlyphAtlas::grow()
{
    if (m_image.width() * 2 > m_maxSize)
        return false;
    const int oldWidth = m_image.width();
    QImage bigger(oldWidth * 2, oldWidth * 2, m_image.format());
    bigger.fill(Qt::transparent);
    const qsizetype rowBytes = m_image.bytesPerLine();
    for (int y = 0; y < m_image.height(); ++y)
        std::memcpy(bigger.scanLine(y), m_image.constScanLine(y), size_t(rowBytes));
    m_image = std::move(bigger);
    // Every shelf gets longer; the new rows below take new shelves as they are needed. Slots
    // keep their pixels, so rows already built from them stay valid.
    for (int y : m_shelves)
        addSlots(y, oldWidth);
    m_dirty = true;
    return addShelf() || !m_lru.free.empty();
}

void TerminalGlyphAtlas::addSlots(int y, int fromX)
{
    const int w = 2 * m_cellW;
    for (int x = fromX; x + w <= m_image.width(); x += w) {
        Slot slot;
        slot.rect = QRect(x, y, w, m_cellH);
        m_slots.push_back(std::move(slot));
        m_lru.free.push_back(int(m_slots.size()) - 1);
    }
}

void TerminalGlyphAtlas::unlink(int index)
{
    Slot& s = m_slots[size_t(index)];
    if (s.prev >= 0)
        m_slots[size_t(s.prev)].next = s.next;
    else
        m_lru.head = s.next;
    if (s.next >= 0)
        m_slots[size_t(s.next)].prev = s.prev;
    else
        m_lru.tail = s.prev;
    s.prev = s.next = -1;
}

void TerminalGlyphAtlas::append(int index)
{
    Slot& s = m_slots[size_t(index)];
    s.prev = m_lru.tail;
    s.next = -1;
    if (m_lru.tail >= 0)
        m_slots[size_t(m_lru.tail)].next = index;
    else
        m_lru.head = index;
    m_lru.tail = index;
}

void TerminalGlyphAtlas::touch(int index)
{
    m_slots[size_t(index)].lastUse = m_frame;
    if (m_lru.tail == index)
        return;
    if (m_slots[size_t(index)].prev >= 0 || m_lru.head == index)
        unlink(index);
    append(index);
}

void TerminalGlyphAtlas::draw(const QString& text, int style, const QRect& px)
{
    QPainter p(&m_image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(px, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipRect(px);
    p.scale(m_dpr, m_dpr);
    p.setFont(m_metrics->variant(style));
    p.setPen(Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(QPointF(px.x() / m_dpr, px.y() / m_dpr + m_metrics->ascent()), text);
    p.end();
    m_dirty = true;
}

} // namespace qv

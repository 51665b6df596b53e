#include "terminal/TerminalView.h"

#include "terminal/TerminalInputEncoder.h"
#include "terminal/TerminalRenderer.h"
#include "terminal/TerminalScreenSnapshot.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QThread>

#include <cmath>
#include <utility>

namespace qv {

TerminalView::TerminalView(QQuickItem* parent) : TerminalView(TerminalOptions{}, parent) {}

TerminalView::TerminalView(const TerminalOptions& options, QQuickItem* parent)
    : QQuickItem(parent), m_terminal(std::make_unique<LocalProcessTerminal>(options)), m_metrics(TerminalFontMetrics::defaultFont())
{
    init();
}

TerminalView::~TerminalView() = default;

void TerminalView::init()
{
    setFlag(ItemHasContents);
    // Nothing a program prints may draw over the pane's neighbours, whatever the grid's size.
    setClip(true);
    setFlag(ItemIsFocusScope);
    setFlag(ItemAcceptsInputMethod);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    // Hover carries pointer motion with no button held to programs that ask for it (mode 1003).
    setAcceptHoverEvents(true);
    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &TerminalView::blink);
    // The caret rests, shown, when the application stops the blinking after a while without
    // input, and blinks again when it gives the flash time back.
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &TerminalView::restartBlink);
    m_paceTimer = new QTimer(this);
    m_paceTimer->setSingleShot(true);
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paceTimer, &QTimer::timeout, this, &TerminalView::requestOutputFrame);
    m_clock.start();
    connect(m_terminal.get(), &LocalProcessTerminal::contentChanged, this, &TerminalView::contentChanged);
    m_terminal->setOutputReceiver([this](const char* bytes, size_t length) { receiveChildOutput(bytes, length); });
    // A view built with a parent already in a window heard of that scene before this class
    // was complete: its frames are watched from here.
    watchFrames(window());
}

bool TerminalView::startProcess(const QString& executable, const QStringList& arguments,
    const QStringList& environment, const QString& workingDirectory)
{
    return bool(m_terminal->startProcess(executable, arguments, environment, workingDirectory));
}

void TerminalView::setFont(const QFont& font)
{
    if (font == m_metrics.font())
        return;
    m_metrics = TerminalFontMetrics(font);
    ++m_fontGeneration;
    emit fontChanged();
    fitGridToSize();
    requestFullRedraw();
}

void TerminalView::setColors(const TerminalColors& colors, bool derivedExtendedPalette)
{
    m_palette.setColors(colors, derivedExtendedPalette);
    requestFullRedraw();
}

void TerminalView::applyChrome(const TerminalChrome& chrome, bool derivedExtendedPalette)
{
    if (chrome.id == m_appliedChromeID && derivedExtendedPalette == m_appliedDerived)
        return;
    m_appliedChromeID = chrome.id;
    m_appliedDerived = derivedExtendedPalette;
    setColors(TerminalColors::fromChrome(chrome), derivedExtendedPalette);
}

void TerminalView::setScrollOffset(int lines)
{
    {
        TerminalScreen::Lock lock(m_terminal->screen());
        lines = std::clamp(lines, 0, m_terminal->screen().grid().scrollbackCount());
    }
    if (lines == m_scrollOffset)
        return;
    m_scrollOffset = lines;
    emit scrollOffsetChanged();
    requestFullRedraw();
}

void TerminalView::requestFullRedraw()
{
    m_redrawAll = true;
    update();
}

void TerminalView::contentChanged()
{
    // A suspended view catches up when it resumes (a full redraw and one more call here).
    if (m_drawingSuspended)
        return;
    // Without the screen's lock: this runs for every delivery during a flood, and a parser
    // holding the lock while off the processor would stall the GUI thread for as long.
    const TerminalScreen::Glance screen = m_terminal->screen().glance();
    bool sizeChanged = false;
    bool scrolledChanged = false;
    bool selectionCleared = false;
    if (screen.alternate != m_wasAlternate) {
        // Another screen: a selection made on the old one means nothing here.
        m_wasAlternate = screen.alternate;
        if (!m_selection.isEmpty()) {
            m_selection.clear();
            selectionCleared = true;
        }
        m_redrawAll = true;
    }
    // While the user reads the history, new output must not move the text under them.
    if (m_scrollOffset > 0 && screen.linesScrolled != m_lastLinesScrolled) {
        const int moved = int(std::min<uint64_t>(screen.linesScrolled - m_lastLinesScrolled, uint64_t(INT32_MAX)));
        m_scrollOffset = std::min(m_scrollOffset + moved, screen.scrollbackCount);
        scrolledChanged = true;
    }
    m_lastLinesScrolled = screen.linesScrolled;
    if (screen.columns != m_lastColumns || screen.rows != m_lastRows) {
        m_lastColumns = screen.columns;
        m_lastRows = screen.rows;
        sizeChanged = true;
    }
    if (selectionCleared)
        emit selectionChanged();
    if (scrolledChanged)
        emit scrollOffsetChanged();
    if (sizeChanged)
        emit gridSizeChanged();
    restartBlink();
    scheduleOutputFrame();
}

void TerminalView::scheduleOutputFrame()
{
    if (const int64_t cost = m_frameCostNs.exchange(0, std::memory_order_acq_rel); cost > 0)
        m_pacer.frameCost(cost);
    const int64_t now = m_clock.nsecsElapsed();
    const int64_t delay = m_pacer.delay(now);
    if (delay == 0) {
        m_paceTimer->stop();
        requestOutputFrame();
        return;
    }
    // Already due: the frame it asks for shows this output too.
    if (!m_paceTimer->isActive())
        m_paceTimer->start(int((delay + 999'999) / 1'000'000));
}

void TerminalView::requestOutputFrame()
{
    // While the render thread still draws or presents the last frame, asking for the next one
    // would hold this thread in the sync until it is done (a software rasteriser under load
    // takes tens to hundreds of milliseconds for a large window, the copy to the display
    // included): the frame is asked for once that one has ended. A frame that never ends holds
    // output back for kFrameOverdueNs at most.
    m_report->frameWanted.store(true);
    const int64_t since = m_frameBegunNs.load();
    if (since >= 0 && m_clock.nsecsElapsed() - since < kFrameOverdueNs) {
        if (!m_paceTimer->isActive())
            m_paceTimer->start(int(kFrameOverdueNs / 1'000'000));
        return;
    }
    if (!m_report->frameWanted.exchange(false))
        return;
    m_paceTimer->stop();
    m_frameBegunNs.store(-1);
    m_pacer.drawn(m_clock.nsecsElapsed());
    update(); // coalesced by the scene graph into one frame
}

void TerminalView::watchFrames(QQuickWindow* window)
{
    if (m_frameWindow == window)
        return;
    for (const QMetaObject::Connection& c : m_frameConnections)
        QObject::disconnect(c);
    m_frameConnections.clear();
    m_frameBegunNs.store(-1);
    m_frameWindow = window;
    if (!window)
        return;
    // On the render thread. A frame for the screen runs from its beginning to its end after
    // the swap; a grab of the window (the GUI thread waits through all of it) is no such frame.
    m_frameConnections.push_back(connect(window, &QQuickWindow::beforeFrameBegin, this, [this] {
        m_frameBegunNs.store(m_clock.nsecsElapsed());
    }, Qt::DirectConnection));
    m_frameConnections.push_back(connect(window, &QQuickWindow::afterFrameEnd, this, [this] {
        m_frameBegunNs.store(-1);
        if (m_report->frameWanted.load())
            QMetaObject::invokeMethod(this, &TerminalView::requestOutputFrame, Qt::QueuedConnection);
    }, Qt::DirectConnection));
    // A frame's cost, from syncing the items to the end of rendering (the swap after it may
    // wait for the display's refresh, which is no cost).
    m_frameConnections.push_back(connect(window, &QQuickWindow::beforeSynchronizing, this, [this] {
        m_frameStartNs.store(m_clock.nsecsElapsed(), std::memory_order_release);
    }, Qt::DirectConnection));
    m_frameConnections.push_back(connect(window, &QQuickWindow::afterRendering, this, [this] {
        const int64_t start = m_frameStartNs.exchange(-1, std::memory_order_acq_rel);
        if (start >= 0)
            m_frameCostNs.store(m_clock.nsecsElapsed() - start, std::memory_order_release);
    }, Qt::DirectConnection));
}

void TerminalView::restartBlink()
{
    const TerminalScreen::Glance screen = m_terminal->screen().glance();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    const bool blinks = flash > 0 && hasActiveFocus() && screen.cursorBlinks && screen.cursorVisible && isVisible()
        && !m_drawingSuspended;
    if (!m_caretShown) {
        m_caretShown = true;
        requestCaretFrame();
    }
    if (!blinks) {
        m_blinkTimer->stop();
        return;
    }
    m_blinkTimer->start(flash / 2);
}

void TerminalView::requestCaretFrame()
{
    // The caret's row is marked for redrawing by the frame itself, which holds the screen's
    // lock anyway; and the frame waits, as output does, for one still being drawn.
    m_caretDamaged = true;
    m_report->frameWanted.store(true);
    requestOutputFrame();
}

void TerminalView::setDrawingSuspended(bool suspended)
{
    if (suspended == m_drawingSuspended)
        return;
    m_drawingSuspended = suspended;
    restartBlink();
}

void TerminalView::blink()
{
    m_caretShown = !m_caretShown;
    requestCaretFrame();
}

namespace {

// A pane's node. The sync, which holds the GUI thread, copies the rows that changed and what
// else the frame reads; laying the rows out and drawing new glyphs (a fallback font's first
// glyph alone can take tens of milliseconds) run in the render pass, while the GUI thread goes
// on. So everything that work reads lives here, never in the item, which the GUI thread may
// change or delete meanwhile. A transform node (that never moves) rather than a plain one: the
// software scene graph places a changed node by its parent's state, and keeps none for plain
// nodes.
class TerminalFrameNode final : public QSGTransformNode {
public:
    TerminalFrameNode(QQuickWindow* window, std::shared_ptr<TerminalView::FrameReport> report)
        : m_window(window), m_report(std::move(report)),
          // Another pane's new glyphs or evictions ask for a frame here as output does.
          m_renderer(TerminalSharedGlyphAtlas::Wake(m_report, &m_report->frameWanted)),
          m_metrics(TerminalFontMetrics::defaultFont())
    {
        setFlag(UsePreprocess);
        // In the tree from the start, so the rows added under it later have a known parent.
        appendChildNode(m_renderer.root(nullptr, window));
    }

    TerminalScreenSnapshot& snapshot() { return m_snapshot; }

    // In the sync: the frame the next render pass lays out.
    void prepare(const TerminalRenderer::Frame& frame, const TerminalPalette& palette, const TerminalFontMetrics& metrics,
        const TerminalSelection& selection)
    {
        m_frame = frame;
        m_palette = palette;
        if (frame.fontGeneration != m_metricsGeneration) {
            m_metrics = metrics;
            m_metricsGeneration = frame.fontGeneration;
        }
        m_selection = selection;
        m_frame.snapshot = &m_snapshot;
        m_frame.palette = &m_palette;
        m_frame.metrics = &m_metrics;
        m_frame.selection = &m_selection;
        m_pending = true;
    }

    void preprocess() override
    {
        if (!std::exchange(m_pending, false))
            return;
        int built = 0;
        // Made for this window's kind of scene graph, which a window keeps: update() keeps it.
        [[maybe_unused]] QSGNode* const root = m_renderer.update(firstChild(), m_window, m_frame, &built);
        Q_ASSERT(root == firstChild());
        m_snapshot.clearDamage();
        const std::vector<int>& later = m_renderer.rowsLeftForLater();
        for (int row : later)
            m_snapshot.damageRow(row);
        m_report->rowsBuilt.store(built);
        m_report->rowsLeftForLater.store(int(later.size()));
        if (!later.empty())
            m_report->frameWanted.store(true); // asked for when this frame ends
        m_report->framesDrawn.fetch_add(1);
    }

private:
    QQuickWindow* m_window;
    std::shared_ptr<TerminalView::FrameReport> m_report;
    TerminalRenderer m_renderer;
    TerminalScreenSnapshot m_snapshot;
    TerminalRenderer::Frame m_frame;
    TerminalPalette m_palette;
    TerminalFontMetrics m_metrics;
    int m_metricsGeneration = -1;
    TerminalSelection m_selection;
    bool m_pending = false;
};

} // namespace

QSGNode* TerminalView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // The scene graph syncs hidden items too; a suspended terminal keeps its damage for the
    // frame that resumes it.
    if (m_drawingSuspended)
        return oldNode;
    auto* node = static_cast<TerminalFrameNode*>(oldNode);
    if (!node) {
        node = new TerminalFrameNode(window(), m_report);
        m_redrawAll = true; // a new node starts from an empty copy of the screen
    }
    TerminalScreen& screen = m_terminal->screen();
    // With a render thread, a frame for the screen waits only briefly for the screen: when the
    // parse thread was taken off the processor holding it, the frame keeps what it showed
    // (the GUI thread waits in this sync) and the next frame draws. A grab always waits.
    const bool screenFrame = QThread::currentThread() != thread() && m_frameBegunNs.load() >= 0;
    {
        // Held only while the rows that changed are copied, so the frame shows one state of
        // the screen; they are laid out from the copy while the parser goes on.
        TerminalScreen::TryLock lock(screen, screenFrame ? kDrawLockWaitNs : -1);
        if (!lock.owns()) {
            m_report->frameWanted.store(true); // asked for when this frame ends
            return node;
        }
        if (std::exchange(m_caretDamaged, false))
            screen.grid().damageRow(screen.cursorRow());
        node->snapshot().take(screen, m_scrollOffset, m_redrawAll);
    }
    TerminalRenderer::Frame frame;
    frame.fontGeneration = m_fontGeneration;
    frame.focused = hasActiveFocus();
    frame.caretShown = m_caretShown;
    frame.devicePixelRatio = m_scaleOverride > 0 ? m_scaleOverride : window() ? window()->effectiveDevicePixelRatio() : 1;
    frame.size = size();
    frame.origin = gridOrigin();
    frame.redrawAll = m_redrawAll;
    // A frame for the screen also spreads a screenful of new glyphs over the next few; a grab
    // (no frame begun) draws them all at once. A scene graph rendering on the GUI thread begins
    // its grabs as frames, so there every frame draws everything.
    frame.glyphBudgetNs = screenFrame ? kGlyphBudgetNs : 0;
    node->prepare(frame, m_palette, m_metrics, m_selection);
    m_redrawAll = false;
    return node;
}

void TerminalView::setScaleOverride(qreal scale)
{
    if (scale == m_scaleOverride)
        return;
    m_scaleOverride = scale;
    requestFullRedraw();
}

void TerminalView::releaseResources()
{
    m_redrawAll = true;
}

void TerminalView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        fitGridToSize();
}

void TerminalView::fitGridToSize()
{
    if (width() <= 0 || height() <= 0)
        return;
    const QPointF origin = gridOrigin();
    m_terminal->resize(m_metrics.columnsFor(width() - 2 * origin.x()), m_metrics.rowsFor(height() - 2 * origin.y()));
    requestFullRedraw();
}

QPoint TerminalView::cellAt(const QPointF& position) const
{
    const QPointF at = position - gridOrigin();
    const int column = std::clamp(int(std::floor(at.x() / m_metrics.cellWidth())), 0, columns() - 1);
    const int row = std::clamp(int(std::floor(at.y() / m_metrics.cellHeight())), 0, rows() - 1);
    return {column, row};
}

void TerminalView::copySelection()
{
    if (m_selection.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(selectedText());
}

void TerminalView::pasteClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        pasteText(clipboard->text(QClipboard::Clipboard));
}

void TerminalView::pastePrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection())
        pasteText(clipboard->text(QClipboard::Selection));
}

void TerminalView::pasteText(const QString& text)
{
    if (text.isEmpty())
        return;
    setScrollOffset(0);
    m_terminal->paste(text);
}

void TerminalView::offerPrimarySelection()
{
    if (m_selection.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TerminalView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    emit selectionChanged();
    requestFullRedraw();
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Shift chords are the app's (copy, paste and scrolling here); plain Ctrl and Alt
    // chords all go to the program.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        switch (event->key()) {
        case Qt::Key_C: copySelection(); return;
        case Qt::Key_V: pasteClipboard(); return;
        default: break;
        }
    }
    if (mods == Qt::ShiftModifier) {
        const int page = std::max(1, rows() - 1);
        switch (event->key()) {
        case Qt::Key_Insert: pastePrimarySelection(); return;
        case Qt::Key_PageUp: setScrollOffset(m_scrollOffset + page); return;
        case Qt::Key_PageDown: setScrollOffset(m_scrollOffset - page); return;
        default: break;
        }
    }
    bool sent = false;
    {
        TerminalScreen::Lock lock(m_terminal->screen());
        sent = TerminalInputEncoder::sendKey(m_terminal->screen(), event->key(), mods, event->text());
    }
    if (sent) {
        setScrollOffset(0);
        event->accept();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty()) {
        setScrollOffset(0);
        m_terminal->send(event->commitString());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const TerminalScreen& s = m_terminal->screen();
        TerminalScreen::Lock lock(s);
        return QRectF(gridOrigin() + QPointF(s.cursorColumn() * m_metrics.cellWidth(), s.cursorRow() * m_metrics.cellHeight()),
            QSizeF(m_metrics.cellWidth(), m_metrics.cellHeight()));
    }
    if (query == Qt::ImEnabled)
        return true;
    return QQuickItem::inputMethodQuery(query);
}

bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps the mouse for selecting even while the program reads it.
    TerminalScreen::Lock lock(m_terminal->screen());
    return m_terminal->screen().mouseMode() != TerminalScreen::MouseMode::None && !(modifiers & Qt::ShiftModifier);
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    const QPoint cell = cellAt(event->position());
    TerminalScreen& screen = m_terminal->screen();
    TerminalScreen::Lock lock(screen);
    if (reportsMouse(event->modifiers()) && m_scrollOffset == 0) {
        const VTermModifier mod = TerminalInputEncoder::modifiers(event->modifiers());
        screen.sendMouseMove(cell.y(), cell.x(), mod);
        if (const int button = TerminalInputEncoder::mouseButton(event->button()))
            screen.sendMouseButton(button, true, mod);
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // Shift+middle click lands here even while the program reads the mouse.
        pastePrimarySelection();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool again = now - m_lastClickMs <= interval && cell == m_lastClickCell;
    m_clickCount = again ? (m_clickCount % 3) + 1 : 1;
    m_lastClickMs = now;
    m_lastClickCell = cell;
    const TerminalSelection::Point at = TerminalSelection::pointAt(screen, cell.y() - m_scrollOffset, cell.x());
    if (m_clickCount > 1) {
        m_selection.start(screen, at, m_clickCount == 2 ? TerminalSelection::Mode::Word : TerminalSelection::Mode::Line);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        m_selection.extend(screen, at);
    } else {
        // The selection starts once the pointer moves (see mouseMoveEvent).
        m_selection.clear();
        m_pressPoint = at;
    }
    m_selecting = true;
    emit selectionChanged();
    requestFullRedraw();
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint cell = cellAt(event->position());
    TerminalScreen& screen = m_terminal->screen();
    TerminalScreen::Lock lock(screen);
    if (reportsMouse(event->modifiers()) && m_scrollOffset == 0 && !m_selecting) {
        screen.sendMouseMove(cell.y(), cell.x(), TerminalInputEncoder::modifiers(event->modifiers()));
        return;
    }
    if (!m_selecting)
        return;
    const TerminalSelection::Point at = TerminalSelection::pointAt(screen, cell.y() - m_scrollOffset, cell.x());
    if (m_selection.isEmpty()) {
        if (at == m_pressPoint)
            return; // a click without a drag selects nothing
        m_selection.start(screen, m_pressPoint, TerminalSelection::Mode::Character);
    }
    m_selection.extend(screen, at);
    emit selectionChanged();
    requestFullRedraw();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    TerminalScreen& screen = m_terminal->screen();
    TerminalScreen::Lock lock(screen);
    if (m_selecting) {
        m_selecting = false;
        offerPrimarySelection();
        return;
    }
    if (reportsMouse(event->modifiers()) && m_scrollOffset == 0) {
        const QPoint cell = cellAt(event->position());
        const VTermModifier mod = TerminalInputEncoder::modifiers(event->modifiers());
        screen.sendMouseMove(cell.y(), cell.x(), mod);
        if (const int button = TerminalInputEncoder::mouseButton(event->button()))
            screen.sendMouseButton(button, false, mod);
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Every click also arrives as a press, where clicks are counted.
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    // Touchpads send fractions of a notch: they add up to whole steps. A change of direction
    // starts over.
    const int delta = event->angleDelta().y();
    if ((delta > 0 && m_wheelRemainder < 0) || (delta < 0 && m_wheelRemainder > 0))
        m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps == 0) {
        event->accept();
        return;
    }
    TerminalScreen& screen = m_terminal->screen();
    TerminalScreen::Lock lock(screen);
    if (reportsMouse(event->modifiers()) && m_scrollOffset == 0) {
        const QPoint cell = cellAt(event->position());
        TerminalInputEncoder::sendWheel(screen, cell.y(), cell.x(), steps, event->modifiers());
    } else if (screen.isAlternateScreen()) {
        // A full-screen program without mouse reporting scrolls with the arrow keys.
        for (int i = 0; i < 3 * std::abs(steps); ++i)
            screen.sendKey(steps > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
    } else {
        setScrollOffset(m_scrollOffset + 3 * steps);
    }
    event->accept();
}

void TerminalView::hoverEnterEvent(QHoverEvent* event)
{
    reportMotion(event);
    QQuickItem::hoverEnterEvent(event);
}

void TerminalView::hoverMoveEvent(QHoverEvent* event)
{
    reportMotion(event);
    QQuickItem::hoverMoveEvent(event);
}

void TerminalView::reportMotion(QHoverEvent* event)
{
    // Hover arrives with every frame while the pointer is over the pane: only a program that
    // asked for motion is worth the screen's lock.
    TerminalScreen& screen = m_terminal->screen();
    if (screen.glance().mouseMode != TerminalScreen::MouseMode::Move || (event->modifiers() & Qt::ShiftModifier)
        || m_scrollOffset != 0)
        return;
    TerminalScreen::Lock lock(screen);
    if (screen.mouseMode() == TerminalScreen::MouseMode::Move) {
        const QPoint cell = cellAt(event->position());
        screen.sendMouseMove(cell.y(), cell.x(), TerminalInputEncoder::modifiers(event->modifiers()));
    }
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QQuickItem::focusInEvent(event);
    m_terminal->setFocused(true);
    restartBlink();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QQuickItem::focusOutEvent(event);
    m_terminal->setFocused(false);
    restartBlink();
}

void TerminalView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        requestFullRedraw();
    if (change == ItemSceneChange)
        watchFrames(value.window);
}

} // namespace qv

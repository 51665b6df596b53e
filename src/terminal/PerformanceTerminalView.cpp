#include "terminal/PerformanceTerminalView.h"

#include "app/ViewFocus.h"
#include "telemetry/Perf.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace qv {

PerformanceTerminalView::PerformanceTerminalView(QQuickItem* parent) : TerminalView(parent)
{
    init();
}

PerformanceTerminalView::PerformanceTerminalView(const TerminalOptions& options, QQuickItem* parent)
    : TerminalView(options, parent)
{
    init();
}

PerformanceTerminalView::~PerformanceTerminalView()
{
    watchWindow(nullptr);
}

void PerformanceTerminalView::init()
{
    m_appliedSize = size();
    // Output parsed on the terminal's own thread is only counted here; while the pane is
    // suspended nothing draws it (see TerminalView::contentChanged) and resuming draws once.
    terminal()->setOutputParsedHook([this](size_t length) { noteOutput(length); });
    // Built inside a window already: the scene change came before this class was complete.
    watchWindow(window());
    // A new view is hidden and suspended until its owner asks for it and a window shows it.
    updatePresentation();
}

void PerformanceTerminalView::noteOutput(size_t length)
{
    Perf::count(PerfCounter::ptyBytes, int64_t(length));
    Perf::count(PerfCounter::ptyFeeds, 1);
    if (m_outputSeq++ == 0 && didReceiveFirstData)
        didReceiveFirstData();
    if (didReceiveData)
        didReceiveData();
}

void PerformanceTerminalView::receiveChildOutput(const char* bytes, size_t length)
{
    noteOutput(length);

    const auto feedModel = [this](const char* b, size_t n) { feedTerminalModel(b, n); };
    if (!m_presentationSuspended) {
        // Held bytes came first: they are parsed before this delivery, in order.
        m_hiddenFeedBuffer.drain(feedModel);
        feedThroughView(bytes, length);
        return;
    }
    m_hiddenFeedBuffer.append(bytes, length, feedModel);
    QPointer<PerformanceTerminalView> self(this);
    m_hiddenFeedBuffer.scheduleDrain([self] { return self && self->m_presentationSuspended; },
        [self](const char* b, size_t n) {
            if (self)
                self->feedTerminalModel(b, n);
        });
}

void PerformanceTerminalView::feedTerminalModel(const char* bytes, size_t length)
{
    terminal()->screen().feed(bytes, length);
}

void PerformanceTerminalView::feedThroughView(const char* bytes, size_t length)
{
    terminal()->feed(bytes, length);
}

void PerformanceTerminalView::refreshWholeScreen()
{
    requestFullRedraw();
}

void PerformanceTerminalView::setDrawingHidden(bool hidden)
{
    setDrawingSuspended(hidden);
}

void PerformanceTerminalView::setPresentationRequested(bool requested)
{
    if (requested == m_presentationRequested)
        return;
    m_presentationRequested = requested;
    updatePresentation();
    emit presentationChanged();
}

bool PerformanceTerminalView::isOccluded() const
{
    const QQuickWindow* w = window();
    return !w || !w->isExposed() || w->visibility() == QWindow::Minimized || w->visibility() == QWindow::Hidden;
}

void PerformanceTerminalView::updatePresentation()
{
    const bool occluded = isOccluded();
    const bool hidden = !m_presentationRequested;
    ViewFocus::setHiddenSafely(this, hidden);
    const bool suspended = hidden || occluded;
    setDrawingHidden(suspended);
    if (suspended == m_presentationSuspended)
        return;
    m_presentationSuspended = suspended;
    emit presentationChanged();
    if (suspended)
        return;
    // Resumed: parse the rest without drawing, then draw the whole screen once.
    m_hiddenFeedBuffer.drain([this](const char* b, size_t n) { feedTerminalModel(b, n); });
    syncMetalScale();
    refreshWholeScreen();
    feedThroughView(nullptr, 0);
}

void PerformanceTerminalView::watchWindow(QQuickWindow* window)
{
    if (m_watchedWindow == window)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    QObject::disconnect(m_visibilityConnection);
    m_watchedWindow = window;
    if (window) {
        // Exposure comes only as an event to the window; minimising also changes visibility.
        window->installEventFilter(this);
        m_visibilityConnection = connect(window, &QWindow::visibilityChanged, this, [this] { updatePresentation(); });
    }
}

bool PerformanceTerminalView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        // The window handles the event first; its exposed state is current afterwards.
        QPointer<PerformanceTerminalView> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->updatePresentation();
        }, Qt::QueuedConnection);
    }
    return TerminalView::eventFilter(watched, event);
}

void PerformanceTerminalView::itemChange(ItemChange change, const ItemChangeData& value)
{
    TerminalView::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged && !m_presentationSuspended)
        syncMetalScale();
    if (change != ItemSceneChange)
        return;
    watchWindow(value.window);
    updatePresentation();
    if (value.window && didAttachToWindow)
        didAttachToWindow();
}

void PerformanceTerminalView::focusInEvent(QFocusEvent* event)
{
    const bool was = m_focused;
    TerminalView::focusInEvent(event);
    m_focused = true;
    focusChanged(was);
}

void PerformanceTerminalView::focusOutEvent(QFocusEvent* event)
{
    const bool was = m_focused;
    TerminalView::focusOutEvent(event);
    m_focused = false;
    focusChanged(was);
}

void PerformanceTerminalView::focusChanged(bool wasFocused)
{
    if (m_focused && !wasFocused && m_presentationRequested && didBecomeFocused)
        didBecomeFocused();
    if (m_focused != wasFocused && !m_presentationSuspended)
        update(); // the caret shows the new focus state without waiting for output
}

void PerformanceTerminalView::setContentZoom(qreal zoom)
{
    if (zoom <= 0 || zoom == m_contentZoom)
        return;
    m_contentZoom = zoom;
    if (!m_presentationSuspended)
        refreshWholeScreen();
}

void PerformanceTerminalView::syncMetalScale()
{
    qreal backing = 1;
    if (const QQuickWindow* w = window())
        backing = w->effectiveDevicePixelRatio();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        backing = screen->devicePixelRatio();
    setScaleOverride(backing * m_contentZoom);
}

void PerformanceTerminalView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    if (newGeometry.size() == oldGeometry.size() || m_resizeGate.admit(newGeometry.size())) {
        TerminalView::geometryChange(newGeometry, oldGeometry);
        if (newGeometry.size() != oldGeometry.size())
            m_appliedSize = newGeometry.size();
        return;
    }
    // Held back: the item moves and clips at its new size, the grid keeps its own.
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

void PerformanceTerminalView::setResizeCoalescing(bool coalescing)
{
    if (const auto size = m_resizeGate.setCoalescing(coalescing, m_appliedSize)) {
        m_appliedSize = *size;
        fitGridToSize();
    }
}

} // namespace qv

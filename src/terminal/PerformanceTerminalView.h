#pragma once

#include "app/KeyViewSearchSuppressing.h"
#include "terminal/HiddenTerminalFeedBuffer.h"
#include "terminal/TerminalResizeGate.h"
#include "terminal/TerminalView.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QWindow;

namespace qv {

// The view of one terminal pane: a TerminalView that draws only while it can be seen.
//
// A pane that is hidden (another tab, a collapsed layout) or whose window is unexposed or
// minimised is suspended: it stops drawing. What the child prints is parsed on the terminal's
// own thread and never drawn meanwhile; output handed to the view on the GUI thread instead
// (a terminal without a parse thread) goes to the model through a HiddenTerminalFeedBuffer,
// parsed in bounded slices. When the pane can be seen again any backlog is parsed and the
// screen drawn once.
// The pane canvas holds size changes back during live layout (setResizeCoalescing), so a
// burst of layout passes reflows the grid once.
//
// Around that it reports what the pane's session follows: the first and every output
// delivery (counted in outputSeq, which the autopilot compares to notice new output),
// focus gained while visible, and being placed in a window. Main thread only.
class PerformanceTerminalView : public TerminalView, public KeyViewSearchSuppressing {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool presentationRequested READ presentationRequested WRITE setPresentationRequested NOTIFY presentationChanged)
    Q_PROPERTY(bool presentationSuspended READ presentationSuspended NOTIFY presentationChanged)
public:
    explicit PerformanceTerminalView(QQuickItem* parent = nullptr);
    explicit PerformanceTerminalView(const TerminalOptions& options, QQuickItem* parent = nullptr);
    ~PerformanceTerminalView() override;

    std::function<void()> didAttachToWindow;
    std::function<void()> didReceiveFirstData;
    std::function<void()> didReceiveData;
    std::function<void()> didBecomeFocused;

    uint64_t outputSeq() const { return m_outputSeq; }

    bool presentationRequested() const { return m_presentationRequested; }
    // The owner shows (true) or hides the pane.
    void setPresentationRequested(bool requested);
    bool presentationSuspended() const { return m_presentationSuspended; }
    // Recomputes hidden and occluded, and suspends or resumes drawing.
    void updatePresentation();

    bool suppressKeyViewSearch() const override { return m_suppressKeyViewSearch; }
    void setSuppressKeyViewSearch(bool suppress) override { m_suppressKeyViewSearch = suppress; }

    const HiddenTerminalFeedBuffer& hiddenFeedBuffer() const { return m_hiddenFeedBuffer; }

    qreal contentZoom() const { return m_contentZoom; }
    void setContentZoom(qreal zoom);
    // Draws glyphs at the window's pixel ratio (else the primary screen's, else 1) times the
    // content zoom, so a zoomed pane stays sharp; nothing changes when that is the scale in use.
    void syncMetalScale();

    // Set by the pane canvas while its layout changes live; ending it applies the last size
    // asked for, unless that is the size the grid already has.
    void setResizeCoalescing(bool coalescing);
    const TerminalResizeGate& resizeGate() const { return m_resizeGate; }

signals:
    void presentationChanged();

protected:
    void receiveChildOutput(const char* bytes, size_t length) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What suspension and resumption do to the terminal; a test stands a fake model in.
    // Parses without drawing.
    virtual void feedTerminalModel(const char* bytes, size_t length);
    // Parses and draws.
    virtual void feedThroughView(const char* bytes, size_t length);
    // Marks the whole screen for drawing.
    virtual void refreshWholeScreen();
    // Stops or resumes drawing.
    virtual void setDrawingHidden(bool hidden);

private:
    void init();
    // Counts a delivery of output and tells the session.
    void noteOutput(size_t length);
    void watchWindow(QQuickWindow* window);
    void focusChanged(bool wasFocused);
    bool isOccluded() const;

    uint64_t m_outputSeq = 0;
    bool m_presentationRequested = false;
    bool m_presentationSuspended = false;
    bool m_suppressKeyViewSearch = false;
    bool m_focused = false;
    HiddenTerminalFeedBuffer m_hiddenFeedBuffer;
    qreal m_contentZoom = 1.0;
    TerminalResizeGate m_resizeGate;
    QSizeF m_appliedSize; // the size the grid was last fitted to
    QPointer<QWindow> m_watchedWindow;
    QMetaObject::Connection m_visibilityConnection;
};

} // namespace qv

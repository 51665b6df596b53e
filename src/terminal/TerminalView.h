#pragma once

#include "terminal/LocalProcessTerminal.h"
#include "terminal/TerminalFontMetrics.h"
#include "terminal/TerminalFramePacer.h"
#include "terminal/TerminalPalette.h"
#include "terminal/TerminalRenderer.h"
#include "terminal/TerminalScreenSnapshot.h"
#include "terminal/TerminalSelection.h"
#include "ui/kit/TerminalChrome.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv {

// The Qt Quick item that shows a terminal and takes its keyboard and mouse input. It owns a
// LocalProcessTerminal (the model and the process); drawing happens at most once per frame,
// however much output arrives, and redraws only the rows that changed. While output keeps
// arriving a TerminalFramePacer spaces the frames by what they cost. The grid sits a small
// margin in from the item's edges.
class TerminalView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(int columns READ columns NOTIFY gridSizeChanged)
    Q_PROPERTY(int rows READ rows NOTIFY gridSizeChanged)
    Q_PROPERTY(int scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollOffsetChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    // What the render pass reports of the frames it laid out, and its wish for one more (rows
    // whose new glyphs waited for a later frame); shared with the pane's node, which may
    // outlive the item.
    struct FrameReport {
        std::atomic<int> rowsBuilt{0};
        std::atomic<int> rowsLeftForLater{0};
        std::atomic<int> framesDrawn{0};
        std::atomic<bool> frameWanted{false}; // output waits for the frame in progress to end
    };

    explicit TerminalView(QQuickItem* parent = nullptr);
    explicit TerminalView(const TerminalOptions& options, QQuickItem* parent = nullptr);
    ~TerminalView() override;

    LocalProcessTerminal* terminal() const { return m_terminal.get(); }

    QFont font() const { return m_metrics.font(); }
    void setFont(const QFont& font);
    const TerminalFontMetrics& fontMetrics() const { return m_metrics; }

    void setColors(const TerminalColors& colors, bool derivedExtendedPalette = false);
    // The app's terminal colours; applying the set already in use costs nothing.
    void applyChrome(const TerminalChrome& chrome, bool derivedExtendedPalette = false);
    const TerminalPalette& palette() const { return m_palette; }

    // The margin between the item's edges and the grid, in points.
    static constexpr qreal kGridInset = 6;

    int columns() const
    {
        TerminalScreen::Lock lock(m_terminal->screen());
        return m_terminal->screen().columns();
    }
    int rows() const
    {
        TerminalScreen::Lock lock(m_terminal->screen());
        return m_terminal->screen().rows();
    }

    // Lines scrolled back into the history; 0 follows the output.
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int lines);

    bool hasSelection() const { return !m_selection.isEmpty(); }
    QString selectedText() const
    {
        TerminalScreen::Lock lock(m_terminal->screen());
        return m_selection.text(m_terminal->screen());
    }
    const TerminalSelection& selection() const { return m_selection; }

    Q_INVOKABLE bool startProcess(const QString& executable, const QStringList& arguments,
        const QStringList& environment, const QString& workingDirectory = {});
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void pasteClipboard();
    // What another program (or this pane) last selected, as a middle click or Shift+Insert
    // pastes it; nothing where the platform has no primary selection.
    Q_INVOKABLE void pastePrimarySelection();
    Q_INVOKABLE void clearSelection();

    // Rows rebuilt by the last frame (all of them after a scroll or a colour change, else
    // only those whose content changed).
    int lastFrameRowsBuilt() const { return m_report->rowsBuilt.load(); }
    // Rows the last frame drew without some of their glyphs, left for the frames after it.
    int lastFrameRowsLeftForLater() const { return m_report->rowsLeftForLater.load(); }

    // The cell under a point of the item, clamped to the grid.
    QPoint cellAt(const QPointF& position) const;
    // Where the grid's top left corner sits in the item.
    QPointF gridOrigin() const { return {kGridInset, kGridInset}; }
    const TerminalFramePacer& framePacer() const { return m_pacer; }
    // Output arrived that no frame was asked for yet (the pacer or the frame in progress holds
    // it back), or the last frame left glyphs for the next.
    bool outputFramePending() const { return m_paceTimer->isActive() || m_report->frameWanted.load() || m_report->rowsLeftForLater.load() > 0; }

    // False in the dark half of a blinking caret.
    bool caretShown() const { return m_caretShown; }

    // Frames drawn so far.
    int framesDrawn() const { return m_report->framesDrawn.load(); }

    // The pixels per point glyphs are drawn at, in place of the window's pixel ratio; 0
    // follows the window. A pane shown under a zoom draws its glyphs at the zoomed density.
    qreal scaleOverride() const { return m_scaleOverride; }
    void setScaleOverride(qreal scale);

signals:
    void fontChanged();
    void gridSizeChanged();
    void scrollOffsetChanged();
    void selectionChanged();

protected:
    // Where the child's output goes after the terminal's data hook; the default parses it at
    // once. A view that holds output back while hidden overrides it and feeds the terminal
    // itself.
    virtual void receiveChildOutput(const char* bytes, size_t length) { m_terminal->feed(bytes, length); }

    // Fits the grid to the item's size (what a size change does unless a subclass holds it).
    void fitGridToSize();
    // Marks every row for drawing and asks for a frame.
    void requestFullRedraw();
    // While drawing is suspended the caret stops blinking, so nothing asks for frames.
    void setDrawingSuspended(bool suspended);

    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void init();
    void contentChanged();
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    void pasteText(const QString& text);
    // A finished selection becomes the primary selection. Clearing the selection later leaves
    // it alone: another program may still be pasting it.
    void offerPrimarySelection();
    // Lights the caret and starts its blinking over, or stops it when it should not blink.
    void restartBlink();
    void blink();
    void requestCaretFrame();
    // Pointer motion with no button held, for programs that asked for every motion.
    void reportMotion(QHoverEvent* event);
    // Asks for a frame now, or when the pacer says, for output that arrived.
    void scheduleOutputFrame();
    // Asks for a frame, or for one once the window's frame in progress has been rendered.
    void requestOutputFrame();
    void watchFrames(QQuickWindow* window);

    std::unique_ptr<LocalProcessTerminal> m_terminal;
    TerminalFontMetrics m_metrics;
    int m_fontGeneration = 1;
    TerminalPalette m_palette;
    TerminalSelection m_selection;
    int m_scrollOffset = 0;
    uint64_t m_lastLinesScrolled = 0;
    bool m_redrawAll = true;
    bool m_selecting = false;
    bool m_wasAlternate = false;
    QString m_appliedChromeID;
    bool m_appliedDerived = false;
    int m_lastColumns = 0;
    int m_lastRows = 0;
    TerminalSelection::Point m_pressPoint;
    int m_clickCount = 0;
    QPoint m_lastClickCell;
    qint64 m_lastClickMs = 0;
    int m_wheelRemainder = 0; // eighths of a degree short of a whole step
    bool m_caretShown = true;
    bool m_caretDamaged = false; // the caret's row, for the next frame to redraw
    bool m_drawingSuspended = false;
    qreal m_scaleOverride = 0;
    QTimer* m_blinkTimer = nullptr;
    TerminalFramePacer m_pacer;
    QTimer* m_paceTimer = nullptr;
    QElapsedTimer m_clock;
    QPointer<QQuickWindow> m_frameWindow;
    std::vector<QMetaObject::Connection> m_frameConnections;
    std::atomic<int64_t> m_frameStartNs{-1}; // written on the render thread
    // When the window's frame in progress began (-1: none), written on the render thread.
    std::atomic<int64_t> m_frameBegunNs{-1};
    // A frame for the screen that has not ended after this never will (its beginning failed):
    // under a heavy load a software rasteriser takes most of a second for one, at times.
    static constexpr int64_t kFrameOverdueNs = 1'000'000'000;
    // The time new glyphs may take in one frame's render pass.
    static constexpr int64_t kGlyphBudgetNs = 4'000'000;
    // How long a frame for the screen waits for the parse thread to let the screen go.
    static constexpr int64_t kDrawLockWaitNs = 2'000'000;
    std::shared_ptr<FrameReport> m_report = std::make_shared<FrameReport>();
    std::atomic<int64_t> m_frameCostNs{0};
};

} // namespace qv

#pragma once

#include "PaneDragPlatform.h"

namespace qv {

class CursorStack;

// The pane drag controller's view of Qt Quick: a view is a QQuickItem, its window the
// QQuickWindow it is shown in, its window rect its bounds mapped into the scene (Qt Quick is
// already top-left, in logical pixels), hidden its effective visibility, which counts its
// ancestors. The closed hand goes on the kit's cursor stack.
class QuickPaneDragPlatform final : public PaneDragPlatform {
public:
    explicit QuickPaneDragPlatform(CursorStack& cursors);
    static QuickPaneDragPlatform& application();

    const QObject* window(const QObject* view) const override;
    QRectF windowRect(const QObject* view) const override;
    bool isHidden(const QObject* view) const override;
    QPointF mapFromWindow(const QObject* view, QPointF windowPoint) const override;
    bool isLeftPress(const QEvent& event) const override;
    bool isLeftRelease(const QEvent& event) const override;
    void pushClosedHand() override;
    void popCursor() override;

private:
    CursorStack& m_cursors;
};

} // namespace qv

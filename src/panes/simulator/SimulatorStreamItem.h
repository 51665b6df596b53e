#pragma once

#include "panes/simulator/SimulatorControlProtocol.h"
#include "panes/simulator/SimulatorStreamPort.h"

#include <QImage>
#include <QQuickItem>
#include <QSet>

#include <functional>
#include <optional>

namespace qv {

// The simulator's screen in the pane: the newest frame drawn as a texture, fitted into the
// item and centred, with no animation when the item is resized. Mouse, wheel and keys on it
// become control messages (SimulatorInputMapping), sent through the session's stream port.
// Main thread only.
class SimulatorStreamItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
public:
    explicit SimulatorStreamItem(QQuickItem* parent = nullptr);
    ~SimulatorStreamItem() override;

    // Where control messages go; the item does not own it.
    void setPort(SimulatorStreamPort* port) { m_port = port; }
    void setScreenConfig(std::optional<SimulatorScreenConfig> config) { m_screenConfig = config; }
    // Called when the item takes keyboard focus while shown.
    std::function<void()> didBecomeFocused;

    // The connection's onFrame lands here.
    void showFrame(const QImage& frame);
    bool hasFrame() const { return !m_frameSize.isEmpty(); }
    QSize frameSize() const { return m_frameSize; }
    QRectF imageRect() const;

signals:
    void frameChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void send(const QByteArray& message);
    void touch(SimulatorTouchType type, QPointF position);
    void key(QKeyEvent* event, SimulatorKeyDirection direction);
    void releaseHeldModifiers();

    SimulatorStreamPort* m_port = nullptr;
    std::optional<SimulatorScreenConfig> m_screenConfig;
    QImage m_frame;
    QSize m_frameSize;
    bool m_frameDirty = false;
    QSet<int> m_heldModifiers;
    std::optional<int> m_touchEdge;
    bool m_touching = false;
};

} // namespace qv

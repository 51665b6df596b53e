/*
 * Draws the newest frame as a scene graph texture and sends mouse, wheel and key input to the port
 * as control messages. imageRect serves both sides: it places the texture and is what positions
 * are measured against, so a click lands on the point shown under it. A press opens a touch that
 * moves and the release continue, and the held modifiers are remembered so that they can be let go
 * when focus leaves.
 */
#include "SimulatorStreamItem.h"

#include "panes/simulator/SimulatorInputMapping.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace qv {

namespace Mapping = SimulatorInputMapping;

SimulatorStreamItem::SimulatorStreamItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

SimulatorStreamItem::~SimulatorStreamItem() = default;

void SimulatorStreamItem::showFrame(const QImage& frame)
{
    // The signal serves hasFrame, which later frames leave unchanged, so only the step from no
    // frame to a frame is announced.
    const bool first = m_frameSize.isEmpty();
    m_frame = frame;
    m_frameSize = frame.size();
    m_frameDirty = true;
    update();
    if (first)
        emit frameChanged();
}

QRectF SimulatorStreamItem::imageRect() const
{
    return Mapping::imageRect(QSizeF(m_frameSize), size());
}

// Qt calls this on the render thread while the main thread is blocked, so the frame and its flag
// are read and written without a lock.
QSGNode* SimulatorStreamItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QRectF rect = imageRect();
    if (m_frame.isNull() || rect.isEmpty() || !window()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when a new one is set or when it is destroyed; without this
        // each frame would leave one behind.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, so the current frame is uploaded even if an earlier node
        // had already shown it.
        m_frameDirty = true;
    }
    // A resize alone only moves the rectangle below and does not upload the image again.
    if (m_frameDirty) {
        node->setTexture(window()->createTextureFromImage(m_frame));
        m_frameDirty = false;
    }
    node->setRect(rect);
    return node;
}

void SimulatorStreamItem::send(const QByteArray& message)
{
    if (m_port)
        m_port->sendControlMessage(message);
}

void SimulatorStreamItem::touch(SimulatorTouchType type, QPointF position)
{
    if (const auto point = Mapping::normalizedPoint(position, imageRect()))
        send(Mapping::touchMessage(type, m_touchEdge, *point, m_screenConfig));
}

void SimulatorStreamItem::mousePressEvent(QMouseEvent* event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
    const auto point = Mapping::normalizedPoint(event->position(), imageRect());
    if (!point)
        return;
    // Set only when the press found a shown image, so moves and a release without a begin send
    // nothing.
    m_touching = true;
    // Decided at the press and kept for the whole touch: a swipe from 0.95 up to 0.4 carries the
    // bottom edge throughout.
    m_touchEdge = Mapping::edgeForTouchAt(*point);
    touch(SimulatorTouchType::begin, event->position());
}

void SimulatorStreamItem::mouseMoveEvent(QMouseEvent* event)
{
    if (m_touching)
        touch(SimulatorTouchType::move, event->position());
}

void SimulatorStreamItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Sent before the edge is reset, so the end carries the same edge as its begin.
    if (m_touching)
        touch(SimulatorTouchType::end, event->position());
    m_touching = false;
    m_touchEdge.reset();
}

void SimulatorStreamItem::wheelEvent(QWheelEvent* event)
{
    if (const auto message = Mapping::scrollMessage(event->position(), imageRect(), QPointF(event->pixelDelta()),
                                                    QPointF(event->angleDelta()), m_screenConfig))
        send(*message);
    event->accept();
}

void SimulatorStreamItem::keyPressEvent(QKeyEvent* event)
{
    key(event, SimulatorKeyDirection::down);
}

void SimulatorStreamItem::keyReleaseEvent(QKeyEvent* event)
{
    key(event, SimulatorKeyDirection::up);
}

void SimulatorStreamItem::key(QKeyEvent* event, SimulatorKeyDirection direction)
{
    // Modifiers are tried first because the ordinary key table does not contain them. Their
    // repeats need no check: a down for a usage already held changes nothing in the set and gives
    // no message.
    if (const auto modifier = Mapping::modifierUsageForX11Keycode(event->nativeScanCode())) {
        QSet<int> now = m_heldModifiers;
        if (direction == SimulatorKeyDirection::down)
            now.insert(*modifier);
        else
            now.remove(*modifier);
        for (const QByteArray& message : Mapping::modifierChangeMessages(m_heldModifiers, now))
            send(message);
        m_heldModifiers = now;
        event->accept();
        return;
    }
    // A held key's repeats are the device's own business.
    const auto usage = event->isAutoRepeat() ? std::nullopt : Mapping::usageForX11Keycode(event->nativeScanCode());
    if (!usage) {
        // Left unaccepted so that the event can travel on to the parent items.
        event->ignore();
        return;
    }
    send(encodeKeyMessage(direction, *usage));
    event->accept();
}

void SimulatorStreamItem::focusInEvent(QFocusEvent* event)
{
    QQuickItem::focusInEvent(event);
    if (isVisible() && didBecomeFocused)
        didBecomeFocused();
}

void SimulatorStreamItem::focusOutEvent(QFocusEvent* event)
{
    // The release of a key held now would go to whatever has focus next, and the device would keep
    // the modifier down.
    releaseHeldModifiers();
    QQuickItem::focusOutEvent(event);
}

void SimulatorStreamItem::releaseHeldModifiers()
{
    // Compared with an empty set, each held usage gives an up and nothing gives a down.
    for (const QByteArray& message : Mapping::modifierChangeMessages(m_heldModifiers, {}))
        send(message);
    m_heldModifiers.clear();
}

} // namespace qv

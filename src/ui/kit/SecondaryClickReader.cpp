/*
 * Picks secondary clicks out of the mouse presses an item receives and reports them to a C++
 * callback, then through a signal.
 */
#include "ui/kit/SecondaryClickReader.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace qv {

SecondaryClickReader::SecondaryClickReader(QQuickItem* parent)
    : QQuickItem(parent)
{
    // The left button has to be accepted as well, or Ctrl+left presses would never arrive here.
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

void SecondaryClickReader::mousePressEvent(QMouseEvent* event)
{
    const bool secondary = event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if (!secondary) {
        event->ignore(); // on to the view beneath
        return;
    }
    event->accept();
    const QPointF point = event->scenePosition();
    // The callback is optional; the signal goes out either way.
    if (onSecondaryClick)
        onSecondaryClick(point, window());
    emit secondaryClicked(point, window());
}

} // namespace qv

#include "ComposerFileDropArea.h"

#include "chat/AttachmentPasteboard.h"

#include <QMimeData>

namespace qv {

ComposerFileDropArea::ComposerFileDropArea(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemAcceptsDrops, true);
}

void ComposerFileDropArea::setComposer(ComposerViewModel* composer)
{
    if (composer == m_composer)
        return;
    m_composer = composer;
    emit composerChanged();
}

void ComposerFileDropArea::setArmed(bool armed)
{
    if (armed == m_armed)
        return;
    m_armed = armed;
    setFlag(ItemAcceptsDrops, armed);
    if (!armed)
        setTargeted(false);
    emit armedChanged();
}

void ComposerFileDropArea::setTargeted(bool targeted)
{
    if (m_composer)
        m_composer->setFileDropTargeted(targeted);
}

void ComposerFileDropArea::answerDrag(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool takes = m_armed && m_composer && data && !AttachmentPasteboard::pastePrefersText(*data);
    setTargeted(takes);
    if (takes) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ComposerFileDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    answerDrag(event);
}

void ComposerFileDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    answerDrag(event);
}

void ComposerFileDropArea::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void ComposerFileDropArea::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    const QMimeData* data = event->mimeData();
    if (m_armed && m_composer && data && m_composer->attachFrom(*data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qv

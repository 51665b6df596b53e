#include "TerminalDropHostView.h"

#include "chat/AttachmentPasteboard.h"
#include "chat/LocalFilePath.h"

#include <QMimeData>
#include <QQmlEngine>

namespace qv {

TerminalDropHostView::TerminalDropHostView(QQuickItem* parent) : QQuickItem(parent) {}

void TerminalDropHostView::placeTerminalView(QQuickItem* view)
{
    if (view == m_terminalView)
        return;
    m_terminalView = view;
    if (!view)
        return;
    // The session owns the view; QML must never collect it with a container.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParentItem(this);
    fitTerminalView();
}

void TerminalDropHostView::fitTerminalView()
{
    if (!m_terminalView || m_terminalView->parentItem() != this)
        return;
    const QRectF bounds(0, 0, width(), height());
    if (QRectF(m_terminalView->position(), m_terminalView->size()) != bounds) {
        m_terminalView->setPosition(bounds.topLeft());
        m_terminalView->setSize(bounds.size());
    }
}

void TerminalDropHostView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitTerminalView();
}

void TerminalDropHostView::setAcceptsDrops(bool accepts)
{
    if (accepts == m_acceptsDrops)
        return;
    m_acceptsDrops = accepts;
    setFlag(ItemAcceptsDrops, accepts);
    if (!accepts)
        tellTargeted(false);
}

void TerminalDropHostView::tellTargeted(bool targeted)
{
    if (onFileDropTargeted)
        onFileDropTargeted(targeted);
}

bool TerminalDropHostView::acceptable(const QMimeData* data) const
{
    return m_acceptsDrops && data && !AttachmentPasteboard::pastePrefersText(*data);
}

void TerminalDropHostView::hover(QDragMoveEvent* event)
{
    const bool ok = acceptable(event->mimeData());
    tellTargeted(ok);
    if (ok) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void TerminalDropHostView::dragEnterEvent(QDragEnterEvent* event)
{
    hover(event);
}

void TerminalDropHostView::dragMoveEvent(QDragMoveEvent* event)
{
    hover(event);
}

void TerminalDropHostView::dragLeaveEvent(QDragLeaveEvent*)
{
    tellTargeted(false);
}

void TerminalDropHostView::dropEvent(QDropEvent* event)
{
    bool used = false;
    const QMimeData* data = event->mimeData();
    if (m_acceptsDrops && data) {
        if (const auto unsafe = unsafeFileName(*data)) {
            if (onDropRefused)
                onDropRefused(*unsafe);
        } else {
            const QList<LocalFileAttachment> items = AttachmentPasteboard::fromPasteboard(*data);
            used = !items.isEmpty() && onDropFiles && onDropFiles(items);
        }
    }
    tellTargeted(false);
    event->setDropAction(used ? Qt::CopyAction : Qt::IgnoreAction);
    event->setAccepted(used);
}

std::optional<QString> TerminalDropHostView::unsafeFileName(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    for (const QUrl& url : data.urls()) {
        const auto path = LocalFilePath::fromURL(url);
        if (!path || !LocalFilePath::hasControlCharacter(*path))
            continue;
        QString name = LocalFilePath::lastComponent(url);
        // A control character in a folder above it names the whole path.
        if (name.isEmpty() || !LocalFilePath::hasControlCharacter(name))
            name = *path;
        return name;
    }
    return std::nullopt;
}

QString TerminalDropHostView::visibleName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            out.append(QChar(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7f)
            out.append(QChar(0x2421));
        else
            out.append(c);
    }
    return out;
}

} // namespace qv

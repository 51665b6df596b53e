#pragma once

#include "chat/LocalFileAttachment.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

class QMimeData;

namespace qv {

// The container a terminal pane's long-lived terminal view sits in while a host shows it,
// and the pane's drop target for files and images.
//
// It keeps the view filling its bounds. While it accepts drops (the pane is visible), a drag
// that carries readable file URLs, or an image without real text beside it, highlights the
// pane (onFileDropTargeted) and is offered to onDropFiles as attachments: the files, else the
// image staged as a PNG file. Text wins over images, so a plain text drag is left to others.
//
// A dropped file whose path holds a control character (U+0000-U+001F, U+007F) would reach
// the terminal's line discipline and the running tool however it is quoted: a line break
// submits, ^C and ^Z raise signals, ESC starts a control sequence. Such a drop is refused
// whole, before anything is typed, and onDropRefused is told the file's name.
class TerminalDropHostView : public QQuickItem {
    Q_OBJECT
public:
    explicit TerminalDropHostView(QQuickItem* parent = nullptr);

    // The terminal view placed inside, if it is still here.
    QQuickItem* terminalView() const { return m_terminalView.data(); }
    // Takes the view from wherever it is and makes it fill this container.
    void placeTerminalView(QQuickItem* view);

    bool acceptsDrops() const { return m_acceptsDrops; }
    void setAcceptsDrops(bool accepts);

    std::function<void(bool)> onFileDropTargeted;
    std::function<bool(const QList<LocalFileAttachment>&)> onDropFiles;
    std::function<void(const QString& displayName)> onDropRefused;

    // The name of the first dropped file whose path holds a control character.
    static std::optional<QString> unsafeFileName(const QMimeData& data);
    // A name with its control characters shown as their visible symbols (U+2400 block).
    static QString visibleName(const QString& name);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(const QMimeData* data) const;
    void hover(QDragMoveEvent* event);
    void tellTargeted(bool targeted);
    void fitTerminalView();

    QPointer<QQuickItem> m_terminalView;
    bool m_acceptsDrops = false;
};

} // namespace qv

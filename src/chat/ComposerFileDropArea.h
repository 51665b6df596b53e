#pragma once

#include "chat/ComposerViewModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The composer card's drop target: files and images dragged over the card (its editor
// included) become attachments. A drag that prefers text (plain text, or text beside an
// image) is refused and does not highlight the card. While not `armed` (the pane's drop
// targets are off) it takes no drags at all.
class ComposerFileDropArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(bool armed READ armed WRITE setArmed NOTIFY armedChanged)
public:
    explicit ComposerFileDropArea(QQuickItem* parent = nullptr);

    ComposerViewModel* composer() const { return m_composer; }
    void setComposer(ComposerViewModel* composer);
    bool armed() const { return m_armed; }
    void setArmed(bool armed);

signals:
    void composerChanged();
    void armedChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void answerDrag(QDropEvent* event);
    void setTargeted(bool targeted);

    QPointer<ComposerViewModel> m_composer;
    bool m_armed = true;
};

} // namespace qv

#pragma once

#include "chat/ChatPreviewLoader.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The picture of an image card: asks the loader for the image (never decoding on the main
// thread) and draws it scaled to fit, at most `maxHeight` high, centred. `status` tells the
// card what to draw instead while there is no image: "loading", "placeholder" or "blocked"
// (a remote image that waits for the user's "Load preview").
class ChatPreviewImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qv::ChatPreviewLoader* loader READ loader WRITE setLoader NOTIFY sourceChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)
    Q_PROPERTY(qreal maxHeight MEMBER m_maxHeight NOTIFY statusChanged)
public:
    explicit ChatPreviewImage(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    ChatPreviewLoader* loader() const { return m_loader; }
    void setLoader(ChatPreviewLoader* loader);
    QString status() const { return m_status; }
    // The image's size in logical pixels (device pixels over the ratio it was loaded for).
    QSize imageSize() const;

    // The user asked for a remote image that did not load by itself.
    Q_INVOKABLE void loadPreview();

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void load(bool asked);
    void setStatus(const QString& status);

    QUrl m_source;
    QPointer<ChatPreviewLoader> m_loader;
    QString m_status = QStringLiteral("placeholder");
    QImage m_image;
    qreal m_ratio = 1;
    qreal m_maxHeight = 320;
    quint64 m_generation = 0;
};

} // namespace qv

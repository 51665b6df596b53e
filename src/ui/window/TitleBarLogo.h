#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

// The title bar's logo: the app's "LogoSymbol" mark scaled to fit the item. The mark is read
// once per process, on first use; when it is missing or does not read as a picture the item
// has no image (`present` false) and the title bar shows a symbol instead, without trying
// again.
class TitleBarLogo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool present READ present NOTIFY presentChanged)
public:
    explicit TitleBarLogo(QQuickItem* parent = nullptr);

    // The mark, read on the first call only.
    static const std::optional<QImage>& titleBarLogoImage();
    // A picture file or an SVG drawing, drawn at `pixels` square; none when it cannot be read.
    static std::optional<QImage> load(const QString& path, int pixels);

    bool present() const { return m_image.has_value(); }
    // For tests: the picture to show instead of the process's mark.
    void setImage(std::optional<QImage> image);

    void paint(QPainter* painter) override;

signals:
    void presentChanged();

private:
    std::optional<QImage> m_image;
    QImage m_scaled;
};

} // namespace qv

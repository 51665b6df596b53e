/*
 * Builds a preview's caption text and works out where its picture is drawn; both functions depend
 * on their arguments alone and keep no state between calls.
 */
#include "panes/files/FilesPreviewCaptionText.h"

#include "ui/kit/Formatting.h"

#include <QRectF>

namespace qv {

QString filesPreviewCaption(const QString& name, const QSize& pictureSize, qint64 byteCount)
{
    static const QString separator = QStringLiteral("  \u00B7  ");
    QString caption = name + separator;
    if (pictureSize.width() > 0)
        caption += QString::number(pictureSize.width()) + QStringLiteral(" \u00D7 ") + QString::number(pictureSize.height()) + separator;
    return caption + byteCountText(byteCount);
}

QRectF fittedPictureRect(const QSizeF& natural, const QRectF& area, qreal padding)
{
    const QRectF room = area.adjusted(padding, padding, -padding, -padding);
    if (natural.width() <= 0 || natural.height() <= 0 || room.width() <= 0 || room.height() <= 0)
        return {};
    // The 1.0 rules out enlarging, and the tighter side decides: an 800 by 400 picture in a 400 by
    // 400 room gets 0.5 and becomes 400 by 200.
    const qreal scale = std::min({1.0, room.width() / natural.width(), room.height() / natural.height()});
    QRectF fitted(QPointF(), natural * scale);
    fitted.moveCenter(room.center());
    return fitted;
}

} // namespace qv

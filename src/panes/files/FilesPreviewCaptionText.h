#pragma once

#include <QSize>
#include <QString>

namespace qv {

// The line under a preview: the file's name, the picture's size when there is one
// ("4 × 3"), and the file's size, joined with "  ·  ". A size without width is left out.
QString filesPreviewCaption(const QString& name, const QSize& pictureSize, qint64 byteCount);

// Where a picture of `natural` size is drawn in `area`: fitted inside it less `padding` on
// every side with its proportions kept, never larger than its natural size, centred.
// Empty when nothing fits.
QRectF fittedPictureRect(const QSizeF& natural, const QRectF& area, qreal padding);

} // namespace qv

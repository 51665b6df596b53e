#include "ui/window/WindowFrameFit.h"

#include <QStringList>

#include <algorithm>

namespace qv {

namespace {

// Moves `origin` so a span of `length` starting there lies within [low, low + room).
int clampStart(int origin, int length, int low, int room)
{
    return std::clamp(origin, low, low + std::max(0, room - length));
}

} // namespace

WindowFrameFit fitWindowFrame(const QRect& available, QSize preferred, QSize minimum,
                              const std::optional<QRect>& stored)
{
    if (available.isEmpty())
        return {QRect(QPoint(0, 0), preferred), minimum};
    const QSize room = available.size();
    const QSize floor = minimum.boundedTo(room).expandedTo(QSize(0, 0));
    const bool hasStored = stored && !stored->isEmpty();
    const QSize size = (hasStored ? stored->size() : preferred).boundedTo(room).expandedTo(floor);
    QPoint origin;
    if (hasStored) {
        origin = QPoint(clampStart(stored->x(), size.width(), available.x(), room.width()),
                        clampStart(stored->y(), size.height(), available.y(), room.height()));
    } else {
        origin = QPoint(available.x() + (room.width() - size.width()) / 2,
                        available.y() + (room.height() - size.height()) / 2);
    }
    return {QRect(origin, size), floor};
}

QString encodeWindowFrame(const QRect& frame)
{
    return QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<qsizetype> screenHoldingFrame(const QList<QRect>& screens, const QRect& frame)
{
    std::optional<qsizetype> best;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect shared = screens.at(i).intersected(frame);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

std::optional<QRect> decodeWindowFrame(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect frame(values[0], values[1], values[2], values[3]);
    if (frame.isEmpty())
        return std::nullopt;
    return frame;
}

} // namespace qv

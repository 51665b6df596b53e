/*
 * Looks a logo up in memory first, then as a PNG in the folder, and keeps only pictures that
 * decoded.
 */
#include "ui/kit/LogoPictureCache.h"

#include <QFileInfo>

namespace qv {

LogoPictureCache::LogoPictureCache(QString folder)
    : m_folder(std::move(folder))
{
}

LogoPictureCache& LogoPictureCache::shared()
{
    static LogoPictureCache cache(QStringLiteral(":/qv/kit/logos"));
    return cache;
}

QImage LogoPictureCache::image(const QString& name)
{
    if (const auto hit = m_images.constFind(name); hit != m_images.constEnd())
        return *hit;
    // A slash would let the name reach outside the folder's own files.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFileInfo::exists(path))
        return {};
    // Counted before decoding, so a file that does not decode adds one on every call.
    ++m_diskReads;
    QImage picture(path, "PNG");
    if (picture.isNull())
        return {};
    m_images.insert(name, picture);
    return picture;
}

} // namespace qv

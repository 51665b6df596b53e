#pragma once

#include <QHash>
#include <QImage>
#include <QString>

namespace qv {

// Logo pictures loaded by name: "<folder>/<name>.png". A picture is read from disk once and
// kept for the life of the cache; a name with no file, or a file that does not decode, is
// not remembered, so a later call tries again. `shared()` is the application's one cache
// over the logos compiled into the resources; agent marks, context-menu rows and plugin
// cards all load through it. Main thread only.
class LogoPictureCache {
public:
    explicit LogoPictureCache(QString folder);
    static LogoPictureCache& shared();

    // The picture, or a null image when there is none.
    QImage image(const QString& name);
    // How many times a file was opened: a hit never opens one.
    int diskReads() const { return m_diskReads; }

private:
    QString m_folder;
    QHash<QString, QImage> m_images;
    int m_diskReads = 0;
};

} // namespace qv

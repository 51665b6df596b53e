#pragma once

#include <QString>
#include <QUrl>

namespace qv {

// The desktop services a files pane hands a document to: its default application, and the
// file manager showing it selected. The app installs the desktop's; tests record the calls.
class FilesOpener {
public:
    virtual ~FilesOpener() = default;
    virtual void openExternally(const QUrl& url) = 0;
    virtual void reveal(const QString& path) = 0;
};

} // namespace qv

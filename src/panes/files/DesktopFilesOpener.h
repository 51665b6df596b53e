#pragma once

#include "panes/files/FilesOpener.h"

namespace qv {

// Opens documents with the desktop's default application and reveals them in its file manager.
class DesktopFilesOpener final : public FilesOpener {
public:
    void openExternally(const QUrl& url) override;
    void reveal(const QString& path) override;
};

} // namespace qv

#include "panes/files/DesktopFilesOpener.h"

#include "ui/kit/FileReveal.h"

#include <QDesktopServices>

namespace qv {

void DesktopFilesOpener::openExternally(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void DesktopFilesOpener::reveal(const QString& path)
{
    FileReveal::showInFiles(path);
}

} // namespace qv

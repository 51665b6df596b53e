#include "panes/files/FilesOffGuiThread.h"

namespace qv {

QThreadPool& filesThreadPool()
{
    // Leaked on purpose: destroying a pool waits for its work.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setObjectName(QStringLiteral("qv.files.listing"));
        return made;
    }();
    return *pool;
}

} // namespace qv

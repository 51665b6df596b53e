#include "ChatLinkPolicy.h"

#include "chat/ChatMediaScan.h"

#include <QFile>

#include <sys/stat.h>

namespace qv {

ChatLinkAction chatLinkAction(const QUrl& url)
{
    if (!url.isValid())
        return ChatLinkAction::askFirst;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        // A web address without a host is not one the browser would make sense of.
        return url.host().isEmpty() ? ChatLinkAction::askFirst : ChatLinkAction::openNow;
    }
    if (scheme == QLatin1String("mailto"))
        return ChatLinkAction::openNow;
    if (scheme == QLatin1String("file")) {
        if (!url.host().isEmpty() || !chatMediaKindForURL(url))
            return ChatLinkAction::askFirst;
        // stat follows a link to its target, which is what the handler would open.
        struct stat st {};
        if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &st) == 0 && S_ISREG(st.st_mode))
            return ChatLinkAction::openNow;
    }
    return ChatLinkAction::askFirst;
}

} // namespace qv

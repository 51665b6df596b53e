#pragma once

#include <QUrl>

namespace qv {

// What activating an address from agent text does. Agent text is data: only web and mail
// addresses open at once, and a local file only when it is an existing regular file of a
// media kind; anything else (other schemes, folders, missing files, the app's own scheme)
// is shown to the user in full first.
enum class ChatLinkAction { openNow, askFirst };

ChatLinkAction chatLinkAction(const QUrl& url);

// The opener of links and media, behind which the desktop's handlers sit.
class ChatUrlOpener {
public:
    virtual ~ChatUrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

} // namespace qv

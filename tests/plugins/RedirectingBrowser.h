#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace qv::test {

// Stands in for the user's browser at a sign-in page: it records the page, and (unless told
// otherwise) comes back at once with a real GET of the redirect the authorisation server
// would send it to, carrying `callbackQuery` ("%state" stands for the page's state).
struct RedirectingBrowser {
    QNetworkAccessManager network;
    QList<QUrl> opened;
    bool opens = true;
    bool returns = true;
    QString callbackQuery = QStringLiteral("code=4/abc+def&state=%state");

    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& url) {
            opened.append(url);
            if (!opens)
                return false;
            if (returns) {
                const QUrlQuery query(url);
                QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
                QString extra = callbackQuery;
                extra.replace(QStringLiteral("%state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
                redirect.setQuery(extra);
                QNetworkReply* reply = network.get(QNetworkRequest(redirect));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            }
            return true;
        };
    }
};

} // namespace qv::test

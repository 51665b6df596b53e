#pragma once

#include "panes/browser/BrowserSession.h"
#include "panes/browser/WebViewPort.h"

#include <QList>

#include <QStringList>

namespace qv::test {

// A web view that starts nothing: it numbers what it is asked for, records it, and lets the
// test play the engine's reports through its client.
class FakeWebViewPort : public WebViewPort {
public:
    void setClient(WebViewPortClient* c) override { client = c; }
    std::optional<WebNavigation> load(const QUrl& url) override
    {
        calls << QStringLiteral("load ") + url.toString();
        return ++minted;
    }
    std::optional<WebNavigation> goBack() override { return record(QStringLiteral("back")); }
    std::optional<WebNavigation> goForward() override { return record(QStringLiteral("forward")); }
    std::optional<WebNavigation> reloadFromOrigin() override { return record(QStringLiteral("reload")); }
    void stopLoading() override { calls << QStringLiteral("stop"); }
    void setHidden(bool h) override { calls << (h ? QStringLiteral("hide") : QStringLiteral("show")); }

    std::optional<QUrl> url() const override { return pageURL; }
    QString title() const override { return pageTitle; }
    bool isLoading() const override { return loading; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }

    // A navigation the page started by itself (a link, a redirect).
    WebNavigation mint() { return ++minted; }

    WebViewPortClient* client = nullptr;
    QStringList calls;
    WebNavigation minted = 100;
    std::optional<QUrl> pageURL;
    QString pageTitle;
    bool loading = false;
    bool back = false;
    bool forward = false;

private:
    std::optional<WebNavigation> record(const QString& call)
    {
        calls << call;
        return ++minted;
    }
};

// Browser services whose web views are fakes, each added to `made` as it is made.
inline BrowserServices fakeWebViews(QList<FakeWebViewPort*>& made)
{
    BrowserServices services;
    services.makeWebView = [&made] {
        auto port = std::make_unique<FakeWebViewPort>();
        made << port.get();
        return port;
    };
    return services;
}

} // namespace qv::test

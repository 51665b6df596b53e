#include "panes/browser/BrowserSession.h"
#include "panes/browser/LocalSite.h"
#include "panes/browser/WebEngineViewPort.h"
#include "panes/browser/WebProfile.h"
#include "support/EventLoopWait.h"

#include <QDesktopServices>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(Qv_BrowserPlugin)

using namespace qv;
using namespace qv::test;

namespace {

Workspace workspace()
{
    Workspace workspace;
    workspace.path = QStringLiteral("/work/site");
    return workspace;
}

// Each region of the test pages is a band 100 pixels high across the page, so a click at
// (200, 50 + 100 * n) lands on the n-th.
QByteArray bands(const QByteArray& items, const QByteArray& script = {})
{
    return "<html><head><title>Bands</title><style>body{margin:0} a,button{display:block;height:100px;width:100%;"
           "margin:0;padding:0;border:0}</style></head><body>"
           + items + "<script>" + script + "</script></body></html>";
}

QPoint band(int n)
{
    return QPoint(200, 50 + 100 * n);
}

// Stands in for the desktop's handlers of other apps' schemes, so a launch the engine makes
// on its own, past the session, is counted too.
class DesktopHandlers : public QObject {
    Q_OBJECT
public:
    explicit DesktopHandlers(const QStringList& schemes) : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    ~DesktopHandlers() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList launched;

public slots:
    void handle(const QUrl& url) { launched << url.toString(); }

private:
    QStringList m_schemes;
};

// Real web views on a shared profile in one window, the sessions driving them recording
// what they hand to the desktop and which panes they open.
class WebEngineBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(800, 600);
        holder = new QQuickItem(window.contentItem());
        holder->setVisible(false);
        stage = new QQuickItem(window.contentItem());
        stage->setSize(QSizeF(800, 600));
        window.show();
        profile = std::make_unique<WebProfile>(data.path());
        site.page("/title", "<html><head><title> Hello \n</title></head><body>hi</body></html>");
        site.page("/blank", "<html><head><title> </title></head><body>no title</body></html>");
        site.route("/missing", [](const QByteArray&) {
            return LocalSite::Reply{404, "text/html", "<html><body>Not found here</body></html>", {}, false};
        });
        site.route("/slow", [](const QByteArray&) {
            return LocalSite::Reply{200, "text/html", "<html><head><title>Slow</title>", {}, true};
        });
        site.route("/redirect", [this](const QByteArray&) {
            return LocalSite::Reply{302, "text/html", "", {"Location: " + site.url("/title").toEncoded()}, false};
        });
        site.route("/file.bin", [](const QByteArray&) {
            return LocalSite::Reply{200, "application/octet-stream", QByteArray(4096, 'x'),
                                    {"Content-Disposition: attachment; filename=file.bin"}, false};
        });
    }

    void TearDown() override
    {
        sessions.clear();
        profile.reset();
        // The engine writes the last of the profile's state from its own threads.
        waitFor([] { return false; }, 300);
        data.remove();
    }

    BrowserSession* open(const std::optional<QUrl>& url = std::nullopt)
    {
        BrowserServices services;
        services.makeWebView =
            WebEngineViewPort::maker({[this] { return &engine; }, [this] { return profile.get(); }, holder});
        services.openExternally = [this](const QUrl& u) { opened << u.toString(); };
        auto session = std::make_unique<BrowserSession>(workspace(), QUuid::createUuid(), url, std::move(services));
        session->setOnOpenInNewPane([this](const QUrl& u) { panes << u.toString(); });
        sessions.push_back(std::move(session));
        return sessions.back().get();
    }

    // Loads and waits for the load to end, shown on the stage so it takes clicks.
    BrowserSession* show(const QString& path)
    {
        BrowserSession* session = open();
        static_cast<WebEngineViewPort*>(session->webView())->attach(stage);
        session->load(site.url(path));
        settle(session);
        // Loaded is not yet laid out and taking input.
        waitFor([] { return false; }, 500);
        return session;
    }

    static bool settle(BrowserSession* session, int ms = 10000)
    {
        waitFor([&] { return session->isLoading(); }, 500);
        return waitFor([&] { return !session->isLoading(); }, ms);
    }

    void click(int n) { QTest::mouseClick(&window, Qt::LeftButton, {}, band(n)); }

    QTemporaryDir data;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* holder = nullptr;
    QQuickItem* stage = nullptr;
    std::unique_ptr<WebProfile> profile;
    LocalSite site;
    std::vector<std::unique_ptr<BrowserSession>> sessions;
    QStringList opened;
    QStringList panes;
};

} // namespace

TEST_F(WebEngineBrowser, PagesTitlesErrorsAndRedirects)
{
    BrowserSession* titled = open(site.url("/title"));
    ASSERT_NE(titled->webView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return titled->title() == "Hello"; })) << titled->title().toStdString();
    EXPECT_EQ(titled->address(), site.url("/title").toString().mid(7));
    EXPECT_FALSE(titled->hasFailure());

    BrowserSession* blank = open(site.url("/blank"));
    ASSERT_TRUE(settle(blank));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(blank->title(), "127.0.0.1:" + QString::number(site.url("/").port())) << "the label of its URL";

    BrowserSession* missing = open(site.url("/missing"));
    ASSERT_TRUE(settle(missing));
    EXPECT_FALSE(missing->hasFailure()) << "a 404 page is a page: " << missing->failureText().toStdString();

    BrowserSession* redirected = open(site.url("/redirect"));
    ASSERT_TRUE(waitFor([&] { return redirected->title() == "Hello"; }));
    EXPECT_TRUE(redirected->address().endsWith("/title")) << redirected->address().toStdString();
    EXPECT_FALSE(redirected->hasFailure());

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    BrowserSession* refused = open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(waitFor([&] { return refused->hasFailure(); })) << "a refused port is a failure";
    EXPECT_EQ(refused->failureText(), "Could not connect to the server.");

    BrowserSession* slow = open(site.url("/slow"));
    ASSERT_TRUE(waitFor([&] { return slow->isLoading(); }));
    waitFor([] { return false; }, 300);
    slow->stopLoading();
    ASSERT_TRUE(waitFor([&] { return !slow->isLoading(); }));
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(slow->hasFailure()) << "a stop is no failure: " << slow->failureText().toStdString();
}

TEST_F(WebEngineBrowser, NewWindowsBecomePanesOnlyWhenTheUserClicked)
{
    site.page("/links", bands("<a target=\"_blank\" href=\"/title\">new</a>"
                              "<button onclick=\"for (let i = 0; i < 10; ++i) window.open('/title?' + i)\">ten</button>",
                              "setTimeout(() => window.open('/title?timer'), 100)"));
    BrowserSession* session = show("/links");
    waitFor([] { return false; }, 600);
    EXPECT_TRUE(panes.isEmpty()) << "window.open from a timer opens nothing";

    click(0);
    ASSERT_TRUE(waitFor([&] { return !panes.isEmpty(); }, 5000)) << "the target=_blank link";
    EXPECT_EQ(panes, QStringList{site.url("/title").toString()});

    waitFor([] { return false; }, 1100);
    click(1);
    waitFor([] { return false; }, 800);
    EXPECT_EQ(panes.size(), 2) << "ten window.open calls in one click: one pane";
    EXPECT_EQ(session->title(), "Bands") << "the page itself stays";
}

TEST_F(WebEngineBrowser, DownloadsReachTheDesktopOnlyAfterAClick)
{
    site.page("/dl", bands("<a href=\"/file.bin\">download</a>"));
    site.page("/scripted", bands("<p>wait</p>", "setTimeout(() => { location.href = '/file.bin' }, 200)"));

    BrowserSession* scripted = show("/scripted");
    ASSERT_TRUE(waitFor([&] { return site.lastPath() == "/file.bin"; }, 5000));
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(opened.isEmpty()) << "a script's download is dropped";
    EXPECT_EQ(scripted->title(), "Bands") << "the pane stays on its page";

    BrowserSession* clicked = show("/dl");
    click(0);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 5000));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(opened, QStringList{site.url("/file.bin").toString()});
    EXPECT_FALSE(clicked->hasFailure());
}

TEST_F(WebEngineBrowser, ScriptDialogsAreRefusedWithoutShowing)
{
    site.page("/alert", "<html><head><title>before</title></head><body><script>"
                        "setTimeout(() => { alert('hi'); const ok = confirm('sure?'); "
                        "document.title = 'after ' + ok }, 50)</script></body></html>");
    BrowserSession* session = show("/alert");
    ASSERT_TRUE(waitFor([&] { return session->title() == "after false"; }, 5000)) << session->title().toStdString();
}

TEST_F(WebEngineBrowser, CookiesOutliveTheProfileInAPrivateFolder)
{
    site.route("/set", [](const QByteArray&) {
        return LocalSite::Reply{200, "text/html", "<title>set</title>", {"Set-Cookie: kept=yes; Max-Age=3600; Path=/"}, false};
    });
    site.route("/echo", [](const QByteArray& cookie) {
        return LocalSite::Reply{200, "text/html", "<title>cookie " + cookie + "</title>", {}, false};
    });
    BrowserSession* setter = open(site.url("/set"));
    ASSERT_TRUE(waitFor([&] { return setter->title() == "set"; }));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(profile->storagePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(profile->storagePath().startsWith(data.path()));

    sessions.clear();
    profile.reset();
    waitFor([] { return false; }, 300);
    profile = std::make_unique<WebProfile>(data.path());
    BrowserSession* echo = open(site.url("/echo"));
    ASSERT_TRUE(waitFor([&] { return echo->title().startsWith("cookie"); }));
    EXPECT_EQ(echo->title(), "cookie kept=yes");
}

TEST_F(WebEngineBrowser, TheWebViewOutlivesItsPlaceAndGoesWithItsSession)
{
    BrowserSession* session = show("/title");
    auto* port = static_cast<WebEngineViewPort*>(session->webView());
    QPointer<QQuickItem> view = port->item();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentItem(), stage);
    port->attach(nullptr);
    EXPECT_EQ(view->parentItem(), holder);
    EXPECT_EQ(session->title(), "Hello");
    EXPECT_EQ(view->property("url").toUrl(), site.url("/title")) << "the page stays loaded";

    session->close();
    EXPECT_FALSE(view->isVisible());
    sessions.clear();
    EXPECT_FALSE(view) << "the view goes with its session";
}

// The engine's defaults that keep remote pages away from local files stay on: a page on the
// network can neither show a file's bytes nor follow a link to it.
TEST_F(WebEngineBrowser, RemotePagesCannotReachLocalFiles)
{
    QFile file(data.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
    file.close();
    const QByteArray local = QUrl::fromLocalFile(file.fileName()).toEncoded();
    site.page("/local", bands("<a href=\"" + local + "\">file</a>",
                              "const i = new Image(); i.onload = () => document.title = 'read';"
                              "i.onerror = () => document.title = 'refused'; i.src = '" + local + "'"));
    BrowserSession* session = show("/local");
    ASSERT_TRUE(waitFor([&] { return session->title() == "refused"; }, 5000)) << session->title().toStdString();
    click(0);
    waitFor([] { return false; }, 800);
    EXPECT_EQ(session->currentURL(), site.url("/local")) << "the link to the file goes nowhere";
    EXPECT_TRUE(panes.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// A page opens panes for web pages only, whatever the user clicks: new windows for file:,
// data:, javascript: and another app's scheme open nothing and reach no desktop handler. A
// link to another app clicked in the main frame is only offered, and the desktop gets it
// once the user agrees; the same link clicked inside a frame is never offered.
TEST_F(WebEngineBrowser, PagesOpenOnlyWebPagesAndAskBeforeAnotherApp)
{
    site.page("/frame", bands("<a href=\"mailto:frame@example.com\">mail from a frame</a>"));
    site.page("/schemes",
              bands("<a target=\"_blank\" href=\"file:///etc/hostname\">file</a>"
                    "<a target=\"_blank\" href=\"data:text/html,%3Ctitle%3Edata%3C/title%3E\">data</a>"
                    "<a target=\"_blank\" href=\"javascript:document.title='ran'\">script</a>"
                    "<a target=\"_blank\" href=\"qvtest:open-something\">custom</a>"
                    "<a href=\"mailto:someone@example.com\">mail</a>"
                    "<iframe src=\"/frame\" style=\"display:block;height:100px;width:100%;border:0\"></iframe>"));
    DesktopHandlers desktop({"qvtest", "mailto"});
    BrowserSession* session = show("/schemes");
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        click(n);
        waitFor([] { return false; }, 1100); // past the once-a-second limit, so only the rule can drop it
        EXPECT_TRUE(panes.isEmpty()) << panes.join(u' ').toStdString();
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
        EXPECT_EQ(session->title(), "Bands");
        EXPECT_EQ(session->currentURL(), site.url("/schemes"));
    }

    click(4);
    ASSERT_TRUE(waitFor([&] { return session->externalRequest().has_value(); }, 3000)) << "the clicked mailto: is offered";
    EXPECT_EQ(*session->externalRequest(), QUrl("mailto:someone@example.com"));
    EXPECT_TRUE(opened.isEmpty()) << "not before the user agrees";
    EXPECT_TRUE(desktop.launched.isEmpty()) << "the engine launched " << desktop.launched.join(u' ').toStdString();
    session->openExternalRequest();
    EXPECT_EQ(opened, QStringList{"mailto:someone@example.com"});
    EXPECT_FALSE(session->externalRequest());

    waitFor([] { return false; }, 1100);
    click(5);
    waitFor([] { return false; }, 1100);
    EXPECT_FALSE(session->externalRequest()) << "a frame's link to another app";
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(panes.isEmpty());
    EXPECT_TRUE(desktop.launched.isEmpty()) << "the engine launched " << desktop.launched.join(u' ').toStdString();
}

// A page opened from a file shows, but its scripts read no other file.
TEST_F(WebEngineBrowser, ALocalPageReadsNoOtherFile)
{
    QFile secret(data.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("the secret");
    secret.close();
    QFile page(data.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Local</title></head><body><script>"
               "const results = {};"
               "const done = () => { if (Object.keys(results).length === 3) document.title = "
               "  ['hostname', 'sibling', 'xhr'].map(k => k + ':' + results[k]).join(' ') };"
               "const fetched = (k, url) => fetch(url).then(r => r.text()).then(t => { results[k] = t.length ? 'read' : 'empty'; done() },"
               "  () => { results[k] = 'refused'; done() });"
               "fetched('hostname', 'file:///etc/hostname');"
               "fetched('sibling', 'secret.txt');"
               "const x = new XMLHttpRequest();"
               "x.onload = () => { results.xhr = x.responseText.length ? 'read' : 'empty'; done() };"
               "x.onerror = () => { results.xhr = 'refused'; done() };"
               "try { x.open('GET', 'secret.txt'); x.send() } catch (e) { results.xhr = 'refused'; done() }"
               "</script></body></html>");
    page.close();
    BrowserSession* session = open(QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(waitFor([&] { return session->title().startsWith("hostname:"); }, 8000)) << session->title().toStdString();
    EXPECT_EQ(session->title(), "hostname:refused sibling:refused xhr:refused");
    EXPECT_EQ(session->currentURL(), QUrl::fromLocalFile(page.fileName())) << "the typed file: address still shows";
}

#include "WebEngineBrowserTest.moc"

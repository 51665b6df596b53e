// Runs on a private session bus (dbus-run-session) with a fake file chooser portal of its own.
#include "support/BusService.h"
#include "ui/kit/DesktopFolderPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Answers OpenFile with the request path and, a moment later, the scripted response on it.
class FakeChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    QDBusConnection* bus = nullptr;
    uint code = 0;
    QStringList uris;
    bool fail = false;
    QString title;
    QVariantMap options;
    QString lastRequest;

public slots:
    Q_SCRIPTABLE QDBusObjectPath OpenFile(const QString&, const QString& heading, const QVariantMap& given)
    {
        title = heading;
        options = given;
        if (fail) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no backend"));
            return {};
        }
        lastRequest = DesktopFolderPortal::requestPath(message().service(), given.value(QStringLiteral("handle_token")).toString());
        const QString path = lastRequest;
        QTimer::singleShot(30, this, [this, path] { respond(*bus, path); });
        return QDBusObjectPath(path);
    }

public:
    void respond(QDBusConnection& from, const QString& path)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        QVariantMap results;
        results.insert(QStringLiteral("uris"), uris);
        signal << code << results;
        from.send(signal);
    }
};

struct Portal {
    FakeChooser fake;
    test::BusService service{QStringLiteral("fake-chooser"), kService, kPath, &fake};

    Portal() { fake.bus = &service.bus(); }
};

std::optional<DesktopFolderPortal::Outcome> ask(DesktopFolderPortal& portal, const QString& start = QStringLiteral("/srv/code"))
{
    std::optional<DesktopFolderPortal::Outcome> outcome;
    portal.chooseFolder(QStringLiteral("Choose folders to add as workspaces"), QStringLiteral("Add Workspace"), start,
                        [&](DesktopFolderPortal::Outcome o) { outcome = std::move(o); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    return outcome;
}

using Kind = DesktopFolderPortal::Outcome::Kind;

} // namespace

TEST(DesktopFolderPortal, AsksForOneFolderAndReadsTheAnswer)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Portal portal;
    DesktopFolderPortal chooser;
    struct Case {
        const char* what;
        uint code;
        QStringList uris;
        Kind kind;
        QStringList folders;
    } cases[] = {
        {"chosen", 0, {"file:///srv/code/app"}, Kind::chosen, {"/srv/code/app"}},
        {"a name with spaces", 0, {"file:///srv/my%20app"}, Kind::chosen, {"/srv/my app"}},
        {"nothing local", 0, {"https://example.com/x"}, Kind::cancelled, {}},
        {"cancelled", 1, {}, Kind::cancelled, {}},
        {"ended otherwise", 2, {}, Kind::unavailable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.fake.code = c.code;
        portal.fake.uris = c.uris;
        const auto outcome = ask(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(outcome->folders, c.folders);
        EXPECT_FALSE(chooser.isAsking());
    }
    EXPECT_EQ(portal.fake.title, QStringLiteral("Choose folders to add as workspaces"));
    EXPECT_EQ(portal.fake.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Add Workspace"));
    EXPECT_TRUE(portal.fake.options.value(QStringLiteral("directory")).toBool());
    EXPECT_FALSE(portal.fake.options.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(portal.fake.options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/srv/code", 10));
}

TEST(DesktopFolderPortal, WithoutAnAnsweringPortalTheAppsOwnChooserTakesOver)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    {
        DesktopFolderPortal chooser;
        const auto outcome = ask(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, Kind::unavailable) << "no portal on the bus";
    }
    Portal portal;
    portal.fake.fail = true;
    DesktopFolderPortal chooser;
    const auto outcome = ask(chooser);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::unavailable) << "a portal without a chooser";
}

// Only the portal answers a request: another program sending a response on the request's
// path chooses nothing.
TEST(DesktopFolderPortal, AnAnswerFromAnotherPeerIsIgnored)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Portal portal;
    portal.fake.code = 1;
    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    DesktopFolderPortal chooser;
    std::optional<DesktopFolderPortal::Outcome> outcome;
    chooser.chooseFolder(QStringLiteral("t"), QStringLiteral("a"), QString(), [&](DesktopFolderPortal::Outcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.fake.lastRequest.isEmpty(); }, 5000));
    FakeChooser forged;
    forged.code = 0;
    forged.uris = {QStringLiteral("file:///etc")};
    forged.respond(intruder, portal.fake.lastRequest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(outcome->kind, Kind::cancelled) << "the portal's own answer, not the forged one";
    EXPECT_TRUE(outcome->folders.isEmpty());

    // A second request while one is out is refused at once.
    std::optional<DesktopFolderPortal::Outcome> first, second;
    chooser.chooseFolder(QStringLiteral("t"), QStringLiteral("a"), QString(), [&](DesktopFolderPortal::Outcome o) { first = o; });
    chooser.chooseFolder(QStringLiteral("t"), QStringLiteral("a"), QString(), [&](DesktopFolderPortal::Outcome o) { second = o; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, Kind::cancelled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 5000));
    intruder.disconnectFromBus(QStringLiteral("intruder"));
}

#include "DesktopFolderPortalTest.moc"

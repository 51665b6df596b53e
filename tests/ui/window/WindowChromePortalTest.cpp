// Runs on a private session bus (dbus-run-session) with a fake settings portal of its own.
#include "support/BusService.h"
#include "ui/window/WindowChromeConfigurator.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kGroup = QStringLiteral("org.gnome.desktop.wm.preferences");

class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QMap<QString, QString> values; // key in kGroup -> value
public slots:
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != kGroup || !values.contains(key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key);
            return QDBusVariant(QVariant(0));
        }
        // Read answers with the value wrapped once more than the setting itself.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(key))));
    }
};

struct Portal {
    FakePortal fake;
    test::BusService service{QStringLiteral("fake-portal"), kService, kPath, &fake};
    QDBusConnection& bus = service.bus();

    explicit Portal(QMap<QString, QString> values) { fake.values = std::move(values); }
    void change(const QString& key, const QString& value)
    {
        fake.values[key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << kGroup << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }
};

} // namespace

TEST(WindowChromePortal, DoubleClickDoesWhatTheDesktopSays)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    struct Case {
        std::optional<QString> setting; // nullopt: no portal at all
        TitlebarDoubleClick action;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {QStringLiteral("minimize"), TitlebarDoubleClick::minimize, Qt::WindowMinimized},
        {QStringLiteral("none"), TitlebarDoubleClick::none, Qt::WindowNoState},
        {QStringLiteral("Minimize"), TitlebarDoubleClick::zoom, Qt::WindowMaximized},
        {std::nullopt, TitlebarDoubleClick::zoom, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        const std::string name = c.setting.value_or(QStringLiteral("<no portal>")).toStdString();
        std::unique_ptr<Portal> portal;
        if (c.setting)
            portal = std::make_unique<Portal>(QMap<QString, QString>{{QStringLiteral("action-double-click-titlebar"), *c.setting}});
        QWindow window;
        window.resize(1000, 760);
        window.show();
        WindowChromeConfigurator chrome;
        chrome.setWindow(&window);
        if (c.setting)
            ASSERT_TRUE(QTest::qWaitFor([&] { return chrome.doubleClickSetting() == c.setting; }, 5000)) << name;
        else
            QTest::qWait(200);
        EXPECT_EQ(chrome.doubleClick(), int(c.action)) << name;
        EXPECT_EQ(window.windowStates(), c.after) << name;
    }
}

TEST(WindowChromePortal, ButtonsFollowTheDesktopLayoutAsItChanges)
{
    Portal portal({{QStringLiteral("button-layout"), QStringLiteral("close,minimize,maximize:appmenu")}});
    QWindow window;
    window.resize(1000, 760);
    window.show();
    WindowChromeConfigurator chrome;
    chrome.setWindow(&window);
    EXPECT_EQ(window.minimumSize(), QSize(920, 720));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chrome.buttonsOnLeadingSide(); }, 5000));
    const QVariantList leading = chrome.buttons();
    ASSERT_EQ(leading.size(), 3);
    EXPECT_EQ(leading[0].toMap().value(QStringLiteral("name")), QStringLiteral("close"));
    EXPECT_EQ(leading[2].toMap().value(QStringLiteral("x")).toDouble(), 60);

    portal.change(QStringLiteral("button-layout"), QStringLiteral("appmenu:minimize,maximize,close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chrome.buttonsOnLeadingSide(); }, 5000));
    EXPECT_EQ(chrome.buttons()[2].toMap().value(QStringLiteral("x")).toDouble(), 1000 - 14 - 14);

    // Resizing, activation and full screen place the buttons again; full screen hides them.
    const int before = chrome.positionings();
    window.resize(1200, 760);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chrome.positionings() > before; }, 5000));
    EXPECT_EQ(chrome.buttons()[2].toMap().value(QStringLiteral("x")).toDouble(), 1200 - 14 - 14);
    window.showFullScreen();
    EXPECT_FALSE(chrome.buttonsVisible());
    window.showNormal();
    EXPECT_TRUE(chrome.buttonsVisible());
}

#include "WindowChromePortalTest.moc"

// The agent screen's messaging switch: its texts for a named, a long-named and an unnamed
// agent, the switch driving the bound permission, and shots in both palettes.
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Keeps the statically linked QML plugins in the program, so that the `import Qv.Kit` and `import
// Qv.Messaging` lines in hostQml resolve.
Q_IMPORT_QML_PLUGIN(Qv_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;

// The host keeps the permission and binds the section to it, as the agent screen does.
QByteArray hostQml(const char* palette, const QString& name)
{
    // Both arguments are filled in by one arg() call, so a "%1" inside the name would not be
    // replaced in turn. The name is pasted into a QML string literal as it is, so it must hold no
    // quote or backslash.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Messaging
Rectangle {
    width: 460; height: 170
    color: Kit.Theme.%1.background
    property bool permission: true
    MessageSettingsSection {
        objectName: "section"
        x: 16; y: 16; width: parent.width - 32
        theme: Kit.Theme.%1
        agentName: "%2"
        allowMessaging: parent.permission
        onToggled: (value) => parent.permission = value
    }
}
)").arg(QLatin1String(palette), name).toUtf8();
}

// The centre in scene coordinates, which is what the harness click is given.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

TEST(MessageSettingsView, NamesTheAgentOrThisAgent)
{
    const std::pair<QString, QString> cases[] = {
        {u"Scout"_s, u"Lets Scout call agent_send \u2014 and take mail from other agents."_s},
        {QString(), u"Lets this agent call agent_send \u2014 and take mail from other agents."_s},
    };
    for (const auto& [name, detail] : cases) {
        // The name is part of the QML source, so each case loads a view of its own.
        ViewHarness h(QSize(460, 170));
        ASSERT_TRUE(h.load(hostQml("dark", name))) << h.errors().toStdString();
        EXPECT_EQ(h.find(u"rowDetail"_s)->property("text").toString(), detail);
        EXPECT_EQ(h.find(u"rowTitle"_s)->property("text").toString(), u"May message teammates"_s);
        EXPECT_EQ(h.find(u"fieldLabel"_s)->property("text").toString(), u"Teammates"_s);
    }
}

TEST(MessageSettingsView, TheSwitchChangesTheHostsPermission)
{
    ViewHarness h(QSize(460, 170));
    ASSERT_TRUE(h.load(hostQml("light", u"Scout"_s))) << h.errors().toStdString();
    h.settle(20);
    auto* track = qobject_cast<QQuickItem*>(h.find(u"toggleTrack"_s));
    ASSERT_TRUE(track);
    h.click(centreOf(track));
    h.settle(20);
    // Checked at both ends: the click has to reach the host's property through onToggled, and the
    // new value has to come back to the switch through the allowMessaging binding.
    EXPECT_FALSE(h.root()->property("permission").toBool());
    EXPECT_FALSE(h.find(u"messagingToggle"_s)->property("isOn").toBool());
    // The second click returns to true only if the switch still follows the host after the first
    // one.
    h.click(centreOf(track));
    h.settle(20);
    EXPECT_TRUE(h.root()->property("permission").toBool());
}

TEST(MessageSettingsView, Shots)
{
    const QString longName = u"Release notes writer for the quarterly platform and mobile launches"_s;
    for (const char* palette : {"dark", "light"}) {
        // The braced list compiles because each pair deduces to the same type, QString with const
        // char*; a tag of another type would break the loop.
        for (const auto& [name, tag] : {std::pair{u"Scout"_s, "named"}, std::pair{longName, "long"}, std::pair{QString(), "unnamed"}}) {
            ViewHarness h(QSize(460, 170));
            ASSERT_TRUE(h.load(hostQml(palette, name))) << h.errors().toStdString();
            h.settle(50);
            auto* row = qobject_cast<QQuickItem*>(h.find(u"messagingRow"_s));
            ASSERT_TRUE(row);
            // Laid out as the screen's other field groups: label, row, then the hint under it, all
            // on one leading edge.
            auto* label = qobject_cast<QQuickItem*>(h.find(u"fieldLabel"_s));
            auto* hint = qobject_cast<QQuickItem*>(h.find(u"fieldHint"_s));
            ASSERT_TRUE(label && hint);
            // y is relative to an item's parent, so these comparisons hold as long as label, row
            // and hint are siblings. The strict less-than also demands a gap between them.
            EXPECT_LT(label->y() + label->height(), row->y()) << tag;
            EXPECT_LT(row->y() + row->height(), hint->y()) << tag;
            EXPECT_EQ(label->x(), row->x()) << tag;
            EXPECT_EQ(hint->x(), row->x()) << tag;
            // The section starts at y 16 in a host 170 high, which leaves 154 below its top edge.
            // A hint ending at 154 within the section just touches the bottom of the host.
            EXPECT_LE(hint->y() + hint->height(), 170 - 16) << "the section fits its host with " << tag;
            // An empty result means that no shot was written. Tag, palette and scale are all in
            // the name, so the six shots do not overwrite each other.
            EXPECT_FALSE(h.saveShot(u"message-settings-%1-%2"_s.arg(QLatin1String(tag), QLatin1String(palette)) + test::scaleSuffix()).isEmpty());
        }
    }
}

} // namespace qv

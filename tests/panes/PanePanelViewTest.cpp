#include "support/ViewHarness.h"

#include "panes/PaneDropTargetsEnabledKey.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

using namespace qv;
using namespace qv::test;

namespace {

QQuickItem* item(const ViewHarness& view, const char* name)
{
    return qobject_cast<QQuickItem*>(view.find(QString::fromLatin1(name)));
}

PaneDropTargetsEnabledKey* keyOn(QQuickItem* item, bool create = false)
{
    return qobject_cast<PaneDropTargetsEnabledKey*>(qmlAttachedPropertiesObject<PaneDropTargetsEnabledKey>(item, create));
}

// An outer item switches drop targets off for its subtree; "reader" reads the key in QML three
// levels down, "plain" never touches it.
const char* keyScene = R"(
import QtQuick
import Qv.Panes
Item {
    width: 200; height: 100
    property bool panelShown: true
    Item {
        objectName: "outer"
        PaneDropTargetsEnabledKey.enabled: parent.panelShown
        Item {
            objectName: "middle"
            Item {
                objectName: "reader"
                property bool takesDrops: PaneDropTargetsEnabledKey.enabled
            }
        }
    }
    Item { objectName: "elsewhere" }
    Item { objectName: "plain" }
}
)";

TEST(PaneDropTargetsEnabledKey, InheritsFromTheNearestAncestorAndDefaultsToTrue)
{
    ViewHarness view(QSize(200, 100));
    ASSERT_TRUE(view.load(keyScene)) << view.errors().toStdString();
    QQuickItem* reader = item(view, "reader");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "plain")));
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "middle")));

    // The panel hides: every reader below follows, items elsewhere do not.
    view.root()->setProperty("panelShown", false);
    EXPECT_FALSE(reader->property("takesDrops").toBool());
    EXPECT_FALSE(PaneDropTargetsEnabledKey::of(item(view, "middle")));
    EXPECT_TRUE(PaneDropTargetsEnabledKey::of(item(view, "plain")));

    // A key made from C++ (a drop target in code) reads the inherited value and hears changes.
    QQuickItem* middle = item(view, "middle");
    PaneDropTargetsEnabledKey* own = keyOn(middle, true);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->enabled());
    int changes = 0;
    QObject::connect(own, &PaneDropTargetsEnabledKey::enabledChanged, [&] { ++changes; });
    view.root()->setProperty("panelShown", true);
    EXPECT_TRUE(own->enabled());
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    EXPECT_EQ(changes, 1);
    view.root()->setProperty("panelShown", true); // unchanged: nothing published
    EXPECT_EQ(changes, 1);
}

TEST(PaneDropTargetsEnabledKey, AnExplicitValueWinsUntilResetAndMovingAnItemRereads)
{
    ViewHarness view(QSize(200, 100));
    ASSERT_TRUE(view.load(keyScene)) << view.errors().toStdString();
    view.root()->setProperty("panelShown", false);
    QQuickItem* middle = item(view, "middle");
    QQuickItem* reader = item(view, "reader");

    // A value set inside overrides the outer one for its own subtree.
    PaneDropTargetsEnabledKey* own = keyOn(middle, true);
    own->setEnabled(true);
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    own->resetEnabled();
    EXPECT_FALSE(reader->property("takesDrops").toBool());

    // Moving the middle item out from under the hidden panel restores the default.
    middle->setParentItem(item(view, "elsewhere"));
    EXPECT_TRUE(own->enabled());
    EXPECT_TRUE(reader->property("takesDrops").toBool());
    middle->setParentItem(item(view, "outer"));
    EXPECT_FALSE(reader->property("takesDrops").toBool());
}

} // namespace

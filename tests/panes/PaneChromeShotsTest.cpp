// Pictures of pane headers, the new-pane menu, a pane drag's marks and ghost and the
// sidebar drop slots, dark and light, written to <build>/view-shots/ to be looked at.
#include "PaneTestSupport.h"
#include "RecordingOpeners.h"
#include "support/ViewHarness.h"

#include "panes/NewPaneMenuHandle.h"
#include "panes/PaneDragController.h"
#include "panes/PaneMenuSpec.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const char* headersQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
Rectangle {
    id: scene
    width: 560; height: 330
    property Kit.ThemePalette palette: Kit.Theme.%1
    color: palette.paneSurfaceFill
    PaneDragController { id: dragController }
    PaneMenuSpec { id: emptySpec; objectName: "emptySpec" }
    PaneMenuSpec { id: fullSpec; objectName: "fullSpec" }
    NewPaneMenuHandle { id: newPaneHandle; objectName: "newPane" }
    Component {
        id: identity
        PaneIdentityLead { agent: "claude"; status: scene.palette.statusRunning; title: "Refactor the terminal grid's scrollback ring"; theme: scene.palette; isFocused: parent.parent.isFocused }
    }
    Column {
        x: 20; y: 20; spacing: 14
        PaneDragKey.controller: dragController
        Repeater {
            model: [
                { label: "focused", focused: true, drag: true, overflow: true, width: 520 },
                { label: "drag", focused: false, drag: true, overflow: true, width: 520 },
                { label: "nodrag", focused: false, drag: false, overflow: true, width: 520 },
                { label: "nooverflow", focused: false, drag: true, overflow: false, width: 520 },
                { label: "tight", focused: false, drag: true, overflow: true, width: 300 },
                { label: "cramped", focused: false, drag: true, overflow: true, width: 200 },
            ]
            delegate: Rectangle {
                required property var modelData
                required property int index
                width: modelData.width; height: 30
                color: scene.palette.paneSurfaceFill
                border.color: scene.palette.panelStroke
                PaneHeaderChrome {
                    objectName: "header-" + modelData.label
                    anchors.fill: parent
                    theme: scene.palette
                    dragID: "00000000-0000-0000-0000-00000000000" + (index + 1)
                    dragLabel: "Claude Code"
                    isFocused: modelData.focused
                    canDrag: modelData.drag
                    overflow: modelData.overflow ? fullSpec : emptySpec
                    newPane: newPaneHandle
                    lead: identity
                }
            }
        }
    }
}
)";

const char* dragQml = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Panes
Rectangle {
    id: scene
    width: 1000; height: 420
    property Kit.ThemePalette palette: Kit.Theme.%1
    color: palette.background
    PaneDragController { id: dragController; objectName: "controller" }
    Item {
        id: sidebar; width: 180; height: 420
        PaneDragKey.controller: dragController
        PaneDragSidebarRegion { anchors.fill: parent }
        Repeater {
            model: ["/work/alpha", "/work/beta", "/work/gamma"]
            delegate: Item {
                required property string modelData
                required property int index
                x: 10; y: 20 + index * 50; width: 160; height: 40
                Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData; color: scene.palette.textPrimary; font.family: Kit.Theme.systemFontFamily }
                PaneDragWorkspaceRegion { anchors.fill: parent; workspaceID: modelData }
                WorkspacePaneDropFeedback { anchors.fill: parent; controller: dragController; workspaceID: modelData; theme: scene.palette }
            }
        }
    }
    Item {
        x: 190; y: 10; width: 800; height: 400
        PaneDragKey.controller: dragController
        Repeater {
            model: 2
            delegate: Rectangle {
                required property int index
                x: index * 404; width: 396; height: 400; radius: 14
                color: scene.palette.paneSurfaceFill
                border.color: scene.palette.panelStroke
            }
        }
        PaneDragOverlay { anchors.fill: parent; drag: dragController; theme: scene.palette }
    }
    PaneDragRootOverlay { anchors.fill: parent; drag: dragController; theme: scene.palette }
}
)";

// Repeater delegates are children of the item tree only, so walk that.
QQuickItem* itemNamed(QQuickItem* under, const QString& name)
{
    if (under->objectName() == name)
        return under;
    for (QQuickItem* child : under->childItems())
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    return nullptr;
}

ContextMenuItem action(const char* title, const char* icon)
{
    ContextMenuItem item;
    item.title = QString::fromUtf8(title);
    item.icon = QString::fromLatin1(icon);
    item.action = [] {};
    return item;
}

} // namespace

TEST(PaneChromeShots, HeadersAndButtonStates)
{
    for (const char* theme : {"dark", "light"}) {
        ViewHarness h(QSize(560, 330));
        ASSERT_TRUE(h.load(QString::fromUtf8(headersQml).arg(QString::fromUtf8(theme)).toUtf8()))
            << h.errors().toStdString();
        ContextMenuSpec spec;
        spec.sections = {{action("Restart", "bolt")}};
        qobject_cast<PaneMenuSpec*>(h.find("fullSpec"))->setSpec(spec);
        h.settle(50);
        const QString t = QString::fromUtf8(theme);
        EXPECT_FALSE(h.saveShot("pane-headers-" + t).isEmpty());

        auto centreOf = [&](const char* name) {
            QQuickItem* item = itemNamed(h.root(), QString::fromUtf8(name));
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        h.moveMouse(centreOf("header-drag") - QPoint(100, 0));
        h.settle(200);
        EXPECT_FALSE(h.saveShot("pane-headers-hover-drag-" + t).isEmpty());
        h.moveMouse(centreOf("header-nodrag") - QPoint(100, 0));
        h.settle(200);
        EXPECT_FALSE(h.saveShot("pane-headers-hover-nodrag-" + t).isEmpty());
        // The close button of the first header, hovered.
        QQuickItem* close = itemNamed(itemNamed(h.root(), "header-nooverflow"), "closeButton");
        ASSERT_TRUE(close);
        h.moveMouse(close->mapToScene(QPointF(11, 11)).toPoint());
        h.settle(200);
        EXPECT_FALSE(h.saveShot("pane-headers-hover-close-" + t).isEmpty());
        h.leave();
    }
}

TEST(PaneChromeShots, TheNewPaneMenuOpenUnderItsButton)
{
    for (const char* theme : {"dark", "light"}) {
        ViewHarness h(QSize(560, 760));
        ASSERT_TRUE(h.load(QString::fromUtf8(headersQml).arg(QString::fromUtf8(theme)).toUtf8()))
            << h.errors().toStdString();
        RecordingOpeners openers;
        NewPaneMenu menu;
        menu.workspace.path = QStringLiteral("~/code/quorvantel");
        menu.openers = &openers;
        menu.onConfigure = [] {};
        qobject_cast<NewPaneMenuHandle*>(h.find("newPane"))->setMenu(menu);
        QQuickItem* plus = itemNamed(itemNamed(h.root(), "header-focused"), "newPaneButton");
        ASSERT_TRUE(plus);
        h.click(plus->mapToScene(QPointF(11, 11)).toPoint());
        h.settle(250);
        ASSERT_TRUE(ContextMenuPresenter::shared().isOpen());
        EXPECT_FALSE(h.saveShot("pane-new-pane-menu-" + QString::fromUtf8(theme)).isEmpty());
        ContextMenuPresenter::shared().dismiss(false);
        h.settle(200);
    }
}

TEST(PaneChromeShots, DragMarksGhostAndDropSlots)
{
    for (const char* theme : {"dark", "light"}) {
        ViewHarness h(QSize(1000, 420));
        ASSERT_TRUE(h.load(QString::fromUtf8(dragQml).arg(QString::fromUtf8(theme)).toUtf8()))
            << h.errors().toStdString();
        auto* controller = qobject_cast<PaneDragController*>(h.find("controller"));
        controller->setLayout(PaneLayout::layout(PaneNode::split(uuid(90), V, {leafOf(1), leafOf(2)}, {0.5, 0.5}),
                                                 {0, 0, 800, 400}));
        controller->setCanCreateTab([](const QUuid&, const QString& w) { return w != "/work/gamma"; });
        auto move = [&](QPointF window) {
            controller->move({h.window(), window}, window - QPointF(190, 10));
            h.settle(600);
        };
        const QString t = QString::fromUtf8(theme);
        controller->begin(uuid(1), PaneDragGhost{"Refactor the parser", PaneDragGhost::Mark::forAgent(CodingAgent::claude),
                                                 PaneDragGhost::Liveness::running});
        move({300, 200});
        EXPECT_FALSE(h.saveShot("pane-drag-source-" + t).isEmpty());
        move({760, 200});
        EXPECT_FALSE(h.saveShot("pane-drag-swap-" + t).isEmpty());
        move({90, 300});
        EXPECT_FALSE(h.saveShot("pane-drag-sidebar-armed-" + t).isEmpty());
        move({90, 90});
        EXPECT_FALSE(h.saveShot("pane-drag-new-tab-" + t).isEmpty());
        controller->abandon();
        h.settle(300);

        controller->begin(uuid(2), PaneDragGhost{"A very long pane title that keeps going well past the room a ghost has",
                                                 PaneDragGhost::Mark::browser(), PaneDragGhost::Liveness::failed});
        move({400, 120});
        EXPECT_FALSE(h.saveShot("pane-drag-long-title-" + t).isEmpty());
        controller->abandon();
        h.settle(300);
        EXPECT_FALSE(h.saveShot("pane-drag-ended-" + t).isEmpty());
    }
}

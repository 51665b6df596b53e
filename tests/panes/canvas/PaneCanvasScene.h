#pragma once

#include "support/ViewHarness.h"

#include "panes/canvas/PaneCanvasModel.h"

#include <QList>
#include <QQuickItem>
#include <QString>

#include <gtest/gtest.h>

namespace qv::test {

// The pane canvas inset by 8 points in a window of the backdrop colour, as the pane area
// shows it; 840 by 560 unless the test sets the root's size. `dark` picks the palette.
inline const char* paneCanvasScene = R"(
import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
Rectangle {
    id: root
    width: 840; height: 560
    property bool dark: true
    readonly property Kit.ThemePalette pal: dark ? Kit.Theme.dark : Kit.Theme.light
    color: pal.background
    PaneCanvas {
        objectName: "canvas"
        x: 8; y: 8; width: root.width - 16; height: root.height - 16
        theme: root.pal
    }
}
)";

// The cell of that name showing the session, anywhere below `root`.
inline QQuickItem* paneCellOf(QQuickItem* root, const QString& cellName, QObject* session)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == cellName && item->property("session").value<QObject*>() == session)
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

// The scene above loaded with the canvas on `store` for `workspace`, settled; none (with a
// test failure) when it does not load.
inline PaneCanvasModel* loadPaneCanvas(ViewHarness& view, const Workspace& workspace, SessionStore* store,
                                       const QVariantMap& properties = {})
{
    if (!view.load(paneCanvasScene, properties)) {
        ADD_FAILURE() << view.errors().toStdString();
        return nullptr;
    }
    auto* canvas = view.find(QStringLiteral("canvas"))->property("model").value<PaneCanvasModel*>();
    canvas->setWorkspace(workspace);
    canvas->setStore(store);
    view.settle(50);
    return canvas;
}

} // namespace qv::test

#pragma once

#include "app/workspaces/WorkspaceStore.h"
#include "ui/sidebar/QuickFolderChooser.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarView.h"

#include <QtQml/qqml.h>

namespace qv {

// The sidebar's core types as QML sees them: objects handed to the views, never created there.
struct SidebarViewForeign {
    Q_GADGET
    QML_FOREIGN(qv::SidebarView)
    QML_NAMED_ELEMENT(SidebarView)
    QML_UNCREATABLE("handed to the sidebar by the window")
};
struct SidebarBindingsForeign {
    Q_GADGET
    QML_FOREIGN(qv::SidebarBindings)
    QML_ANONYMOUS
};
struct QuickFolderChooserForeign {
    Q_GADGET
    QML_FOREIGN(qv::QuickFolderChooser)
    QML_NAMED_ELEMENT(QuickFolderChooser)
    QML_UNCREATABLE("handed to the folder dialog by the window")
};
struct SidebarListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::SidebarListModel)
    QML_ANONYMOUS
};
struct WorkspaceStoreForeign {
    Q_GADGET
    QML_FOREIGN(qv::WorkspaceStore)
    QML_ANONYMOUS
};

} // namespace qv

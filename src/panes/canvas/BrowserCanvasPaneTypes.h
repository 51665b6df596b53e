#pragma once

#include "panes/browser/BrowserAddressDraft.h"
#include "panes/browser/BrowserSession.h"
#include "panes/store/CanvasSession.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace qv {

// The browser and canvas panes' core types as their cells see them.
struct BrowserSessionForeign {
    Q_GADGET
    QML_FOREIGN(qv::BrowserSession)
    QML_NAMED_ELEMENT(BrowserSession)
    QML_UNCREATABLE("A browser pane's session comes from the pane store")
};

struct CanvasSessionForeign {
    Q_GADGET
    QML_FOREIGN(qv::CanvasSession)
    QML_NAMED_ELEMENT(CanvasSession)
    QML_UNCREATABLE("A canvas pane's session comes from the pane store")
};

// Made by each address field for its own editing state.
struct BrowserAddressDraftForeign {
    Q_GADGET
    QML_FOREIGN(qv::BrowserAddressDraft)
    QML_NAMED_ELEMENT(BrowserAddressDraft)
};

} // namespace qv

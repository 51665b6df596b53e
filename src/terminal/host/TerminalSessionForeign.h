#pragma once

#include "terminal/session/TerminalSession.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A terminal pane's session as QML sees it: handed to a host, never created there.
struct TerminalSessionForeign {
    Q_GADGET
    QML_FOREIGN(qv::TerminalSession)
    QML_NAMED_ELEMENT(TerminalSession)
    QML_UNCREATABLE("A terminal pane's session comes from the pane store")
};

} // namespace qv

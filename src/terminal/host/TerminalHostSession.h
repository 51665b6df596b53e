#pragma once

#include "chat/LocalFileAttachment.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

class PerformanceTerminalView;
struct TerminalChrome;

// What the terminal host asks of a terminal pane's session: the long-lived view it owns,
// the file-hover flag the pane's highlight follows, its look and visibility, and typing
// dropped files into its terminal.
class TerminalHostSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A terminal pane's session comes from the pane store")
public:
    using QObject::QObject;

    virtual PerformanceTerminalView* terminalView() const = 0;
    virtual bool isFileDropTargeted() const = 0;
    virtual void setFileDropTargeted(bool targeted) = 0;
    // Font (clamped to 10...22 points) and colours, each only when it changed.
    virtual void applyAppearance(const TerminalChrome& chrome, double fontSize) = 0;
    // Shows or hides the view and resumes or suspends its drawing; hiding ends a file hover.
    virtual void setHidden(bool hidden) = 0;
    // Switches a shown view to GPU drawing once; drawing here is always the scene graph's.
    virtual void armMetal() = 0;
    // Types the files' shell-quoted paths and focuses the terminal; false, typing nothing,
    // when the pane is not running or the paths make no text.
    virtual bool insertDroppedFiles(const QList<LocalFileAttachment>& attachments) = 0;
};

} // namespace qv

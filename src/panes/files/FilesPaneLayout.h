#pragma once

#include "panes/files/FilesDocument.h"

#include <QString>

namespace qv {

// The tree beside the editor: how wide the tree is drawn for a stored width and the width
// the pane offers, and what a divider drag stores. The stored width is only ever clamped for
// display; it changes only by a drag.
namespace filesSplit {

inline constexpr double kDefaultWidth = 208;
inline constexpr double kMinimumWidth = 150;
inline constexpr double kMaximumWidth = 460;
// The tree never grows into the last 240 points of the pane.
inline constexpr double kEditorReserve = 240;

// The width the tree is drawn at. A stored width that is not a finite number (the
// preferences file can be edited by hand) shows the default.
double effectiveWidth(double stored, double offered);
// What a drag that began at `origin` stores after moving `translation` points.
double draggedWidth(double origin, double translation, double offered);
// The divider's accessible value: the drawn width in whole points, "208 points".
QString accessibleValue(double width);

} // namespace filesSplit

// Which view the document area shows for the selected document, and the notice's words
// where it shows one.
struct FilesDocumentView {
    enum class Kind { notice, pdfPreview, imagePreview, editor };

    Kind kind = Kind::notice;
    QString icon;
    QString title;
    QString detail;
    bool isWarning = false;
    // The notice offers "Open With Default App" and "Show in Files".
    bool hasFileActions = false;
    // The status strip stays under every view except a preview.
    bool showsStatusStrip = true;

    static FilesDocumentView of(const FilesDocument* selected);
};

} // namespace qv

#include "panes/files/FilesPaneLayout.h"

#include "base/NumericClamp.h"
#include "ui/kit/Formatting.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace filesSplit {

namespace {

double clampToOffered(double value, double offered)
{
    if (!std::isfinite(offered) || offered <= 0)
        return kMinimumWidth;
    const double upper = std::min(offered - kEditorReserve, kMaximumWidth);
    if (upper <= kMinimumWidth)
        return kMinimumWidth;
    return std::min(upper, std::max(value, kMinimumWidth));
}

} // namespace

double effectiveWidth(double stored, double offered)
{
    return clampToOffered(std::isfinite(stored) ? stored : kDefaultWidth, offered);
}

double draggedWidth(double origin, double translation, double offered)
{
    const double value = origin + translation;
    return clampToOffered(std::isfinite(value) ? value : origin, offered);
}

QString accessibleValue(double width)
{
    return QString::number(clampToInt(std::trunc(width), 0, 1 << 20)) + QStringLiteral(" points");
}

} // namespace filesSplit

namespace {

FilesDocumentView notice(const char* icon, QString title, QString detail, bool warning, bool actions)
{
    FilesDocumentView view;
    view.icon = QString::fromLatin1(icon);
    view.title = std::move(title);
    view.detail = std::move(detail);
    view.isWarning = warning;
    view.hasFileActions = actions;
    return view;
}

} // namespace

FilesDocumentView FilesDocumentView::of(const FilesDocument* selected)
{
    using Kind = FilesDocumentState::Kind;
    if (!selected)
        return notice("sidebar.squares.left", QStringLiteral("No file open"),
                      QStringLiteral("Pick a file from the tree to read and edit it here."), false, false);
    const FilesDocument& doc = *selected;
    const QString& name = doc.name;
    switch (doc.state.kind) {
    case Kind::preview: {
        if (doc.previewData) {
            FilesDocumentView view;
            view.kind = doc.state.previewKind == FilesPreviewKind::pdf ? FilesDocumentView::Kind::pdfPreview
                                                                       : FilesDocumentView::Kind::imagePreview;
            view.showsStatusStrip = false;
            return view;
        }
        const QString what = doc.state.previewKind == FilesPreviewKind::pdf ? QStringLiteral("PDF") : QStringLiteral("image");
        FilesDocumentView view = notice("photo", name + QStringLiteral(" couldn't be previewed"),
                                        QStringLiteral("The ") + what
                                            + QStringLiteral(" loaded but its bytes are gone. Reopen the tab."),
                                        false, true);
        view.showsStatusStrip = false;
        return view;
    }
    case Kind::tooLarge: {
        // A state made without a limit is a text file's.
        const qint64 limit = doc.state.limit > 0 ? doc.state.limit : FilesDocumentState::kTextLimit;
        return notice("shippingbox", name + QStringLiteral(" is too large to open here"),
                      QStringLiteral("It is ") + byteCountText(doc.state.byteCount) + QStringLiteral("; the editor draws up to ")
                          + byteCountText(limit) + QStringLiteral(" so a stray log can't take the pane down."),
                      false, true);
    }
    case Kind::failed:
        return notice("exclamationmark.triangle", QStringLiteral("Couldn't open ") + name, doc.state.failure, true, true);
    case Kind::loading:
        return notice("hourglass", QStringLiteral("Opening ") + name + QChar(0x2026), QString(), false, false);
    case Kind::ready: {
        FilesDocumentView view;
        view.kind = FilesDocumentView::Kind::editor;
        return view;
    }
    case Kind::binary:
        return notice("doc.badge.ellipsis", name + QStringLiteral(" isn't a text file"),
                      QStringLiteral("Nothing here decodes as text, and saving a half-read binary back would corrupt it. "
                                     "Open it with the app that owns it."),
                      false, true);
    }
    return {};
}

} // namespace qv

#pragma once

#include "panes/files/FilesSession.h"
#include "ui/sidebar/TabRowContent.h"

namespace qv {

// A files pane's tab row: titled after the selected document, warning while a ready
// document has unsaved edits (a document still loading, failed or shown as a preview never
// counts: the session marks only ready documents unsaved).
struct FilesTabRow {
    static QString ownTitle(const FilesSession& files)
    {
        const FilesDocument* selected = files.selectedDocument();
        return selected ? selected->name : QStringLiteral("Files");
    }

    static TabRowContent content(const FilesSession& files, const std::optional<QString>& customTitle)
    {
        const bool unsaved = files.unsavedDocumentNames().has_value();
        return TabRowContent::make(customTitle, ownTitle(files), unsaved ? TabRowDot::warning : TabRowDot::statusIdle,
                                   QStringLiteral("Files · ") + files.workspaceName());
    }
};

} // namespace qv

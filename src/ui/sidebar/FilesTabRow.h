#pragma once

#include "panes/store/FilesSession.h"
#include "ui/sidebar/TabRowContent.h"

#include <algorithm>

namespace qv {

// A files pane's tab row: titled after the selected document, warning while a ready
// document has unsaved edits (a document still loading, failed or shown as a preview never
// counts: the session marks only ready documents unsaved).
struct FilesTabRow {
    static QString ownTitle(const FilesSession& files)
    {
        const std::optional<qsizetype> selected = files.selectedDocument();
        if (selected && *selected >= 0 && *selected < files.documents().size())
            return files.documents().at(*selected).name;
        return QStringLiteral("Files");
    }

    static TabRowContent content(const FilesSession& files, const std::optional<QString>& customTitle)
    {
        const auto& documents = files.documents();
        const bool unsaved = std::any_of(documents.begin(), documents.end(),
                                         [](const FilesSession::Document& document) { return document.unsaved; });
        return TabRowContent::make(customTitle, ownTitle(files), unsaved ? TabRowDot::warning : TabRowDot::statusIdle,
                                   QStringLiteral("Files · ") + files.workspaceName());
    }
};

} // namespace qv

#pragma once

#include "panes/files/FilesIndent.h"
#include "panes/files/FilesLanguage.h"
#include "panes/files/FilesTextForm.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qv {

enum class FilesPreviewKind { image, pdf };

QString rawValue(FilesPreviewKind kind);

// What the pane can show for a document. Only the payload of the current kind is meaningful
// and compared.
struct FilesDocumentState {
    enum class Kind { preview, tooLarge, failed, loading, ready, binary };

    Kind kind = Kind::loading;
    FilesPreviewKind previewKind = FilesPreviewKind::image; // preview
    qint64 byteCount = 0;                                   // preview, tooLarge
    QString failure;                                        // failed
    // tooLarge: the limit the file went over, which the notice names (pictures and PDFs
    // have a larger one than text).
    qint64 limit = 0;

    static constexpr qint64 kTextLimit = 2'097'152;

    static FilesDocumentState preview(FilesPreviewKind kind, qint64 byteCount) { return {Kind::preview, kind, byteCount, {}, 0}; }
    static FilesDocumentState tooLarge(qint64 byteCount, qint64 limit = kTextLimit)
    {
        return {Kind::tooLarge, {}, byteCount, {}, limit};
    }
    static FilesDocumentState failed(const QString& text) { return {Kind::failed, {}, 0, text, 0}; }
    static FilesDocumentState loading() { return {}; }
    static FilesDocumentState ready() { return {Kind::ready, {}, 0, {}, 0}; }
    static FilesDocumentState binary() { return {Kind::binary, {}, 0, {}, 0}; }

    friend bool operator==(const FilesDocumentState& a, const FilesDocumentState& b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Kind::preview: return a.previewKind == b.previewKind && a.byteCount == b.byteCount;
        case Kind::tooLarge: return a.byteCount == b.byteCount && a.limit == b.limit;
        case Kind::failed: return a.failure == b.failure;
        default: return true;
        }
    }
};

// Why the last save did not write the file; `text()` is what the save-error strip shows.
struct FilesSaveIssue {
    enum class Kind { failed, conflict, deleted, outsideWorkspace };

    Kind kind = Kind::failed;
    QString failure; // failed: one sentence naming the system's reason

    static FilesSaveIssue failed(const QString& text) { return {Kind::failed, text}; }
    static FilesSaveIssue conflict() { return {Kind::conflict, {}}; }
    static FilesSaveIssue deleted() { return {Kind::deleted, {}}; }
    static FilesSaveIssue outsideWorkspace() { return {Kind::outsideWorkspace, {}}; }

    QString text() const;
    // The disk moved on under the edits (changed or deleted): trying again would fail the
    // same way, so the way out is to write over it, save elsewhere or revert.
    bool canOverwrite() const { return kind == Kind::conflict || kind == Kind::deleted; }
    // A failure that may pass (a full disk, a lock): the same save may go through later.
    bool canRetry() const { return kind == Kind::failed; }

    friend bool operator==(const FilesSaveIssue& a, const FilesSaveIssue& b)
    {
        return a.kind == b.kind && (a.kind != Kind::failed || a.failure == b.failure);
    }
};

// One open document of a files pane. Dirty while ready with a draft unlike the saved text.
struct FilesDocument {
    QUuid id;
    QUrl url;
    QString name;
    QString relPath;
    FilesDocumentState state;
    QString text;
    QString savedText;
    FilesLanguage language = FilesLanguage::plain;
    FilesIndent indent = FilesIndent::spaces(4);
    FilesTextForm form;
    std::optional<QByteArray> previewData;
    std::optional<FilesSaveIssue> saveIssue;
    // The file on disk mixes line endings; its next save writes them all as `form`'s. Kept
    // until a save succeeds, so the user hears of it before anything is rewritten.
    bool mixedLineEndings = false;

    // A document before anything is read: loading, language from the name alone.
    static FilesDocument opening(const QUuid& id, const QUrl& url, const QString& relPath);

    bool isDirty() const { return state.kind == FilesDocumentState::Kind::ready && text != savedText; }

    friend bool operator==(const FilesDocument&, const FilesDocument&) = default;
};

// What classifying a file's bytes gives: editable text, a preview, or a state that says why
// neither (tooLarge or binary).
struct FilesLoadOutcome {
    enum class Kind { text, preview, unavailable };

    Kind kind = Kind::unavailable;
    QString text;                                           // text
    FilesTextForm form;                                     // text
    bool mixedLineEndings = false;                          // text
    FilesPreviewKind previewKind = FilesPreviewKind::image; // preview
    QByteArray data;                                        // preview
    FilesDocumentState state = FilesDocumentState::binary(); // unavailable

    friend bool operator==(const FilesLoadOutcome&, const FilesLoadOutcome&) = default;
};

} // namespace qv

#pragma once

#include "panes/files/FilesDocument.h"

#include "base/SerialQueue.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// Which file a path names, whatever the path: one file reached under two names (a link and
// its target, two hard links) has one identity.
struct FilesFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FilesFileIdentity&, const FilesFileIdentity&) = default;
};

// A read's result: an outcome, or a one-sentence failure; the file read, when one was.
struct FilesReadResult {
    std::optional<FilesLoadOutcome> outcome;
    QString failure;
    std::optional<FilesFileIdentity> identity;
};

// Reads and writes the documents of one files pane, one operation at a time on its own
// queue. A save never overwrites a change made since its document last read or wrote the
// file: the file on disk is compared with the bytes that document last saw (not what any
// other document of the same file saw), and again just before the new content lands.
//
// Results reach the caller on the application's thread by a queued call, and not at all when
// `context` (an object of that thread) is gone by then.
class FilesDocumentIO {
public:
    static constexpr qint64 kTextLimit = FilesDocumentState::kTextLimit;
    static constexpr qint64 kPreviewLimit = 50'331'648;

    // A save stops at its two checkpoints (before comparing, before writing) once cancelled,
    // and then reports nothing; a write that has begun runs to its end.
    using Cancellation = std::shared_ptr<std::atomic<bool>>;

    // `beforeReplaceProbe` runs at the start of the last check before a new file takes the
    // old one's place; a test plays the other writer there.
    explicit FilesDocumentIO(std::function<void(const QString& path)> beforeReplaceProbe = {});
    ~FilesDocumentIO();
    FilesDocumentIO(const FilesDocumentIO&) = delete;
    FilesDocumentIO& operator=(const FilesDocumentIO&) = delete;

    // The real path of `path` when it lies in the real `root` (or is it); none otherwise.
    // A missing last component is resolved through its folder, so a deleted file stays
    // inside and its read fails on its own terms.
    static std::optional<QString> resolveInsideRoot(const QString& path, const QString& root);
    static std::optional<FilesPreviewKind> previewKind(const QString& name);
    static FilesLoadOutcome classify(const QByteArray& bytes, const QString& name);

    // `document` names whose view of the file the bytes become: each open document keeps
    // its own, so two documents of one file never vouch for each other's saves.
    void read(const QString& path, const QString& root, const QUuid& document, QObject* context,
              std::function<void(FilesReadResult)> done);
    // `done` receives none when the text was written, else the issue.
    void write(const QString& path, const QString& root, const QUuid& document, const QString& text,
               const FilesTextForm& form, const QByteArray& expected, Cancellation cancellation, QObject* context,
               std::function<void(std::optional<FilesSaveIssue>)> done);
    // The same, but over whatever the disk holds now, changed or gone since the document last
    // saw it (a deleted file is written again when its folder is there).
    void writeOver(const QString& path, const QString& root, const QUuid& document, const QString& text,
                   const FilesTextForm& form, Cancellation cancellation, QObject* context,
                   std::function<void(std::optional<FilesSaveIssue>)> done);
    // Writes the text to a file the user chose, anywhere, replacing one that is there. When
    // `document` is given, the written bytes become what that document last saw. `done`
    // receives none on success, else the one-sentence failure.
    void writeCopy(const QString& path, const std::optional<QUuid>& document, const QString& text,
                   const FilesTextForm& form, QObject* context, std::function<void(std::optional<QString>)> done);
    // Drops what a closed document last saw.
    void forget(const QUuid& document);
    // Runs `work` on the worker behind everything queued before it; a test holds the worker
    // on a latch with it.
    void enqueue(std::function<void()> work);

private:
    struct Known {
        qint64 size = 0;
        QByteArray sha256;
    };
    struct State {
        QHash<QUuid, Known> known; // by document; touched only on the queue
        std::function<void(const QString&)> beforeReplaceProbe;
    };

    void queueWrite(const QString& path, const QString& root, const QUuid& document, const QString& text,
                    const FilesTextForm& form, const QByteArray& expected, Cancellation cancellation, bool overwrite,
                    QObject* context, std::function<void(std::optional<FilesSaveIssue>)> done);
    // Run on the queue; the state outlives this handle while queued work still needs it.
    static FilesReadResult readNow(State& state, const QString& path, const QString& root, const QUuid& document);
    // None when cancelled at a checkpoint.
    static std::optional<std::optional<FilesSaveIssue>> writeNow(State& state, const QString& path, const QString& root,
                                                                 const QUuid& document, const QString& text,
                                                                 const FilesTextForm& form, const QByteArray& expected,
                                                                 const Cancellation& cancellation, bool overwrite);

    std::shared_ptr<State> m_state;
    SerialQueue m_queue;
};

} // namespace qv

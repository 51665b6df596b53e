#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

// Why an atomic save failed, with the system's own wording of the step that failed.
struct SaveError {
    QString message;
    int systemError = 0; // errno of the failed step; 0 when the failure was no system call's
};

enum class FileMode {
    Default,   // created with the process umask, like any other file
    OwnerOnly,       // 0600 from creation, never widened by a later chmod
    OwnerExecutable, // 0700, set before the first byte: a script only its owner may read or run
    // A file the user edits: the new content keeps the replaced file's owner, group, mode,
    // ACLs and extended attributes (set before the first byte), under a short temporary name
    // (".qv-" and 8 characters) so that a file whose name is at the system's limit saves.
    // A file with other hard links, or whose owner, group or attributes the new file cannot
    // take, is written in place instead (after the same last check: written, flushed, then
    // cut to size), so its links and ownership stay. Default when there is no file yet.
    KeepIdentity
};

// Run once the new content is on disk, just before it takes the old file's place: an error
// it returns abandons the save, removes the temporary file and leaves the old file as it is.
using BeforeReplaceHook = std::function<std::optional<SaveError>()>;

// Writes `data` to a temporary file in the same folder, flushes it to disk, renames it over
// `path` and flushes the folder, so a crash at any moment leaves either the old or the new
// content. QSaveFile alone ignores a failed fsync and never syncs the folder; here a failed
// flush is a failed save and the old file stays untouched.
Expected<Ok, SaveError> saveFileAtomically(const QString& path, const QByteArray& data,
                                           FileMode mode = FileMode::Default,
                                           const BeforeReplaceHook& beforeReplace = {});

// The streaming form of saveFileAtomically, for content that arrives in pieces (a download):
// open() makes the temporary file beside `path`, write() appends, commit() flushes it and
// renames it over `path`. Until commit() succeeds the file at `path` is untouched; a writer
// destroyed or abandoned before that removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path, FileMode mode = FileMode::Default);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    Expected<Ok, SaveError> open();
    Expected<Ok, SaveError> write(const char* data, qint64 size);
    Expected<Ok, SaveError> commit(const BeforeReplaceHook& beforeReplace = {});
    void abandon();

private:
    // The temporary file beside the target, made with O_EXCL; its native path in m_tmpl.
    Expected<Ok, SaveError> createTemporary(bool shortName);

    QString m_path;
    FileMode m_mode;
    QByteArray m_tmpl;
    int m_fd = -1;
};

// Creates `path` and any missing parents; the last component gets `mode` (0700 for private
// folders). An existing folder is left as it is.
Expected<Ok, SaveError> ensureDirectoryPath(const QString& path, bool ownerOnly);

} // namespace qv

#pragma once

#include "base/AtomicFile.h"
#include "base/Expected.h"
#include "session/AppSessionSnapshot.h"
#include "session/SessionTranscriptFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

// Why a session file was not read or written. Never shown as it stands: the persistence
// controller says "session.json could not be saved." and the like.
struct SessionSnapshotDiskError {
    enum class Kind {
        empty,    // a snapshot file of zero bytes
        tooLarge, // a file or an encoded document over the size limit
        encoding, // the document cannot be written as JSON
        decoding, // the bytes are no readable document
        io        // the file system refused; `message` has its wording
    };
    Kind kind = Kind::io;
    QString message;
};

// The file layer of the window session: "session.json" and its previous copy
// "session.previous.json" in the data folder, one transcript side file per thread pane in
// "session-transcripts" beside them, and damaged snapshot files set aside under
// "<base>.corrupt-<stamp>.json".
//
// Loading never fails: every outcome becomes a Load that says what was restored, whether
// saving must stay off for this run, and what to tell the user. Saving moves the current
// file to the previous one before it writes, so a failed write leaves the generation before
// it on disk. Every file operation goes through `io`, so the decisions can run against an
// in-memory file system. A plain value: copies share nothing but the files.
struct SessionSnapshotDisk {
    // 32 MiB: a file or encoding of exactly this size passes, one byte more fails.
    static constexpr qint64 maximumBytes = 33554432;

    // The six file operations, in this order. Locations are absolute paths.
    struct IO {
        // Whether anything, file, folder or link, is at the path.
        std::function<bool(const QString& path)> exists;
        // The whole file, or its first `atMost` bytes when it is longer.
        std::function<Expected<QByteArray, SaveError>(const QString& path, qint64 atMost)> read;
        // Creates the folder when missing and replaces the file in one step.
        std::function<Expected<Ok, SaveError>(const QByteArray& data, const QString& path)> writeAtomic;
        // Moves in one step, replacing whatever is at the destination.
        std::function<Expected<Ok, SaveError>(const QString& from, const QString& to)> move;
        std::function<Expected<Ok, SaveError>(const QString& path)> remove;
        // The folder's direct entries, hidden ones included, as full paths; empty on failure.
        std::function<QStringList(const QString& folder)> list;

        // The real file system: folders 0700 and files 0600 from creation, every write,
        // move and new folder flushed to disk, a failed flush a failed operation.
        static IO live();
    };

    struct Load {
        std::optional<AppSessionSnapshot> snapshot;
        // A file that could not be read could not be moved out of the way either, and a
        // save would replace it: saving stays off for this run.
        bool isReadOnly = false;
        // What to tell the user, when there is something to tell.
        std::optional<QString> problem;

        bool operator==(const Load&) const = default;
    };

    using Clock = std::function<QDateTime()>;

    // The location of "session.json"; its folder holds every other file.
    QString url;
    IO io = IO::live();
    // Read only to stamp the names of set-aside files.
    Clock now = [] { return QDateTime::currentDateTimeUtc(); };

    QString folder() const;
    QString previousURL() const;
    QString transcriptsFolder() const;
    QString transcriptURL(const QUuid& paneID) const;

    Load load() const;
    // The byte count written. Nothing is touched when the encoding fails or is too large.
    Expected<qint64, SessionSnapshotDiskError> save(const AppSessionSnapshot& snapshot) const;
    Expected<qint64, SessionSnapshotDiskError> saveTranscript(const QList<ThreadTranscriptItem>& items,
                                                              const QUuid& paneID) const;
    // Removes the side files of panes not kept; files of any other name are left alone.
    void pruneTranscripts(const QSet<QUuid>& keeping) const;

    // The steps of load, open for tests.
    Expected<AppSessionSnapshot, SessionSnapshotDiskError> readSnapshot(const QString& path) const;
    Expected<AppSessionSnapshot, SessionSnapshotDiskError> decodeSnapshot(const QString& path) const;
    std::optional<QList<ThreadTranscriptItem>> readTranscriptItems(const QUuid& paneID) const;
    // Moves the file to a free "<base>.corrupt-<stamp>[-N].json" beside it; none when the
    // move fails or every name up to "-99" is taken, which never replaces a set-aside file.
    std::optional<QString> setAside(const QString& path) const;
    // Removes the temporary files a save killed midway left behind, and only those.
    void removeLeftoverTemporaryFiles() const;
};

} // namespace qv

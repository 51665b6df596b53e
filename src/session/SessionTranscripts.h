#pragma once

#include "session/AppSessionSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

namespace qv {

// Taking thread transcripts out of a snapshot, so "session.json" stays small and each
// transcript lives in a side file of its own that is rewritten only when it changed.
namespace SessionTranscripts {

// What a written side file held. The thread's `updatedAt` alone would miss an item changed
// in place (a streamed answer finished) while the save counts as done, so the count of
// items and a hash of their encoding are part of it.
struct Stamp {
    QDateTime updatedAt;
    qsizetype itemCount = 0;
    QByteArray itemsHash;

    bool operator==(const Stamp&) const = default;
};

// The transcript of one thread pane as the snapshot held it.
struct Extracted {
    QList<ThreadTranscriptItem> items;
    Stamp stamp;

    bool operator==(const Extracted&) const = default;
};

struct Result {
    // The snapshot with every non-empty thread transcript emptied, records in place.
    AppSessionSnapshot stripped;
    // Keyed by pane id; of two records with one id the later wins.
    QHash<QUuid, Extracted> transcripts;
};

// Pure: touches no file.
Result extract(const AppSessionSnapshot& snapshot);

// The stamp of a list of items with the thread's time of last change.
Stamp stampOf(const QList<ThreadTranscriptItem>& items, const QDateTime& updatedAt);

} // namespace SessionTranscripts

} // namespace qv

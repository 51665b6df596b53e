// Helper of the kill test: saves a growing window with its thread transcripts in a loop
// through the real file operations, the way the persistence controller does, until it is
// killed. Each pass continues from what is on disk. It prints the generation of every save
// that finished. Exit codes: 2 a save failed, 3 the start found the session read-only.

#include "session/SessionCrashWindow.h"
#include "session/SessionSnapshotDisk.h"
#include "session/SessionTranscripts.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 1;
    qv::SessionSnapshotDisk disk;
    disk.url = QString::fromLocal8Bit(argv[1]);
    const auto load = disk.load();
    if (load.isReadOnly)
        return 3;
    int generation = load.snapshot ? qv::test::crashWindowGeneration(*load.snapshot) + 1 : 0;
    for (;; ++generation) {
        const auto extracted = qv::SessionTranscripts::extract(qv::test::crashWindow(generation));
        QSet<QUuid> kept;
        for (auto it = extracted.transcripts.begin(); it != extracted.transcripts.end(); ++it) {
            if (!disk.saveTranscript(it->items, it.key()))
                return 2;
            kept.insert(it.key());
        }
        if (!disk.save(extracted.stripped))
            return 2;
        disk.pruneTranscripts(kept);
        std::printf("%d\n", generation);
        std::fflush(stdout);
    }
}

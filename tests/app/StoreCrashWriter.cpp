// Helper of the crash-safety test: grows a store file by saving it in a loop until it is
// killed. Each pass continues from what is on disk, so every kill lands on a new save.
// Exit codes: 2 a save failed, 3 the file it started from did not load whole.

#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 1;
    const qv::JSONStoreFile file{QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])), QStringLiteral("crash")};
    auto load = file.loadArray<qv::test::SampleRecord>();
    if (load.outcome != qv::JSONStoreOutcome::loaded && load.outcome != qv::JSONStoreOutcome::missing)
        return 3;
    QList<qv::test::SampleRecord> records = std::move(load.elements);
    for (;;) {
        // Grow in steps and wrap before the file gets large, so saves stay quick and the
        // kills hit files of many sizes.
        if (records.size() >= 4000)
            records.resize(100);
        const int target = int(records.size()) + 150;
        while (records.size() < target)
            records.append(qv::test::sampleRecord(int(records.size()), 160));
        if (!file.save(records))
            return 2;
        std::printf("%lld\n", static_cast<long long>(records.size()));
        std::fflush(stdout);
    }
}

// Array loads of arbitrary bytes: never a crash or hang, and whatever could not be read in
// full is set aside byte for byte.

#include "FuzzStoreFolder.h"
#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"

using namespace qv;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreFolder folder;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    folder.write("notes.json", input);
    const JSONStoreFile file{QUrl::fromLocalFile(folder.path("notes.json")), QStringLiteral("notes")};

    const auto load = file.loadArray<test::SampleRecord>();
    switch (load.outcome) {
    case JSONStoreOutcome::missing:
        require(input.isEmpty() && !load.backupURL && folder.others({u"notes.json"_qs}).isEmpty(), "missing only for an empty file");
        break;
    case JSONStoreOutcome::loaded:
        require(load.skipped == 0 && !load.backupURL && !load.problem && load.bytes == input.size(), "loaded carries no problem");
        require(folder.others({u"notes.json"_qs}).isEmpty(), "a clean load sets nothing aside");
        break;
    case JSONStoreOutcome::salvaged:
        require(load.skipped > 0 && load.backupURL && load.problem, "salvage reports a copy");
        require(folder.read(load.backupURL->toLocalFile()) == input, "the copy keeps the store's bytes");
        require(folder.read(file.path()) == input, "salvage leaves the store file in place");
        break;
    case JSONStoreOutcome::unreadable:
        require(load.elements.isEmpty() && load.backupURL && load.problem && load.bytes == 0, "unreadable reports where the file went");
        require(folder.read(load.backupURL->toLocalFile()) == input, "the moved file keeps the store's bytes");
        require(!QFile::exists(file.path()), "an unreadable file is moved away");
        break;
    }
    for (const auto& record : load.elements)
        require(test::SampleRecord::fromJSON(record.toJSON()).value() == record, "kept records round-trip");
    folder.clear();
    return 0;
}

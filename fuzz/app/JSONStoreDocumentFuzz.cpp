// Document loads of arbitrary bytes: all or nothing, and a document that does not decode
// is moved aside byte for byte.

#include "FuzzStoreFolder.h"
#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"

using namespace qv;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreFolder folder;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    folder.write("prompts.json", input);
    const JSONStoreFile file{QUrl::fromLocalFile(folder.path("prompts.json")), QStringLiteral("prompts")};

    const auto load = file.loadDocument<test::SampleDocument>();
    switch (load.outcome) {
    case JSONStoreOutcome::missing:
        require(input.isEmpty() && !load.document, "missing only for an empty file");
        break;
    case JSONStoreOutcome::loaded:
        require(load.document && !load.backupURL && !load.problem && load.bytes == input.size(), "loaded is whole");
        require(test::SampleDocument::fromJSON(load.document->toJSON()).value() == *load.document, "the document round-trips");
        break;
    case JSONStoreOutcome::salvaged:
        require(false, "a document is never salvaged");
        break;
    case JSONStoreOutcome::unreadable:
        require(!load.document && load.backupURL && load.problem, "unreadable reports where the file went");
        require(folder.read(load.backupURL->toLocalFile()) == input, "the moved file keeps the store's bytes");
        require(!QFile::exists(file.path()), "an unreadable file is moved away");
        break;
    }
    folder.clear();
    return 0;
}

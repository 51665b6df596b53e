// Prompt library files from arbitrary bytes: what decodes, written and read again, decodes
// to the same document.
#include "prompts/SavedPrompt.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto library = qv::PromptLibraryDocument::fromJSON(document.object());
    if (!library)
        return 0;
    const QByteArray written = QJsonDocument(library->toJSON().toObject()).toJson();
    const auto again = qv::PromptLibraryDocument::fromJSON(QJsonDocument::fromJson(written).object());
    if (!again || *again != *library)
        std::abort();
    return 0;
}

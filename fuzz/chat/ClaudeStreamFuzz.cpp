// Claude Code's output from arbitrary bytes, cut into lines as the engine cuts them: the
// parser never crashes, is a plain value (a copy fed the same line says the same), keeps
// every id under the turn's seed, cuts what it promises to cut, and ends with Finished.
#include "base/GraphemeText.h"
#include "chat/ClaudeStreamParser.h"
#include "ChatStreamFuzzInput.h"

#include <cstdlib>

namespace {

const QString kSeed = QStringLiteral("f00dcafe");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

void check(const qv::ChatEngineEventBatch& events)
{
    using namespace qv::ChatEngineEvents;
    for (const qv::ChatEngineEvent& event : events) {
        if (const auto* upsert = std::get_if<Upsert>(&event)) {
            const qv::ChatItem& item = upsert->item;
            if (!item.id.startsWith(kSeed + QLatin1Char('-')))
                std::abort();
            if (item.detail && qv::GraphemeText::count(*item.detail) > 201)
                std::abort();
            if (item.kind == qv::ChatItem::Kind::tool && qv::GraphemeText::count(item.text) > 20000)
                std::abort();
        } else if (const auto* delta = std::get_if<Delta>(&event)) {
            if (!delta->id.startsWith(kSeed + QLatin1Char('-')))
                std::abort();
        } else if (std::holds_alternative<ApprovalOpened>(event) || std::holds_alternative<ApprovalResolved>(event)
                   || std::holds_alternative<Learned>(event) || std::holds_alternative<UsageTotal>(event)
                   || std::holds_alternative<Finished>(event)) {
            std::abort(); // never produced by parseLine
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    qv::ClaudeStreamParser parser(kSeed, [] { return kNow; });
    qv::fuzz::forEachLine(input, [&](QByteArrayView line) {
        qv::ClaudeStreamParser copy = parser;
        const qv::ChatEngineEventBatch events = parser.parseLine(line);
        if (copy.parseLine(line) != events)
            std::abort();
        check(events);
    });
    qv::fuzz::finishOrAbort(parser, input);
    return 0;
}

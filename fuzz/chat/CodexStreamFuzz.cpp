// Codex's exec JSON output from arbitrary bytes, cut into lines as the engine cuts them:
// the parser never crashes, keeps every id under the turn's seed, reports nothing but
// cursors, items, totals and errors per line, and ends with Finished.
#include "chat/CodexStreamParser.h"
#include "ChatStreamFuzzInput.h"

#include <cstdlib>

namespace {

const QString kSeed = QStringLiteral("f00dcafe");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

void check(const qv::ChatEngineEventBatch& events)
{
    using namespace qv::ChatEngineEvents;
    if (events.size() > 1)
        std::abort(); // one event per line at most
    for (const qv::ChatEngineEvent& event : events) {
        if (const auto* upsert = std::get_if<Upsert>(&event)) {
            if (!upsert->item.id.startsWith(kSeed + QLatin1Char('-')))
                std::abort();
        } else if (!std::holds_alternative<Cursor>(event) && !std::holds_alternative<UsageTotal>(event)
                   && !std::holds_alternative<Error>(event)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    qv::CodexStreamParser parser(kSeed, [] { return kNow; });
    qv::fuzz::forEachLine(input, [&](QByteArrayView line) { check(parser.parseLine(line)); });
    qv::fuzz::finishOrAbort(parser, input);
    return 0;
}

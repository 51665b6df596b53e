// Window titles come from whatever a program prints and prompts from whatever the user or
// a hook sends: reading them must never fail, and what comes out must keep the shapes the
// pane header relies on. The input is read as UTF-16 units, so lone surrogates occur, and a
// repeat byte stretches it to megabyte titles.
#include "support/FuzzInput.h"
#include "terminal/session/AgentPaneTitle.h"

#include <QTextBoundaryFinder>

using namespace qv;

namespace {

int graphemes(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t agentIndex = fuzz::take<uint8_t>(data, size);
    const uint8_t repeat = fuzz::take<uint8_t>(data, size);
    QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    // Up to 2^(repeat/32) copies: at most 128, a megabyte from an 8 KiB input.
    text = text.repeated(1 << std::min(repeat / 32, 7));
    const CodingAgent agent = CodingAgent::allCases()[agentIndex % CodingAgent::allCases().size()];

    const OscTitleReading reading = AgentPaneTitle::readOscTitle(text, agent);
    fuzz::require(reading.kind == OscTitleReading::title || reading.text.isEmpty());
    if (reading.kind == OscTitleReading::title)
        fuzz::require(!reading.text.isEmpty() && reading.text.size() <= text.size() + 1);

    if (const auto title = AgentPaneTitle::titleFromPrompt(text)) {
        fuzz::require(!title->isEmpty());
        fuzz::require(graphemes(*title) <= AgentPaneTitle::kGeneratedTitleLimit);
        fuzz::require(!title->front().isSpace() && !title->back().isSpace());
        fuzz::require(!title->contains(QLatin1String("  ")));
    }

    AgentPaneTitle pane = AgentPaneTitle::make(QStringLiteral("Base"), agent);
    pane.setLiveOsc(text);
    pane.promptSubmitted(text);
    fuzz::require(!pane.display().isEmpty());
    return 0;
}

// Colouring a file at the tokenizer's 524,288-byte limit in each language, from source-like
// text of that language (comments, strings, numbers, keywords, punctuation), as the editor
// does on every text change.

#include "panes/files/FilesSyntaxToken.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

QString sampleLine(FilesLanguage language)
{
    switch (language) {
    case FilesLanguage::markup:
        return QStringLiteral("<div class=\"row\" data-id='42'><a href=\"/x\">link — é</a></div> <!-- note -->\n");
    case FilesLanguage::markdown:
        return QStringLiteral("# Heading\n- item with `code` and text — é\n> quote\n");
    case FilesLanguage::sql:
        return QStringLiteral("select id, name from users where age > 42 and note = 'x — é'; -- c\n");
    default:
        return QStringLiteral("let value = compute(index, \"quoted — é\", 0xFF, 3.14) // note $x @y #z\n");
    }
}

void BM_Tokenize(benchmark::State& state)
{
    const FilesLanguage language = filesLanguage::allCases[state.range(0)];
    const QString line = sampleLine(language);
    const qsizetype perLine = line.toUtf8().size();
    const QString text = line.repeated(FilesSyntaxToken::kMaxUtf8Bytes / perLine);
    std::size_t count = 0;
    for (auto _ : state) {
        const auto tokens = FilesSyntaxToken::tokenize(text, language);
        count = tokens.size();
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetLabel(filesLanguage::rawValue(language).toStdString());
    state.counters["tokens"] = double(count);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
// `plain` is left out: it is never tokenized, so it would time nothing.
BENCHMARK(BM_Tokenize)->DenseRange(0, 18)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

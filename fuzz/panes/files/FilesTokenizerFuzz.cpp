// For any text and language the tokens are sorted, never overlap, lie inside the text, and two
// runs agree; the scan always ends (libFuzzer's timeout catches one that does not).
#include "panes/files/FilesSyntaxToken.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qv;
    if (size == 0)
        return 0;
    const auto languages = std::size(filesLanguage::allCases);
    const FilesLanguage language = filesLanguage::allCases[data[0] % languages];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto tokens = FilesSyntaxToken::tokenize(text, language);
    qsizetype previousEnd = 0;
    for (const FilesSyntaxToken& t : tokens) {
        if (t.length <= 0 || t.location < previousEnd || t.end() > text.size())
            std::abort();
        previousEnd = t.end();
    }
    if (tokens != FilesSyntaxToken::tokenize(text, language))
        std::abort();
    const qsizetype from = size % (text.size() + 1);
    const auto run = FilesSyntaxToken::overlapping(tokens, from, 7);
    for (const FilesSyntaxToken& t : run)
        if (t.end() <= from || t.location >= from + 7)
            std::abort();
    return 0;
}

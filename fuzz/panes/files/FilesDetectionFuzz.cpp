// Detection never crashes on any name, first line or text, and its answers stay in range.
#include "panes/files/FilesIndent.h"
#include "panes/files/FilesLanguage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qv;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(u'\n');
    const QString first = cut < 0 ? input : input.left(cut);
    (void)filesLanguage::fromShebang(first);
    const FilesLanguage language = filesLanguage::detect(first, input.mid(cut + 1));
    const FilesIndent indent = FilesIndent::detect(input, language, size % 7 == 0 ? 3 : 400);
    if (indent.kind == FilesIndent::Kind::spaces && (indent.width < 2 || indent.width > 8))
        std::abort();
    return 0;
}

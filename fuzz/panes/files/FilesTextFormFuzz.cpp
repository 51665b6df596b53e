// Any bytes either are no text or decode to line-feed-only text that its own form writes
// back and reads again to the same text and form; normalising is idempotent. (Rewriting
// mixed breaks may move a 00 byte into the first 8,192 bytes of a file without a mark, so
// only a marked encoding must always read again.)
#include "panes/files/FilesTextForm.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using qv::FilesTextForm;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto decoded = FilesTextForm::decode(bytes)) {
        if (decoded->text.contains(u'\r'))
            std::abort();
        const QByteArray again = decoded->form.encode(decoded->text);
        const auto reread = FilesTextForm::decode(again);
        if (!reread && decoded->form.encoding != FilesTextForm::Encoding::utf8)
            std::abort();
        if (reread && (reread->text != decoded->text || reread->form.encoding != decoded->form.encoding))
            std::abort();
    }
    const QString text = QString::fromUtf8(bytes);
    const auto once = FilesTextForm::normalizeLineEndings(text);
    if (once.text.contains(u'\r') || FilesTextForm::normalizeLineEndings(once.text).text != once.text)
        std::abort();
    return 0;
}

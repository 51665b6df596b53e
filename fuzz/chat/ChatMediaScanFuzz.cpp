// The media scan over hostile chat text: it never crashes, every reference is a web or
// file URL of a known kind, and the text around references is trimmed and never empty.
#include "ChatTextFuzzInput.h"
#include "chat/ChatMediaScan.h"

using qvfuzz::require;

namespace qvfuzz {

void checkMedia(const qv::ChatMediaRef& ref)
{
    const QString scheme = ref.url.scheme();
    require(scheme == u"http" || scheme == u"https" || scheme == u"file");
    require(ref.isRemote() == (scheme != u"file"));
    require(qv::chatMediaKindForURL(ref.url) == ref.kind);
    require(!ref.suggestedFileName().isEmpty());
}

} // namespace qvfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = qvfuzz::chatText(data, size);
    const bool might = qv::ChatMediaScan::mightContainMedia(text);
    const QList<qv::ChatMediaScan::Piece> pieces = qv::ChatMediaScan::pieces(text);
    bool anyMedia = false;
    for (const auto& piece : pieces) {
        if (piece.media) {
            require(might);
            qvfuzz::checkMedia(*piece.media);
            anyMedia = true;
        } else {
            require(!piece.text.isEmpty());
        }
    }
    if (anyMedia)
        for (const auto& piece : pieces)
            require(piece.media || piece.text == piece.text.trimmed());
    return 0;
}

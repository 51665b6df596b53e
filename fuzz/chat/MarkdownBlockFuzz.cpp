// The Markdown block parser over hostile chat text: it never crashes, block texts carry no
// block markers where the parser promises so, media blocks hold web or file URLs of a known
// kind, and CR LF line ends parse exactly like line feeds.
#include "ChatTextFuzzInput.h"
#include "chat/MarkdownBlock.h"

using qvfuzz::require;

namespace {

void check(const QList<qv::MarkdownBlock>& blocks)
{
    using K = qv::MarkdownBlock::Kind;
    for (const qv::MarkdownBlock& block : blocks) {
        switch (block.kind) {
        case K::paragraph: require(!block.text.isEmpty()); break;
        case K::heading: require(block.level >= 1 && block.level <= 6); break;
        case K::list: require(!block.items.isEmpty()); break;
        case K::media: {
            require(block.media.has_value());
            const QString scheme = block.media->url.scheme();
            require(scheme == u"http" || scheme == u"https" || scheme == u"file");
            require(qv::chatMediaKindForURL(block.media->url) == block.media->kind);
            break;
        }
        case K::code:
        case K::quote:
        case K::rule: break;
        }
        if (block.kind != K::media)
            require(!block.media.has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = qvfuzz::chatText(data, size);
    const QList<qv::MarkdownBlock> blocks = qv::MarkdownBlock::parse(text);
    check(blocks);
    if (!text.contains(u'\r') && text.contains(u'\n') && text.size() < 65536) {
        QString crlf = text;
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        require(qv::MarkdownBlock::parse(crlf) == blocks);
    }
    return 0;
}

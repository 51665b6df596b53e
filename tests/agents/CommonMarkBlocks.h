#pragma once

#include <QByteArray>
#include <QString>

#include <cmark.h>

#include <memory>
#include <vector>

namespace qv::test {

// The top-level blocks of a Markdown text as a CommonMark reader sees them.
struct CommonMarkBlock {
    cmark_node_type type = CMARK_NODE_NONE;
    QString literal;   // a code block's text
    QString fenceInfo; // a fenced code block's info string
};

inline std::vector<CommonMarkBlock> commonMarkBlocks(const QString& markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    const std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT), &cmark_node_free);
    std::vector<CommonMarkBlock> blocks;
    for (cmark_node* node = cmark_node_first_child(document.get()); node; node = cmark_node_next(node)) {
        CommonMarkBlock block;
        block.type = cmark_node_get_type(node);
        if (block.type == CMARK_NODE_CODE_BLOCK) {
            block.literal = QString::fromUtf8(cmark_node_get_literal(node));
            block.fenceInfo = QString::fromUtf8(cmark_node_get_fence_info(node));
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

} // namespace qv::test

#pragma once

// What the stream-parser fuzz targets share: the input cut into lines as the engine cuts
// them, and the closing events every parser must end with.

#include "chat/ChatStreamParser.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdlib>

namespace qv::fuzz {

// Calls `line` with each line-feed-separated part of the input, the last one included.
template <class F>
void forEachLine(QByteArrayView input, F&& line)
{
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        line(input.sliced(start, end - start));
        start = end + 1;
    }
}

// Finishes the parser with an exit status from the first byte and the input's start as
// standard error; the last closing event must be Finished.
inline void finishOrAbort(ChatStreamParser& parser, QByteArrayView input)
{
    const int status = input.isEmpty() ? 0 : int(uint8_t(input[0])) - 128;
    const ChatEngineEventBatch closing = parser.finish(status, QString::fromUtf8(input.first(std::min<qsizetype>(input.size(), 4096))));
    if (closing.isEmpty() || !std::holds_alternative<ChatEngineEvents::Finished>(closing.last()))
        std::abort();
}

} // namespace qv::fuzz

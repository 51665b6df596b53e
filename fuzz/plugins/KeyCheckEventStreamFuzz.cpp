// Any reply body read as an event stream: every message is a JSON object from its own
// "data:" line, so there are never more messages than such lines, and the picked reply is
// one of them (or empty when there are none).
#include "plugins/MCPStreamableHTTPClient.h"

#include "support/FuzzInput.h"

using qv::fuzz::require;
using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QJsonObject> messages = MCPStreamableHTTPClient::decodeEventStream(body);
    require(messages.size() <= body.count("data:"));
    const QJsonObject reply = MCPStreamableHTTPClient::pickReply(messages, qint64(size % 4));
    require(messages.isEmpty() ? reply.isEmpty() : messages.contains(reply));
    return 0;
}

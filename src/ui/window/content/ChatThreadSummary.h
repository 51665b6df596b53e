#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>
#include <QUuid>

namespace qv {

// The fields of a chat thread that the window reads.
struct ChatThreadSummary {
    QUuid id;
    CodingAgent provider = CodingAgent::claude;
    QString title;

    bool operator==(const ChatThreadSummary&) const = default;
};

} // namespace qv

#pragma once

#include <QUuid>

namespace qv {

// Where fresh ids come from (pane nodes and tabs, the tags of fenced prompt text). The app
// takes random UUIDs; tests hand in a counting source so what they build is known in advance.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QUuid next() = 0;

    // Random (version 4) UUIDs.
    static UuidSource& system();
};

} // namespace qv

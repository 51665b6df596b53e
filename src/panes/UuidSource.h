#pragma once

#include <QUuid>

namespace qv {

// Where fresh node and tab ids come from. The app takes random UUIDs; tests hand in a
// counting source so the trees they build are known in advance.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QUuid next() = 0;

    // Random (version 4) UUIDs.
    static UuidSource& system();
};

} // namespace qv

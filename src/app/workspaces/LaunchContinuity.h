#pragma once

#include <QUuid>

namespace qv {

// What a terminal pane tells an agent tool about its conversation when it launches it:
// either a fresh session id the tool is told to use (`assign`), or the id of an earlier
// conversation to pick up again (`resume`). The coding-agent catalogue reads only the kind
// and the id. It lives beside the catalogue rather than with the terminal sessions so the
// catalogue, below them in the layering, can name it.
struct LaunchContinuity {
    enum Kind { assign, resume };

    Kind kind = assign;
    QUuid id;

    static LaunchContinuity assigning(const QUuid& id) { return {assign, id}; }
    static LaunchContinuity resuming(const QUuid& id) { return {resume, id}; }

    bool operator==(const LaunchContinuity&) const = default;
};

} // namespace qv

#pragma once

#include <QString>

namespace qv {

// What a window title set by an agent tool (OSC 0 or 2) says. Only a `title` is ever shown
// or adopted as a pane's name; the other kinds are treated alike.
struct OscTitleReading {
    enum Kind {
        title,  // a meaningful title, carried in `text`
        noise,  // empty, the agent's own name, or a bare agent listing
        status, // a state report: ready, idle, done, working, a request for attention
        path,   // a file system path, typically the working folder
    };

    Kind kind = noise;
    QString text;

    static OscTitleReading titled(QString text) { return {title, std::move(text)}; }
    static OscTitleReading of(Kind kind) { return {kind, {}}; }

    bool operator==(const OscTitleReading&) const = default;
};

} // namespace qv

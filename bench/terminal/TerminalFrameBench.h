#pragma once

#include <string>

namespace qv::bench {

struct FrameTiming {
    double frameMs = 0;  // a whole frame: scene-graph update, render and read-back
    double updateMs = 0; // building the nodes of every row
    std::string renderer;
    int cellsWithGlyph = 0; // on the screen model
    int cellsDrawn = 0;     // of those, cells whose pixels show ink in the last frame
};

// Time to draw a full screen of `columns` x `rows` after every row changed.
FrameTiming measureFullScreenFrame(const std::string& input, int columns, int rows);

} // namespace qv::bench

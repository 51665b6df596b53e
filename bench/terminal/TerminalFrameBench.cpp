#include "TerminalFrameBench.h"

#include "terminal/TerminalView.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::bench {

FrameTiming measureFullScreenFrame(const std::string& input, int columns, int rows)
{
    QQuickWindow window;
    TerminalView view(TerminalOptions{columns, rows, QStringLiteral("xterm-256color"), 5000});
    view.setParentItem(window.contentItem());
    const TerminalFontMetrics& m = view.fontMetrics();
    const QPointF o = view.gridOrigin();
    view.setSize(QSizeF(std::ceil(columns * m.cellWidth() + 2 * o.x()), std::ceil(rows * m.cellHeight() + 2 * o.y())));
    window.resize(view.size().toSize());
    // A screen full of the same mixed output the throughput runs use.
    view.terminal()->feed(input.data(), std::min<size_t>(input.size(), 4u << 20));

    QElapsedTimer sync;
    std::vector<double> updates;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { sync.start(); }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window,
        [&] { updates.push_back(double(sync.nsecsElapsed()) / 1e6); }, Qt::DirectConnection);

    window.grabWindow(); // warms the glyph atlas and the pipeline
    updates.clear();
    constexpr int kFrames = 30;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        view.setColors(view.palette().colors()); // every row must be drawn again
        window.grabWindow();
    }
    FrameTiming t;
    t.frameMs = double(timer.nsecsElapsed()) / 1e6 / kFrames;
    std::sort(updates.begin(), updates.end());
    t.updateMs = updates.empty() ? 0 : updates[updates.size() / 2];
    switch (window.rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::OpenGL: t.renderer = "OpenGL"; break;
    case QSGRendererInterface::Software: t.renderer = "software"; break;
    default: t.renderer = "other"; break;
    }
    t.renderer += ", read-back included";

    // The frames timed must have drawn the text: every cell with a glyph shows ink, pixels
    // unlike its own background.
    const QImage shot = window.grabWindow();
    const TerminalScreen& screen = view.terminal()->screen();
    const qreal dpr = shot.devicePixelRatio();
    for (int row = 0; row < screen.rows(); ++row) {
        const TerminalCell* line = screen.grid().line(row);
        for (int col = 0; col < screen.columns(); ++col) {
            const char32_t c = line[col].ch();
            if (!c || c == U' ' || line[col].has(TerminalCell::WideTail))
                continue;
            ++t.cellsWithGlyph;
            const QRgb bg = view.palette().cellBackground(line[col], screen.reverseVideo()) & 0xffffff;
            bool ink = false;
            for (int y = int((o.y() + row * m.cellHeight()) * dpr); !ink && y < int((o.y() + (row + 1) * m.cellHeight()) * dpr); ++y)
                for (int x = int((o.x() + col * m.cellWidth()) * dpr); !ink && x < int((o.x() + (col + 1) * m.cellWidth()) * dpr); ++x)
                    ink = (shot.pixel(x, y) & 0xffffff) != bg;
            t.cellsDrawn += ink;
        }
    }
    return t;
}

} // namespace qv::bench

// The title bar's one running animation: the molten brand word redraws at each step of its
// 7-second loop (about 15 a second at scale 1) for as long as the window is on screen. A
// frame is what the item paints:
// the brand gradient at the new phase and the gloss, masked by the glyphs, over the cached
// glow. The glow is drawn only when the text, the scale or the appearance changes; the
// first frame after such a change pays for it.

#include "ui/window/MoltenBrandText.h"


#include <benchmark/benchmark.h>

using namespace qv;

namespace {

void BM_MoltenFrame(benchmark::State& state)
{
    const double dpr = double(state.range(0));
    MoltenBrandText text;
    text.setText(QStringLiteral("One"));
    text.setSize(QSizeF(text.implicitWidth(), text.implicitHeight()));
    (void)text.frame(dpr); // the glow, once
    int tick = 0;
    for (auto _ : state) {
        // One step of the loop.
        text.setPhase((tick++ % 105) / 105.0);
        benchmark::DoNotOptimize(text.frame(dpr));
    }
}

void BM_MoltenFirstFrame(benchmark::State& state)
{
    const double dpr = double(state.range(0));
    MoltenBrandText text;
    text.setText(QStringLiteral("One"));
    text.setSize(QSizeF(text.implicitWidth(), text.implicitHeight()));
    double scale = dpr;
    for (auto _ : state) {
        // A new scale each time, so the glow is drawn again.
        scale = scale == dpr ? dpr + 0.001 : dpr;
        benchmark::DoNotOptimize(text.frame(scale));
    }
}

BENCHMARK(BM_MoltenFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoltenFirstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

// The main of benchmarks that drive Qt Quick items or paint: a GUI application on the
// offscreen platform, so they run without a display, unless QT_QPA_PLATFORM names another
// (xcb under Xvfb, to time the renderer the app uses there).
#include <QGuiApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Opens a fleet of real terminal panes, closes one gracefully, and quits at once through the
// application's termination path, the way the app does. It prints the panes' session ids
// before the quit and, once the termination hooks have run, how long they took and how many
// of its own children are left as zombies.

#include "app/shell/AppDelegate.h"
#include "panes/store/TerminalFleet.h"
#include "terminal/ProcessGroupEscalations.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

int zombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    while (const dirent* entry = readdir(proc)) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE* file = std::fopen(path, "r");
        if (!file)
            continue;
        char line[512] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        line[n] = '\0';
        const char* close = std::strrchr(line, ')');
        char state = 0;
        int ppid = 0;
        if (close && std::sscanf(close + 2, "%c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int panes = argc > 1 ? std::atoi(argv[1]) : 32;
    // "plain": every pane's shell ends on the hang-up, and none is closed before the quit.
    const bool plain = argc > 2 && std::strcmp(argv[2], "plain") == 0;

    qv::test::TerminalFleet fleet;
    if (!fleet.open(panes, !plain)) {
        std::fprintf(stderr, "the fleet did not start\n");
        return 2;
    }
    const std::vector<pid_t> sessions = fleet.sessions();
    std::printf("sessions:");
    for (pid_t s : sessions)
        std::printf(" %d", s);
    std::printf("\n");
    std::fflush(stdout);

    // What the content view and the program entry register.
    qv::AppDelegate::addTerminationHook([&] { fleet.store->closeAll(true); });
    qv::AppDelegate::addTerminationHook([] { qv::ProcessGroupEscalations::shared().settleAtQuit(); });
    QElapsedTimer quit;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        quit.start();
        qv::AppDelegate::runTerminationHooks();
        std::printf("quit-ms: %lld\nzombies: %d\n", static_cast<long long>(quit.elapsed()), zombieChildren());
        std::fflush(stdout);
    });

    if (plain) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    // One pane closed gracefully just before the quit: its grace is still running, and only
    // its SIGKILL would end its job.
    qv::LiveTerminal* closed = fleet.stubbornPane();
    if (!closed) {
        std::fprintf(stderr, "no pane ignores SIGTERM\n");
        return 2;
    }
    fleet.store->closePane(closed->id());
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

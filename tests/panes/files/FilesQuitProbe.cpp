// Starts a files pane's background work that never ends (a read blocked on a FIFO nobody
// writes, standing in for a folder on a dead mount), then quits the way the app does.
// Prints "quit" once the application object is gone; a test times how long that takes.

#include "panes/files/FilesOffGuiThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FIFO\n", argv[0]);
        return 2;
    }
    const QByteArray fifo = argv[1];
    {
        QCoreApplication app(argc, argv);
        QObject owner;
        qv::offGuiThread(
            &owner,
            [fifo] {
                const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                return fd;
            },
            [](QObject&, int) {});
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
        app.exec();
    }
    std::printf("quit\n");
    std::fflush(stdout);
    return 0;
}

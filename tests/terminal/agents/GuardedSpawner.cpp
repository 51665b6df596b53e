// Stands in for the app in the tests of children that end with it: starts the given shell
// script as a chat turn's tool is started, prints the child's pid, and waits to be killed.
#include "terminal/agents/ChildProcessHandle.h"

#include <QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const auto child = qv::ChildProcessHandle::spawn(QStringLiteral("/bin/sh"),
                                                     {QStringLiteral("-c"), QString::fromLocal8Bit(argv[1])},
                                                     {QStringLiteral("PATH=/usr/bin:/bin")}, {}, {}, {},
                                                     qv::ChildLifetime::endsWithUs);
    if (!child)
        return 3;
    std::printf("%d\n", int((*child)->pid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

#pragma once

#include <QObject>

namespace qv {

// Turns SIGTERM into an orderly termination on the main thread. The handler only writes a
// byte to a self-pipe; a notifier reads it on the thread that installed it and emits
// `terminationRequested` there, never in signal context.
//
// A handler rather than blocking the signal: a blocked or ignored SIGTERM would be inherited
// by every shell and agent we start, and they could then not be stopped with it.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    // Installs the handler once per process; later calls return the same object.
    static TerminationSignal* install();

signals:
    void terminationRequested();

private:
    TerminationSignal();
};

} // namespace qv

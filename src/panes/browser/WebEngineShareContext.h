#pragma once

#include <thread>

class QOpenGLContext;

namespace qv {

// The graphics context that web pages and the window share, made while the window is built
// rather than in the application's constructor. The web engine wants every window context
// to share with one global context, and left to itself makes that context inside the
// application's constructor: on a software rasteriser that is the driver's whole start, tens
// of milliseconds before anything else can run. Reserving the global context first keeps the
// engine from making its own; the reserved one is then created on a worker thread while the
// window's QML is compiled, and the window's own context (made when it is first exposed, on
// its render thread) finds it ready once waitUntilCreated() has returned.
class WebEngineShareContext {
public:
    // Before the application object exists (the web engine looks for a global context while
    // the application is constructed).
    WebEngineShareContext();
    // Waits for a creation still running; the context itself goes with the application.
    ~WebEngineShareContext();
    WebEngineShareContext(const WebEngineShareContext&) = delete;
    WebEngineShareContext& operator=(const WebEngineShareContext&) = delete;

    // Once the application exists: starts the creation off the GUI thread.
    void createInBackground();
    // Before any window is exposed: a window context made earlier would share with nothing.
    void waitUntilCreated();

    QOpenGLContext* context() const { return m_context; }

private:
    QOpenGLContext* m_context = nullptr;
    std::thread m_worker;
};

} // namespace qv

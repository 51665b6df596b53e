#include "panes/browser/WebEngineShareContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

QT_BEGIN_NAMESPACE
// Qt's own setter for the context every window context shares with (exported, not in a
// public header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace qv {

namespace {

QOpenGLContext* g_reserved = nullptr;

// After the application's last event, while its platform still exists: a context deleted
// later would call into a platform that is gone.
void deleteReserved()
{
    if (qt_gl_global_share_context() == g_reserved)
        qt_gl_set_global_share_context(nullptr);
    delete g_reserved;
    g_reserved = nullptr;
}

} // namespace

WebEngineShareContext::WebEngineShareContext()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    m_context = new QOpenGLContext;
    g_reserved = m_context;
    qt_gl_set_global_share_context(m_context);
    // What the web engine and Qt's widgets read to know contexts are shared.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineShareContext::~WebEngineShareContext()
{
    if (m_worker.joinable())
        m_worker.join();
}

void WebEngineShareContext::createInBackground()
{
    if (!m_context || m_worker.joinable() || m_context->isValid())
        return;
    qAddPostRoutine(deleteReserved);
    // Made before the application had a screen: given the primary one now, on this thread.
    m_context->setScreen(QGuiApplication::primaryScreen());
    m_context->setFormat(QSurfaceFormat::defaultFormat());
    QThread* const gui = QCoreApplication::instance()->thread();
    m_worker = std::thread([context = m_context, gui] {
        context->create();
        // The context's share group is made on this thread, which ends here: it belongs to
        // the GUI thread like the context.
        if (QOpenGLContextGroup* group = context->shareGroup())
            group->moveToThread(gui);
    });
}

void WebEngineShareContext::waitUntilCreated()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace qv

#include "ui/window/AppSession.h"

namespace qv {

namespace {
int g_live = 0;
int g_built = 0;
} // namespace

AppSession::AppSession(QObject* parent)
    : QObject(parent), m_serial(++g_built)
{
    ++g_live;
}

AppSession::~AppSession()
{
    --g_live;
}

int AppSession::liveCount()
{
    return g_live;
}

int AppSession::builtCount()
{
    return g_built;
}

} // namespace qv

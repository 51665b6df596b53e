#include "SignedInContent.h"

#include "ContentBody.h"
#include "ContentViewNavigation.h"
#include "ContentWiring.h"
#include "ui/window/content/ContentView.h"

#include "terminal/agents/AgentAvailability.h"
#include "ui/window/AppSession.h"

namespace qv {

SignedInContent::SignedInContent(AppSession& session, ContentView& content, QObject* parent)
    : QObject(parent),
      m_navigation(std::make_unique<ContentViewNavigation>(content, session.workspaceStore(), &session.sessionStore()))
{
    ContentBody::Environment environment;
    environment.navigation = m_navigation.get();
    environment.workspaces = &session.workspaceStore();
    environment.panes = &session.sessionStore();
    environment.availability = &AgentAvailability::shared();
    m_body = std::make_unique<ContentBody>(environment);
    connect(m_navigation.get(), &ContentViewNavigation::changed, m_body.get(), &ContentBody::update);
    ContentWiring::prepareWindow(*m_navigation);
    content.didAppear();
    m_body->update();
}

SignedInContent::~SignedInContent() = default;

QObject* SignedInContent::bodyObject() const
{
    return m_body.get();
}

} // namespace qv

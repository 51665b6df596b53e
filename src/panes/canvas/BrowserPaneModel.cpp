#include "BrowserPaneModel.h"

#include "account/AuthEnvironment.h"
#include "ui/kit/KeyChords.h"

#include <QVariantMap>

namespace qv {

BrowserPaneModel::BrowserPaneModel(QObject* parent) : PaneCellModel(parent) {}

void BrowserPaneModel::setSession(BrowserSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    QList<QMetaObject::Connection> heard;
    if (session) {
        // The menu's title and subtitle follow the page.
        heard << connect(session, &BrowserSession::titleChanged, this, &BrowserPaneModel::refreshMenus);
        heard << connect(session, &BrowserSession::stateChanged, this, [this] {
            const std::optional<ContextMenuSpec::Header>& shown = overflow()->spec().header;
            if (m_session && (!shown || shown->subtitle != menuSubtitle()))
                refreshMenus();
        });
    }
    watchSession(std::move(heard));
    emit sessionChanged();
}

QList<std::pair<QString, QString>> BrowserPaneModel::quickLinkPairs(const QUrl& makerSite)
{
    return {{QStringLiteral("localhost:3000"), QStringLiteral("http://localhost:3000")},
            {QStringLiteral("localhost:3001"), QStringLiteral("http://localhost:3001")},
            {makerSite.host(), makerSite.toString()}};
}

QVariantList BrowserPaneModel::quickLinks() const
{
    QVariantList out;
    for (const auto& [label, target] : quickLinkPairs(AuthEnvironment::fromBundle().webURL))
        out << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("target"), target}};
    return out;
}

void BrowserPaneModel::go(const QString& text)
{
    if (m_session)
        if (const std::optional<QUrl> url = m_session->resolve(text))
            m_session->load(*url);
}

void BrowserPaneModel::goBack()
{
    if (m_session)
        m_session->goBack();
}

void BrowserPaneModel::goForward()
{
    if (m_session)
        m_session->goForward();
}

void BrowserPaneModel::reload()
{
    if (m_session)
        m_session->reload();
}

QString BrowserPaneModel::menuSubtitle() const
{
    const QString address = m_session ? m_session->address() : QString();
    return address.isEmpty() ? workspace().abbreviatedPath() : address;
}

std::optional<QUuid> BrowserPaneModel::paneID() const
{
    return m_session ? std::optional<QUuid>(m_session->id()) : std::nullopt;
}

ContextMenuSpec BrowserPaneModel::buildMenu()
{
    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{m_session->title(), {}, false};
    spec.header->subtitle = menuSubtitle();

    spec.sections << splitRows() << swapRows();
    QPointer<BrowserSession> session(m_session);
    QPointer<BrowserPaneModel> self(this);
    spec.sections << QList<ContextMenuItem>{
        ContextMenuItem::make("Reload", "arrow.clockwise", KeyChordID::reloadPage,
                              [self] {
                                  if (self)
                                      self->reload();
                              }),
        ContextMenuItem::make("Copy Address", "doc.on.doc", std::nullopt,
                              [session] {
                                  if (session)
                                      session->copyAddress();
                              }),
        ContextMenuItem::make("Open in Browser", "arrow.up.forward.app", std::nullopt,
                              [session] {
                                  if (session)
                                      session->openInSystemBrowser();
                              }),
    };
    spec.sections << closeRows();
    return spec;
}

} // namespace qv

#include "TerminalPaneModel.h"

#include "base/Preferences.h"
#include "panes/store/SessionStore.h"
#include "terminal/session/SessionStatusTone.h"
#include "terminal/session/TerminalFontSize.h"
#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

TerminalPaneModel::TerminalPaneModel(QObject* parent) : TerminalPaneModel(SessionTimerSource::system(), nullptr, parent)
{
}

TerminalPaneModel::TerminalPaneModel(SessionTimerSource& timers, Preferences* preferences, QObject* parent)
    : QObject(parent), m_meta(timers), m_preferences(preferences), m_overflow(new PaneMenuSpec(this)),
      m_newPane(new NewPaneMenuHandle(this))
{
    connect(&m_meta, &SessionMeta::showingSizeChanged, this, &TerminalPaneModel::showingSizeChanged);
    for (auto signal : {&TerminalPaneModel::sessionChanged, &TerminalPaneModel::storeChanged,
                        &TerminalPaneModel::workspaceChanged, &TerminalPaneModel::fullscreenChanged,
                        &TerminalPaneModel::statusChanged, &TerminalPaneModel::metaChanged,
                        &TerminalPaneModel::canDragChanged})
        connect(this, signal, this, &TerminalPaneModel::refreshMenus);
}

void TerminalPaneModel::setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure)
{
    m_openers = openers;
    m_onConfigure = std::move(onConfigure);
    refreshMenus();
}

void TerminalPaneModel::setCanvas(PaneCanvasModel* canvas)
{
    if (m_canvas == canvas)
        return;
    disconnect(m_canvasConnection);
    m_canvas = canvas;
    const auto take = [this] {
        if (m_canvas)
            setNewPaneServices(m_canvas->openers(), m_canvas->onConfigure());
    };
    if (canvas)
        m_canvasConnection = connect(canvas, &PaneCanvasModel::newPaneServicesChanged, this, take);
    take();
    emit canvasChanged();
}

void TerminalPaneModel::refreshMenus()
{
    m_overflow->setSpec(paneMenu());
    NewPaneMenu menu;
    menu.workspace = m_workspace;
    menu.openers = m_openers;
    if (m_session)
        menu.anchorPaneID = m_session->id();
    menu.onConfigure = m_onConfigure;
    // Opening a pane from a fullscreen pane leaves fullscreen first.
    if (m_fullscreen) {
        QPointer<TerminalPaneModel> self(this);
        menu.onBeforeCreate = [self] {
            if (self)
                emit self->toggleFullscreenRequested();
        };
    }
    m_newPane->setMenu(std::move(menu));
}

void TerminalPaneModel::setSession(TerminalSession* session)
{
    if (m_session == session)
        return;
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    m_session = session;
    if (session) {
        m_sessionConnections << connect(session, &TerminalSession::activityChanged, this,
                                        &TerminalPaneModel::statusColorChanged);
        m_sessionConnections << connect(session, &TerminalSession::titleChanged, this,
                                        &TerminalPaneModel::refreshMenus);
        m_sessionConnections << connect(session, &TerminalSession::statusChanged, this,
                                        &TerminalPaneModel::statusChanged);
        m_sessionConnections << connect(session, &TerminalSession::currentDirectoryChanged, this,
                                        &TerminalPaneModel::metaChanged);
        // Each of the two sizes flashes on its own change, not when the label first appears.
        m_sessionConnections << connect(session, &TerminalSession::colsChanged, this, [this] {
            emit metaChanged();
            m_meta.flashSize(m_session && m_session->cols() == 0);
        });
        m_sessionConnections << connect(session, &TerminalSession::rowsChanged, this, [this] {
            emit metaChanged();
            m_meta.flashSize(m_session && m_session->rows() == 0);
        });
    }
    emit sessionChanged();
    emit statusColorChanged();
    emit statusChanged();
    emit metaChanged();
    emit canDragChanged();
}

QObject* TerminalPaneModel::storeObject() const
{
    return m_store.data();
}

void TerminalPaneModel::setStoreObject(QObject* store)
{
    setStore(qobject_cast<SessionStore*>(store));
}

void TerminalPaneModel::setStore(SessionStore* store)
{
    if (m_store == store)
        return;
    disconnect(m_storeConnection);
    m_store = store;
    if (store)
        m_storeConnection = connect(store, &SessionStore::ledgerChanged, this, &TerminalPaneModel::ledgerDidChange);
    emit storeChanged();
    emit canDragChanged();
}

void TerminalPaneModel::setWorkspace(const Workspace& workspace)
{
    if (assignIfChanged(m_workspace, workspace))
        emit workspaceChanged();
}

void TerminalPaneModel::setFullscreen(bool fullscreen)
{
    if (!assignIfChanged(m_fullscreen, fullscreen))
        return;
    emit fullscreenChanged();
    emit canDragChanged();
}

void TerminalPaneModel::setTheme(ThemePalette* theme)
{
    if (!assignIfChanged(m_theme, theme))
        return;
    emit themeChanged();
    emit statusColorChanged();
    emit statusChanged();
}

const Palette* TerminalPaneModel::palette() const
{
    return m_theme ? &m_theme->value() : &Palette::dark();
}

namespace {

QColor toneColor(const Palette& palette, SessionStatusTone tone)
{
    switch (tone) {
    case SessionStatusTone::running: return palette.statusRunning;
    case SessionStatusTone::needsInput: return palette.warning;
    case SessionStatusTone::idle: return palette.statusIdle;
    case SessionStatusTone::failed: return palette.statusFailed;
    }
    return palette.statusIdle;
}

} // namespace

QColor TerminalPaneModel::statusColor() const
{
    if (!m_session)
        return palette()->statusIdle;
    return toneColor(*palette(), statusTone(m_session->activity()));
}

QString TerminalPaneModel::pathText() const
{
    if (!m_session)
        return {};
    return SessionMeta::pathText(m_session->currentDirectory(), m_session->workspacePath()).value_or(QString());
}

QString TerminalPaneModel::sizeText() const
{
    if (!m_session)
        return {};
    return SessionMeta::sizeText(m_session->cols(), m_session->rows()).value_or(QString());
}

QString TerminalPaneModel::tooltipText() const
{
    if (!m_session)
        return {};
    return SessionMeta::tooltipText(m_session->currentDirectory(), m_session->cols(), m_session->rows());
}

bool TerminalPaneModel::canDrag() const
{
    if (m_fullscreen || !m_session || !m_store)
        return false;
    return m_store->isPaneInSplit(m_session->id());
}

bool TerminalPaneModel::isRunning() const
{
    return !m_session || m_session->status().isRunning();
}

QString TerminalPaneModel::exitText(const SessionStatus& status)
{
    if (status.isRunning())
        return {};
    return status.code == 0 ? QStringLiteral("Done") : QStringLiteral("Exited ") + QString::number(status.code);
}

QString TerminalPaneModel::exitText() const
{
    return m_session ? exitText(m_session->status()) : QString();
}

QColor TerminalPaneModel::exitColor() const
{
    const int code = m_session ? m_session->status().code : 0;
    return toneColor(*palette(), exitTone(code));
}

ContextMenuSpec TerminalPaneModel::paneMenu()
{
    if (!m_session)
        return {};
    QPointer<TerminalPaneModel> self(this);
    TerminalPaneMenu::Actions actions;
    actions.split = [self](SplitAxis axis) {
        if (self)
            emit self->splitRequested(int(axis));
    };
    actions.swapWithNeighbor = [self](int offset) {
        if (self)
            self->swapWithNeighbor(offset);
    };
    actions.stepFontSize = [self](int step) {
        if (self)
            self->stepFontSize(step);
    };
    // No hand-off draft can be made from a terminal yet: the item stays disabled.
    actions.handOff = {};
    actions.sendControl = [self](QChar c) {
        if (self)
            self->sendControl(QString(c));
    };
    actions.restart = [self] {
        if (self)
            self->restart();
    };
    actions.close = [self] {
        if (self)
            emit self->closeRequested();
    };
    const bool inSplit = m_store && m_store->isPaneInSplit(m_session->id());
    m_menuInSplit = inSplit;
    return TerminalPaneMenu::build(*m_session, m_workspace, inSplit, actions);
}

void TerminalPaneModel::ledgerDidChange()
{
    // Of the whole ledger only whether this pane shares its tab reaches the pane: its drag and
    // its menu's swaps. Every pane hears every change, so the rest leaves the pane alone.
    const bool inSplit = m_store && m_session && m_store->isPaneInSplit(m_session->id());
    if (inSplit != m_menuInSplit)
        emit canDragChanged();
}

void TerminalPaneModel::swapWithNeighbor(int offset)
{
    if (!m_store || !m_session)
        return;
    const QUuid id = m_session->id();
    m_store->mutateLedger([&](TabLedger& ledger) { ledger.swapWithNeighbor(id, offset); });
}

void TerminalPaneModel::sendControl(const QString& character)
{
    if (m_session && m_session->status().isRunning())
        m_session->sendText(character);
}

void TerminalPaneModel::stepFontSize(int step)
{
    if (m_preferences)
        stepTerminalFontSize(step, *m_preferences);
    else
        stepTerminalFontSize(step);
}

void TerminalPaneModel::restart()
{
    if (m_session)
        m_session->restart();
}

void TerminalPaneModel::showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source)
{
    if (!m_session || !window)
        return;
    ContextMenuPresenter::shared().present(paneMenu(), window, m_theme, {}, windowPoint, source);
}

} // namespace qv

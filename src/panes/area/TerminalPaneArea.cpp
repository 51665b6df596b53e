#include "TerminalPaneArea.h"

#include "PaneAreaStore.h"

#include "base/Preferences.h"
#include "terminal/session/TerminalFontSize.h"

namespace qv {

TerminalPaneArea::TerminalPaneArea(QObject* parent)
    : QObject(parent),
      m_commands(new PaneCommandsModel([this](KeyChordID id) { return isEnabled(id); }, this)),
      m_closePane(new PaneCloseShortcut(this)),
      m_closeTab(new TabCloseShortcut(this))
{
    m_closePane->setFullscreen(fullscreenBinding());
    m_closeTab->setFullscreen(fullscreenBinding());
    setPreferences(nullptr);
}

TerminalPaneArea::~TerminalPaneArea() = default;

void TerminalPaneArea::setStore(PaneAreaStore* store)
{
    if (m_store == store)
        return;
    delete m_storeContext;
    m_storeContext = nullptr;
    m_store = store;
    m_closePane->setStore(store);
    m_closeTab->setStore(store);
    if (store) {
        m_storeContext = new QObject(this);
        store->observe(m_storeContext, [this] { storeChanged(); });
    }
    takeSnapshot(false);
}

void TerminalPaneArea::setWorkspace(const Workspace& workspace)
{
    const bool moved = workspace.id() != m_workspace.id();
    m_workspace = workspace;
    if (moved)
        setFullscreenPaneID(std::nullopt);
    // Another workspace's tabs are a new starting point, not a change of this one's.
    takeSnapshot(false);
}

void TerminalPaneArea::setPreferences(Preferences* preferences)
{
    if (m_preferences)
        disconnect(m_preferences, nullptr, this, nullptr);
    m_preferences = preferences ? preferences : &Preferences::standard();
    connect(m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kTerminalFontSizeKey))
            emit fontSizeChanged();
        else if (key == QLatin1String(kZoomKey))
            emit contentZoomChanged();
    });
}

Preferences& TerminalPaneArea::preferences() const
{
    return *m_preferences;
}

void TerminalPaneArea::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit commandsLiveChanged();
    m_commands->refresh();
}

void TerminalPaneArea::setOnScreen(bool onScreen)
{
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    emit commandsLiveChanged();
    m_commands->refresh();
}

void TerminalPaneArea::setFullscreenPaneID(const std::optional<QUuid>& id)
{
    if (m_fullscreen == id)
        return;
    m_fullscreen = id;
    emit fullscreenPaneIDChanged();
}

QString TerminalPaneArea::fullscreenPaneIDText() const
{
    return m_fullscreen ? m_fullscreen->toString(QUuid::WithoutBraces) : QString();
}

void TerminalPaneArea::setFullscreenPaneIDText(const QString& id)
{
    const QUuid parsed(id);
    setFullscreenPaneID(parsed.isNull() ? std::nullopt : std::optional<QUuid>(parsed));
}

FullscreenBinding TerminalPaneArea::fullscreenBinding()
{
    return {[this] { return m_fullscreen; }, [this](std::optional<QUuid> id) { setFullscreenPaneID(id); }};
}

double TerminalPaneArea::fontSize() const
{
    return m_preferences->numberValue(QString::fromLatin1(kTerminalFontSizeKey)).value_or(13);
}

double TerminalPaneArea::contentZoom() const
{
    return m_preferences->numberValue(QString::fromLatin1(kZoomKey)).value_or(1);
}

NewPaneMenu TerminalPaneArea::newPaneMenu() const
{
    NewPaneMenu menu;
    menu.workspace = m_workspace;
    menu.openers = m_store;
    auto* self = const_cast<TerminalPaneArea*>(this);
    menu.onBeforeCreate = [self] { self->setFullscreenPaneID(std::nullopt); };
    return menu;
}

std::optional<QUuid> TerminalPaneArea::focusedPaneID() const
{
    if (!m_store)
        return std::nullopt;
    const std::optional<PaneTab> tab = m_store->ledger().activeTab(workspaceID());
    return tab ? std::optional<QUuid>(tab->focusedSessionID()) : std::nullopt;
}

bool TerminalPaneArea::isEnabled(KeyChordID id) const
{
    return commandsLive() && m_store && PaneCommand::row(id) >= 0 && ruleAllows(id);
}

bool TerminalPaneArea::ruleAllows(KeyChordID id) const
{
    const std::optional<QUuid> focused = focusedPaneID();
    switch (id) {
    case KeyChordID::saveFile: return focused && m_store->canSaveSelectedDocument(*focused);
    case KeyChordID::closePane: return m_closePane->isEnabled();
    case KeyChordID::closeTab: return m_store->ledger().activeTab(workspaceID()).has_value();
    case KeyChordID::swapWithNextPane:
    case KeyChordID::swapWithPreviousPane: {
        if (!focused)
            return false;
        const std::optional<PaneTab> tab = m_store->ledger().tabContaining(*focused);
        return tab && tab->root().sessionIDs().size() > 1;
    }
    case KeyChordID::reloadPage: return focused && m_store->isBrowser(*focused);
    default: return true;
    }
}

bool TerminalPaneArea::trigger(KeyChordID id)
{
    if (!isEnabled(id))
        return false;
    perform(id);
    return true;
}

bool TerminalPaneArea::trigger(const QString& name)
{
    const std::optional<KeyChordID> id = PaneCommand::byName(name);
    return id && trigger(*id);
}

void TerminalPaneArea::perform(KeyChordID id)
{
    const QString workspace = workspaceID();
    const NewPaneMenu menu = newPaneMenu();
    const auto edit = [this](const std::function<void(TabLedger&)>& change) { m_store->mutateLedger(change); };
    const auto leaveFullscreen = [this] { setFullscreenPaneID(std::nullopt); };
    const auto focusToward = [&](PaneDirection direction) {
        if (!m_layoutBox.layout)
            return;
        leaveFullscreen();
        const PaneLayout layout = *m_layoutBox.layout;
        edit([&](TabLedger& ledger) { ledger.moveFocus(workspace, direction, layout); });
    };

    switch (id) {
    case KeyChordID::newTab: menu.openShellTab(); break;
    case KeyChordID::splitRight: menu.openTerminal(CodingAgent::shell, SplitAxis::vertical); break;
    case KeyChordID::splitDown: menu.openTerminal(CodingAgent::shell, SplitAxis::horizontal); break;
    case KeyChordID::newBrowserPane: menu.openBrowser(); break;
    case KeyChordID::newThreadPane: menu.openThread(); break;
    case KeyChordID::newFilesPane: menu.openPane(&NewPaneOpeners::openFiles); break;
    case KeyChordID::newCanvasPane: menu.openPane(&NewPaneOpeners::openCanvas); break;
    case KeyChordID::saveFile:
        if (const auto focused = focusedPaneID())
            m_store->saveSelectedDocument(*focused);
        break;
    case KeyChordID::closePane: m_closePane->requestClose(); break;
    case KeyChordID::closeTab: m_closeTab->requestClose(workspace); break;
    case KeyChordID::nextPane:
    case KeyChordID::previousPane: {
        leaveFullscreen();
        const int offset = id == KeyChordID::nextPane ? 1 : -1;
        edit([&](TabLedger& ledger) { ledger.cycleFocus(workspace, offset); });
        break;
    }
    case KeyChordID::swapWithNextPane:
    case KeyChordID::swapWithPreviousPane:
        if (const auto focused = focusedPaneID()) {
            const int offset = id == KeyChordID::swapWithNextPane ? 1 : -1;
            edit([&](TabLedger& ledger) { ledger.swapWithNeighbor(*focused, offset); });
        }
        break;
    case KeyChordID::nextTab:
    case KeyChordID::previousTab: {
        const int offset = id == KeyChordID::nextTab ? 1 : -1;
        edit([&](TabLedger& ledger) { ledger.cycleActiveTab(workspace, offset); });
        break;
    }
    case KeyChordID::focusPaneLeft: focusToward(PaneDirection::left); break;
    case KeyChordID::focusPaneRight: focusToward(PaneDirection::right); break;
    case KeyChordID::focusPaneUp: focusToward(PaneDirection::up); break;
    case KeyChordID::focusPaneDown: focusToward(PaneDirection::down); break;
    case KeyChordID::equalizePanes:
        if (const std::optional<PaneTab> tab = m_store->ledger().activeTab(workspace)) {
            const QUuid tabID = tab->id();
            edit([&](TabLedger& ledger) { ledger.equalizeTab(tabID); });
        }
        break;
    case KeyChordID::reloadPage:
        if (const auto focused = focusedPaneID())
            m_store->reloadBrowser(*focused);
        break;
    case KeyChordID::clearScreen:
        // Control-L's form feed; an exited terminal has nobody to read it.
        if (const auto focused = focusedPaneID(); focused && m_store->terminalRunning(*focused) == true)
            m_store->sendText(*focused, QStringLiteral("\f"));
        break;
    case KeyChordID::restartSession:
        if (const auto focused = focusedPaneID(); focused && m_store->terminalRunning(*focused).has_value())
            m_store->restartTerminal(*focused);
        break;
    case KeyChordID::biggerText:
    case KeyChordID::biggerTextEquals: stepFontSize(+1); break;
    case KeyChordID::smallerText: stepFontSize(-1); break;
    default: break; // the chords of the title bar's menu
    }
}

void TerminalPaneArea::stepFontSize(int step)
{
    stepTerminalFontSize(step, *m_preferences);
}

void TerminalPaneArea::storeChanged()
{
    takeSnapshot(true);
}

void TerminalPaneArea::takeSnapshot(bool observe)
{
    std::optional<QUuid> tabID;
    std::optional<PaneNode> root;
    bool hasTabs = false;
    if (m_store) {
        const QString workspace = workspaceID();
        hasTabs = !m_store->ledger().tabs(workspace).isEmpty();
        if (const std::optional<PaneTab> tab = m_store->ledger().activeTab(workspace)) {
            tabID = tab->id();
            root = tab->root();
        }
    }
    if (observe && m_fullscreen && (tabID != m_seenTabID || root != m_seenRoot))
        setFullscreenPaneID(std::nullopt);
    else if (observe && tabID != m_seenTabID)
        setFullscreenPaneID(std::nullopt);
    m_seenTabID = tabID;
    m_seenRoot = std::move(root);

    m_closePane->setPaneID(focusedPaneID());
    if (m_hasTabs != hasTabs) {
        m_hasTabs = hasTabs;
        emit hasTabsChanged();
    }
    m_commands->refresh();
}

} // namespace qv

/*
 * Runs the life of one open panel. Presenting measures the trigger, closes the panel before,
 * builds the state, rows model and view, places the view in the host, moves focus and starts the
 * monitor. Input is then handled in two stages: the monitor's handler only records or schedules,
 * and a later turn moves the highlight, runs a row's action or closes. A non-null m_state is what
 * counts as open, and the generation number tells deferred steps whether their panel is still the
 * current one.
 */
#include "ui/kit/ChatSelectPresenter.h"

#include "ui/kit/ChatSelectRowsModel.h"
#include "ui/kit/ChatSelectState.h"
#include "ui/kit/ChatSelectTrigger.h"
#include "ui/kit/HelpTipGate.h"
#include "ui/kit/OverlayHost.h"
#include "ui/kit/ThemePalette.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {
constexpr double kPanelRadius = 10;
const QUrl kPanelView(QStringLiteral("qrc:/qt/qml/Qv/Kit/ChatSelectPanel.qml"));
} // namespace

ChatSelectPresenter::ChatSelectPresenter(SteadyClock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // No help tip shows while a panel is open.
    connect(this, &ChatSelectPresenter::showingChanged, this,
            [this] { HelpTipGate::shared().setHolding(this, isOpen()); });
}

ChatSelectPresenter::~ChatSelectPresenter()
{
    // Tears down without dismiss(), so no signal is sent, no focus is handed back and the
    // trigger's callback does not run.
    removeMonitor();
    if (m_panel && m_host)
        m_host->removePanel(m_panel);
}

ChatSelectPresenter& ChatSelectPresenter::shared()
{
    // Created on first use and never deleted, so it has no destruction order to respect at exit.
    static ChatSelectPresenter* presenter = new ChatSelectPresenter;
    return *presenter;
}

ChatSelectPresenter* ChatSelectPresenter::create(QQmlEngine*, QJSEngine*)
{
    ChatSelectPresenter* presenter = &shared();
    // Without this the QML engine would own the singleton it gets here and delete it with itself,
    // leaving shared() with a dangling pointer.
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

QQuickItem* ChatSelectPresenter::panel() const
{
    return m_panel;
}

bool ChatSelectPresenter::wasJustClosed(const QUuid& menuID, double interval) const
{
    // The null check keeps a presenter that has closed nothing yet from matching a null id. With
    // an interval of 0.2 and a close at 10.0, a call at 10.1 counts as just closed and one at 10.3
    // does not.
    return !m_closedMenuID.isNull() && m_closedMenuID == menuID && m_clock() - m_closedAt < interval;
}

void ChatSelectPresenter::present(ChatSelectTrigger* trigger)
{
    if (!trigger || !trigger->window())
        return;
    QQuickWindow* window = trigger->window();
    // Tested before anything is closed, so a refused call leaves other open panels alone.
    if (wasJustClosed(trigger->menuID(), kReopenGuard))
        return;
    if (m_closeFloatingPanels)
        m_closeFloatingPanels();

    OverlayHost* host = OverlayHost::forWindow(window);
    host->followScaleOf(trigger);
    const QRectF triggerFrame = trigger->mapRectToItem(host, trigger->boundingRect());
    std::optional<QRectF> boundary;
    // A boundary in another window is ignored, because its rectangle would mean nothing in this
    // host's coordinates.
    if (QQuickItem* item = trigger->panelBoundary(); item && item->window() == window)
        boundary = item->mapRectToItem(host, item->boundingRect());
    const ChatSelectPanelSpec spec = trigger->panelSpec();
    const double width = std::max(trigger->width(), ChatSelectTrigger::kMinimumPanelWidth);

    // Closes any other menu's panel, whose trigger then clears its own flag.
    dismiss();

    // The rows model is a child of the state and is deleted with it, so m_rows is only ever
    // cleared, not deleted on its own. Both members must be set before createPanel(), which hands
    // them to the view.
    auto* state = new ChatSelectState(spec.rows, false, this);
    auto* rows = new ChatSelectRowsModel(state, state);
    m_state = state;
    m_rows = rows;
    QQuickItem* panel = createPanel(trigger, spec, width);
    // On failure the presenter goes back to closed before the trigger is marked open or a monitor
    // is installed. The panel that was open before stays closed.
    if (!panel) {
        m_state = nullptr;
        m_rows = nullptr;
        delete state;
        return;
    }
    trigger->setOpen(true);

    // Placement has to wait until the view exists, since the height comes from its implicit
    // height.
    m_placement = ChatSelectPlacement::place(host->contentRect(), triggerFrame, boundary,
                                             QSizeF(width, panel->implicitHeight()));
    state->setAnchor(m_placement.anchor);
    panel->setPosition(m_placement.frame.topLeft());
    panel->setSize(m_placement.frame.size());
    host->addPanel(panel, kPanelRadius);

    m_panel = panel;
    m_host = host;
    m_menuID = trigger->menuID();
    m_triggerFrame = triggerFrame;
    m_parent = window;
    // Read after dismiss() has given focus back from an earlier panel and before this panel takes
    // it, so it names the item to return to.
    m_previousFocus = window->activeFocusItem();
    m_projection.reset(true);
    m_onDismiss = [trigger = QPointer<ChatSelectTrigger>(trigger)] {
        if (trigger)
            trigger->setOpen(false);
    };
    const quint64 generation = ++m_generation;
    panel->forceActiveFocus(Qt::PopupFocusReason);
    installMonitor(generation);
    emit showingChanged();
}

QQuickItem* ChatSelectPresenter::createPanel(ChatSelectTrigger* trigger, const ChatSelectPanelSpec& spec, double width)
{
    const QVariantMap properties{
        {QStringLiteral("presenter"), QVariant::fromValue<QObject*>(this)},
        {QStringLiteral("selectState"), QVariant::fromValue<QObject*>(m_state)},
        {QStringLiteral("rows"), QVariant::fromValue<QObject*>(m_rows)},
        {QStringLiteral("headerTitle"), spec.title},
        {QStringLiteral("headerDetail"), spec.detail},
        {QStringLiteral("headerAgent"), spec.agent ? spec.agent->rawValue() : QString()},
        {QStringLiteral("headerIcon"), spec.icon},
        {QStringLiteral("panelWidth"), width},
        {QStringLiteral("theme"), QVariant::fromValue<QObject*>(trigger->theme())},
    };
    return OverlayHost::createPanelView(qmlEngine(trigger), kPanelView, properties, qmlContext(trigger));
}

void ChatSelectPresenter::dismiss()
{
    // Makes a second call harmless: once m_state is null there is nothing to tear down and no
    // callback to run.
    if (!m_state)
        return;
    removeMonitor();
    // From here on, steps scheduled for the closing panel carry an old number and are skipped.
    ++m_generation;
    const QUuid closed = m_menuID;
    if (m_panel) {
        if (m_host)
            m_host->removePanel(m_panel);
        else
            m_panel->deleteLater();
    }
    m_panel = nullptr;
    // Deferred so that the state outlasts the call stack that led here, such as a row action
    // started by pick().
    m_state->deleteLater();
    m_state = nullptr;
    m_rows = nullptr;
    m_menuID = {};
    m_triggerFrame = {};
    m_closedAt = m_clock();
    m_closedMenuID = closed;
    m_projection.reset(false);
    if (m_previousFocus)
        m_previousFocus->forceActiveFocus(Qt::PopupFocusReason);
    m_previousFocus = nullptr;
    emit showingChanged();
    // The callback is moved out before it is called, so it cannot run a second time from inside
    // itself.
    if (auto onDismiss = std::exchange(m_onDismiss, {}))
        onDismiss();
}

void ChatSelectPresenter::pick(int row)
{
    // Ignores a row number that is out of range or arrives after the panel has closed.
    if (!m_state || row < 0 || row >= m_state->rows().size())
        return;
    choose(m_state->rows().at(row));
}

void ChatSelectPresenter::choose(const ChatSelectRow& row)
{
    // The action may open another menu; that one stays open.
    const quint64 generation = m_generation;
    if (row.action)
        row.action();
    // If the action of a panel under generation 7 presents another menu, dismiss() makes it 8 and
    // present() 9, so the new panel is kept. An action that closes the panel itself also changes
    // the number and is not followed by a second close.
    if (generation == m_generation)
        dismiss();
}

void ChatSelectPresenter::later(quint64 generation, std::function<void()> step)
{
    laterWhileShowing(this, generation, std::move(step));
}

void ChatSelectPresenter::installMonitor(quint64 generation)
{
    // Drops any earlier handler first, so one key press is not handled twice.
    removeMonitor();
    QPointer<ChatSelectPresenter> self(this);
    ChatSelectKeyboardProjection* projection = &m_projection;
    // The handler touches nothing of the presenter but the projection; everything else
    // happens on a later turn, under the generation it was made for.
    m_monitor.addLocal({QEvent::KeyPress, QEvent::MouseButtonPress},
                       [self, generation, projection](QObject* receiver, QEvent* event) -> QEvent* {
        if (!self)
            return event;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                self->later(generation, [self] { self->dismiss(); });
                return nullptr;
            }
            if (!projection->isActive())
                return event;
            const auto command = ChatSelectKeyCommand::fromKey(key->key(), key->modifiers(), key->text());
            if (!command)
                return event;
            projection->enqueue(generation, *command);
            // Each mapped key schedules its own drain. The first to run takes all commands waiting
            // for this generation, so a later one may find none.
            self->later(generation, [self, generation] { self->drain(generation); });
            return nullptr;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            // The event is gone by the time the step runs, so the position is copied now and the
            // window is held by a guarded pointer.
            QPointer<QWindow> window = qobject_cast<QWindow*>(receiver);
            const QPointF position = mouse->scenePosition();
            self->later(generation, [self, window, position] { self->outsideClick(window, position); });
        }
        return event;
    });

    // The reaction is deferred because dismiss() stops this same watch and should not do so from
    // within its callback.
    m_closeWatch.watch(m_parent, [this, generation] { later(generation, [this] { dismiss(); }); });
}

void ChatSelectPresenter::removeMonitor()
{
    m_monitor.removeAll();
    m_closeWatch.stop();
}

void ChatSelectPresenter::drain(quint64 generation)
{
    for (const ChatSelectKeyCommand& command : m_projection.take(generation)) {
        // Checked again for each command, since a pick can close the panel halfway through the
        // batch. After Down, Return, Down in one batch, the last Down is dropped.
        if (!m_state || generation != m_generation)
            continue;
        switch (command.kind) {
        case ChatSelectKeyCommand::Kind::Move:
            m_state->move(command.step);
            break;
        case ChatSelectKeyCommand::Kind::Jump:
            m_state->jump(command.text);
            break;
        case ChatSelectKeyCommand::Kind::Pick:
            // The row is a copy, so it stays valid while its action runs and the panel closes.
            if (const auto row = m_state->highlightedRow())
                choose(*row);
            break;
        }
    }
}

void ChatSelectPresenter::outsideClick(QWindow* window, QPointF scenePosition)
{
    // The frames are in the host's coordinates, so the click is mapped there before comparing. A
    // click in another window, or with no window, skips both tests and closes the panel.
    if (window && window == m_parent && m_host) {
        const QPointF position = m_host->mapFromScene(scenePosition);
        if (m_panel && m_placement.frame.contains(position))
            return;
        // The trigger's own toggle closes the panel; closing here would let it reopen.
        if (m_triggerFrame.contains(position))
            return;
    }
    dismiss();
}

} // namespace qv

#include "ui/kit/ContextMenuPresenter.h"

#include "ui/kit/ContextMenuState.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HelpTipGate.h"
#include "ui/kit/LogoPictureCache.h"
#include "ui/kit/OverlayHost.h"
#include "ui/kit/ThemePalette.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace qv {

namespace {

constexpr double kPanelRadius = 10;
const QUrl kMenuView(QStringLiteral("qrc:/qt/qml/Qv/Kit/ContextMenuView.qml"));

// While a menu is open no application shortcut fires: the key goes to the window, where
// the menu's monitor takes it.
class ShortcutBlocker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        event->accept();
        return true;
    }
};

QQmlEngine* engineOf(QQuickWindow* window)
{
    if (QQmlEngine* engine = qmlEngine(window))
        return engine;
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (QQmlEngine* engine = qmlEngine(item))
            return engine;
    }
    return nullptr;
}

QVariantList entriesOf(const ContextMenuSpec& spec)
{
    QVariantList entries;
    int index = 0;
    for (qsizetype s = 0; s < spec.sections.size(); ++s) {
        if (s > 0)
            entries.append(QVariantMap{{QStringLiteral("separator"), true}});
        for (const ContextMenuItem& item : spec.sections.at(s)) {
            const bool hasLogo = item.logo && !LogoPictureCache::shared().image(*item.logo).isNull();
            entries.append(QVariantMap{
                {QStringLiteral("separator"), false},
                {QStringLiteral("index"), index++},
                {QStringLiteral("title"), item.title},
                {QStringLiteral("icon"), item.icon},
                {QStringLiteral("logo"), hasLogo ? QStringLiteral("qrc:/qv/kit/logos/%1.png").arg(*item.logo) : QString()},
                {QStringLiteral("shortcut"), item.shortcut.value_or(QString())},
                {QStringLiteral("destructive"), item.role == ContextMenuItem::Role::destructive},
                {QStringLiteral("enabled"), item.isEnabled},
            });
        }
    }
    return entries;
}

// Measured in the rows' own fonts (see the menu row view).
QList<ContextMenuPlacement::RowExtent> rowExtents(const QList<ContextMenuItem>& items)
{
    const QFontMetricsF label(interfaceFont(systemFontFamily(), 12.5));
    const QFontMetricsF chord(interfaceFont(systemFontFamily(), 11, QFont::Medium));
    QList<ContextMenuPlacement::RowExtent> rows;
    for (const ContextMenuItem& item : items) {
        const QString shortcut = item.shortcut.value_or(QString());
        rows.append({label.horizontalAdvance(item.title), shortcut.isEmpty() ? 0 : chord.horizontalAdvance(shortcut)});
    }
    return rows;
}

// The header's wider line, in its own fonts (see the menu header view); zero for none.
double headerExtent(const std::optional<ContextMenuSpec::Header>& header)
{
    if (!header)
        return 0;
    const QFontMetricsF title(interfaceFont(systemFontFamily(), 12.5, QFont::DemiBold));
    const QFontMetricsF subtitle(interfaceFont(monospaceFontFamily(), 10.5));
    return std::max(title.horizontalAdvance(header->title),
                    subtitle.horizontalAdvance(header->subtitle.value_or(QString())));
}

} // namespace

ContextMenuPresenter::ContextMenuPresenter(SteadyClock clock, Scheduler scheduler, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_schedule(std::move(scheduler))
{
    if (!m_schedule) {
        m_schedule = [](int ms, QObject* context, std::function<void()> step) {
            QTimer::singleShot(ms, context, std::move(step));
        };
    }    // No help tip shows while a menu is open.
    connect(this, &ContextMenuPresenter::showingChanged, this,
            [this] { HelpTipGate::shared().setHolding(this, isOpen()); });
}

ContextMenuPresenter::~ContextMenuPresenter()
{
    removeMonitors();
}

ContextMenuPresenter& ContextMenuPresenter::shared()
{
    static ContextMenuPresenter* presenter = new ContextMenuPresenter;
    return *presenter;
}

ContextMenuPresenter* ContextMenuPresenter::create(QQmlEngine*, QJSEngine*)
{
    ContextMenuPresenter* presenter = &shared();
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

QQuickItem* ContextMenuPresenter::panel() const
{
    return m_panel;
}

void ContextMenuPresenter::present(ContextMenuSpec spec, QQuickWindow* window, ThemePalette* palette,
                                   std::function<void()> onDismiss, QPointF point, QQuickItem* source,
                                   ContextMenuPlacement::Corner corner)
{
    if (isOpen())
        dismiss(false);
    QQuickItem* view = window ? createView(window, spec, palette) : nullptr;
    if (!view) {
        // Nowhere to show it: it closed at once, as far as the caller is concerned.
        if (onDismiss)
            onDismiss();
        return;
    }
    OverlayHost* host = OverlayHost::forWindow(window);
    host->followScaleOf(source);
    const double width = ContextMenuPlacement::menuWidth(rowExtents(spec.flatItems()), kMenuWidth,
                                                         host->contentRect().width(), headerExtent(spec.header));
    const QSizeF size(width, view->implicitHeight());
    m_placement = ContextMenuPlacement::menuFrame(host->contentRect(), size, host->mapFromScene(point), corner);

    m_items = spec.flatItems();
    QList<bool> enabled;
    for (const ContextMenuItem& item : m_items)
        enabled.append(item.isEnabled);
    auto* state = new ContextMenuState(enabled, m_placement.opensLeft, m_placement.opensUpward, view);
    view->setProperty("menuState", QVariant::fromValue<QObject*>(state));
    view->setPosition(m_placement.frame.topLeft());
    view->setSize(size);
    host->addPanel(view, kPanelRadius);
    state->setAppeared(true);

    m_panel = view;
    m_host = host;
    m_state = state;
    m_onDismiss = std::move(onDismiss);
    m_parent = window;
    m_presentedAt = m_clock();
    installMonitors();
    emit showingChanged();
}

QQuickItem* ContextMenuPresenter::createView(QQuickWindow* window, const ContextMenuSpec& spec, ThemePalette* palette)
{
    QVariantMap properties{
        {QStringLiteral("entries"), entriesOf(spec)},
        {QStringLiteral("hasHeader"), spec.header.has_value()},
    };
    if (palette)
        properties.insert(QStringLiteral("theme"), QVariant::fromValue<QObject*>(palette));
    if (spec.header) {
        properties.insert(QStringLiteral("headerTitle"), spec.header->title);
        properties.insert(QStringLiteral("headerSubtitle"), spec.header->subtitle.value_or(QString()));
        properties.insert(QStringLiteral("headerWarning"), spec.header->isWarning);
    }
    return OverlayHost::createPanelView(engineOf(window), kMenuView, properties);
}

void ContextMenuPresenter::dismiss(bool animate)
{
    removeMonitors();
    QPointer<QQuickItem> panel = std::exchange(m_panel, nullptr);
    QPointer<OverlayHost> host = std::exchange(m_host, nullptr);
    QPointer<ContextMenuState> state = std::exchange(m_state, nullptr);
    auto onDismiss = std::exchange(m_onDismiss, {});
    m_parent = nullptr;
    m_items.clear();
    if (panel) {
        if (animate && state) {
            state->setAppeared(false);
            m_retiring.append({panel, host});
            m_schedule(kRemoveAfterMs, this, [this] { retireOldest(); });
        } else if (host) {
            host->removePanel(panel);
        } else {
            panel->deleteLater();
        }
        emit showingChanged();
    }
    if (onDismiss)
        onDismiss();
}

void ContextMenuPresenter::retireOldest()
{
    if (m_retiring.isEmpty())
        return;
    auto [panel, host] = m_retiring.takeFirst();
    if (panel && host)
        host->removePanel(panel);
    else if (panel)
        panel->deleteLater();
}

void ContextMenuPresenter::activateHighlighted()
{
    if (!m_state)
        return;
    const auto row = m_state->activatableRow();
    if (!row || *row >= m_items.size())
        return;
    m_pendingAction = m_items.at(*row).action;
    if (isOpen())
        dismiss(true);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto action = std::exchange(m_pendingAction, {}))
                action();
        },
        Qt::QueuedConnection);
}

void ContextMenuPresenter::installMonitors()
{
    removeMonitors();
    QPointer<ContextMenuPresenter> self(this);
    m_monitor.addLocal({QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove,
                        QEvent::MouseButtonDblClick, QEvent::KeyPress, QEvent::Wheel},
                       [self](QObject* receiver, QEvent* event) -> QEvent* {
                           if (!self || self->handleEvent(receiver, event))
                               return event;
                           return nullptr;
                       });
    m_shortcutBlocker = new ShortcutBlocker(this);
    qGuiApp->installEventFilter(m_shortcutBlocker);

    auto close = [this] {
        if (isOpen())
            dismiss(true);
    };
    if (QQuickWindow* window = m_parent) {
        m_observers << connect(window, &QWindow::xChanged, this, close)
                    << connect(window, &QWindow::yChanged, this, close)
                    << connect(window, &QWindow::widthChanged, this, close)
                    << connect(window, &QWindow::heightChanged, this, close)
                    << connect(window, &QWindow::screenChanged, this, close)
                    << connect(window, &QWindow::activeChanged, this, [this, close] {
                           if (m_parent && !m_parent->isActive())
                               close();
                       })
                    << connect(window, &QWindow::visibilityChanged, this, [close](QWindow::Visibility v) {
                           if (v == QWindow::Minimized || v == QWindow::Hidden)
                               close();
                       })
                    << connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(parentClosing()));
    }
    m_observers << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                           [close](Qt::ApplicationState state) {
                               if (state != Qt::ApplicationActive)
                                   close();
                           })
                << connect(qGuiApp, &QGuiApplication::screenAdded, this, close)
                << connect(qGuiApp, &QGuiApplication::screenRemoved, this, close)
                << connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, close);
}

void ContextMenuPresenter::parentClosing()
{
    if (isOpen())
        dismiss(true);
}

void ContextMenuPresenter::removeMonitors()
{
    m_monitor.removeAll();
    delete std::exchange(m_shortcutBlocker, nullptr);
    for (const QMetaObject::Connection& connection : std::exchange(m_observers, {}))
        disconnect(connection);
}

bool ContextMenuPresenter::handleEvent(QObject* receiver, QEvent* event)
{
    if (!isOpen())
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        handleKey(key->key(), key->modifiers());
        return false;
    }
    auto* window = qobject_cast<QWindow*>(receiver);
    const auto* pointer = static_cast<QSinglePointEvent*>(event);
    const QPointF position = m_host ? m_host->mapFromScene(pointer->scenePosition()) : pointer->scenePosition();
    const bool inside = window == m_parent && m_placement.frame.contains(position);
    const QPointF menuPoint = position - m_placement.frame.topLeft();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!inside)
            dismiss(true);
        return false;
    case QEvent::MouseButtonRelease:
        if (!inside)
            return true;
        if (m_clock() - m_presentedAt > kReleaseGuard) {
            m_state->updateHover(menuPoint);
            activateHighlighted();
        }
        return false;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            return true; // hover is the menu's own business
        m_state->updateHover(inside ? std::optional(menuPoint) : std::nullopt);
        return false;
    case QEvent::Wheel:
        if (inside)
            return false;
        dismiss(true);
        return true;
    default:
        return true;
    }
}

void ContextMenuPresenter::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateHighlighted();
        break;
    case Qt::Key_Escape:
        if (isOpen())
            dismiss(true);
        break;
    case Qt::Key_Down:
        m_state->moveHighlight(1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        m_state->moveHighlight(-1);
        break;
    case Qt::Key_Tab:
        m_state->moveHighlight(modifiers.testFlag(Qt::ShiftModifier) ? -1 : 1);
        break;
    default:
        break;
    }
}

} // namespace qv

#include "ui/window/WindowChromeConfigurator.h"

#include "ui/kit/DesktopPortalSetting.h"
#include "base/Preferences.h"
#include "ui/window/RootView.h"
#include "ui/window/WindowFrameFit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <QMouseEvent>

#include <cmath>

namespace qv {

namespace {

const QString kWindowManagerGroup = QStringLiteral("org.gnome.desktop.wm.preferences");

WindowChromeConfigurator::SettingReader& buttonLayoutOverride()
{
    static WindowChromeConfigurator::SettingReader reader;
    return reader;
}

WindowChromeConfigurator::SettingReader& doubleClickOverride()
{
    static WindowChromeConfigurator::SettingReader reader;
    return reader;
}

Preferences*& frameStore()
{
    static Preferences* store = nullptr;
    return store;
}

// Moves and resizes come in bursts; the frame is written once they settle.
constexpr int kFrameSaveDelayMs = 400;

} // namespace

const QString WindowChromeConfigurator::kFrameKey = QStringLiteral("qvone.windowFrame");

WindowChromeConfigurator::WindowChromeConfigurator(QObject* parent)
    : QObject(parent)
    , m_buttonLayout(new DesktopPortalSetting(kWindowManagerGroup, QStringLiteral("button-layout"), this))
    , m_doubleClick(new DesktopPortalSetting(kWindowManagerGroup, QStringLiteral("action-double-click-titlebar"), this))
    , m_frameSaver(new QTimer(this))
{
    connect(m_buttonLayout, &DesktopPortalSetting::changed, this, &WindowChromeConfigurator::reloadLayout);
    if (!buttonLayoutOverride())
        m_buttonLayout->follow();
    if (!doubleClickOverride())
        m_doubleClick->follow();
    reloadLayout();
    m_frameSaver->setSingleShot(true);
    m_frameSaver->setInterval(kFrameSaveDelayMs);
    connect(m_frameSaver, &QTimer::timeout, this, &WindowChromeConfigurator::saveFrame);
}

WindowChromeConfigurator::~WindowChromeConfigurator()
{
    if (m_frameSaver->isActive())
        saveFrame();
    for (const auto& c : m_observers)
        disconnect(c);
}

void WindowChromeConfigurator::setFrameStore(Preferences* store)
{
    frameStore() = store;
}

void WindowChromeConfigurator::setPlacesWindow(bool places)
{
    if (places == m_placesWindow)
        return;
    m_placesWindow = places;
    placeWindow();
    emit windowChanged();
}

// Once per window, before it is first shown (a QML window shows itself a turn after it is
// built), so it never appears at a size the screen cannot hold.
void WindowChromeConfigurator::placeWindow()
{
    if (!m_placesWindow || !m_window || m_placed == m_window)
        return;
    m_placed = m_window;
    std::optional<QRect> stored;
    if (Preferences* store = frameStore())
        stored = decodeWindowFrame(store->textValue(kFrameKey).value_or(QString()));
    // A stored frame reopens on the screen that holds it, wherever the pointer is.
    QScreen* screen = nullptr;
    if (stored) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QList<QRect> geometries;
        for (QScreen* each : screens)
            geometries << each->geometry();
        if (const auto index = screenHoldingFrame(geometries, *stored))
            screen = screens.at(*index);
    }
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize preferred = m_window->width() > 0 && m_window->height() > 0 ? m_window->size() : kPreferredSize;
    const WindowFrameFit fit = fitWindowFrame(screen->availableGeometry(), preferred,
                                              QSize(RootView::kMinimumWidth, RootView::kMinimumHeight), stored);
    if (m_window->screen() != screen)
        m_window->setScreen(screen);
    m_window->setMinimumSize(fit.minimum);
    m_window->setGeometry(fit.frame);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        m_observers << connect(m_window, signal, m_frameSaver, qOverload<>(&QTimer::start));
}

// Only a normal frame is kept: a maximised or full-screen window reopens at the frame it
// had before.
void WindowChromeConfigurator::saveFrame()
{
    m_frameSaver->stop();
    Preferences* store = frameStore();
    if (!store || !m_placed || m_placed->windowStates() != Qt::WindowNoState)
        return;
    const QRect frame = m_placed->geometry();
    if (!frame.isEmpty())
        store->setText(kFrameKey, encodeWindowFrame(frame));
}

void WindowChromeConfigurator::setReaders(SettingReader buttonLayout, SettingReader doubleClick)
{
    buttonLayoutOverride() = std::move(buttonLayout);
    doubleClickOverride() = std::move(doubleClick);
}

// A window is configured once: a second assignment of the same window only places the
// buttons again, and another window takes the observers over from the first.
void WindowChromeConfigurator::setWindow(QWindow* window)
{
    if (window == m_window) {
        position();
        return;
    }
    for (const auto& c : m_observers)
        disconnect(c);
    m_observers.clear();
    m_window = window;
    if (window) {
        window->setMinimumSize(QSize(RootView::kMinimumWidth, RootView::kMinimumHeight));
        m_observers << connect(window, &QWindow::widthChanged, this, &WindowChromeConfigurator::position)
                    << connect(window, &QWindow::activeChanged, this, &WindowChromeConfigurator::position)
                    << connect(window, &QWindow::windowStateChanged, this, &WindowChromeConfigurator::position)
                    << connect(window, &QWindow::visibilityChanged, this, &WindowChromeConfigurator::position);
        placeWindow();
    }
    emit windowChanged();
    position();
}

bool WindowChromeConfigurator::buttonsVisible() const
{
    return !m_window || !(m_window->windowStates() & Qt::WindowFullScreen);
}

bool WindowChromeConfigurator::isZoomed() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMaximized);
}

QVariantList WindowChromeConfigurator::buttons() const
{
    const double width = m_window ? m_window->width() : 0;
    QVariantList list;
    for (int i = 0; i < m_layout.order.size(); ++i) {
        list.append(QVariantMap{
            {QStringLiteral("name"), rawName(m_layout.order[i])},
            {QStringLiteral("x"), m_layout.buttonX(i, width)},
            {QStringLiteral("y"), m_layout.buttonY()},
            {QStringLiteral("size"), WindowButtonLayout::kButtonSize},
        });
    }
    return list;
}

double WindowChromeConfigurator::contentInset(WindowButtonLayout::Side edge) const
{
    if (edge != m_layout.side)
        return WindowButtonLayout::kEdgeInset;
    // The buttons' zone is measured in the window; the content that keeps clear of it is drawn
    // scaled by the zoom. In full screen only the menu button is left on that side.
    const double zone = buttonsVisible() ? m_layout.contentInset(edge)
                                         : WindowButtonLayout::kEdgeInset + WindowButtonLayout::kMenuButtonSize
                                               + WindowButtonLayout::kContentClearance;
    return zone / m_contentZoom;
}

void WindowChromeConfigurator::setContentZoom(double zoom)
{
    const double effective = zoom > 0 && std::isfinite(zoom) ? zoom : 1.0;
    if (effective == m_contentZoom)
        return;
    m_contentZoom = effective;
    emit layoutChanged();
}

double WindowChromeConfigurator::menuButtonX() const
{
    const double width = m_window ? m_window->width() : 0;
    if (!buttonsVisible()) {
        // Full screen: the buttons are gone and the menu button takes the edge of their side.
        return m_layout.side == WindowButtonLayout::Side::leading
            ? WindowButtonLayout::kEdgeInset
            : width - WindowButtonLayout::kEdgeInset - WindowButtonLayout::kMenuButtonSize;
    }
    return m_layout.menuButtonX(width);
}

void WindowChromeConfigurator::closeWindow()
{
    if (m_window)
        m_window->close();
}

void WindowChromeConfigurator::minimizeWindow()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowChromeConfigurator::toggleZoom()
{
    if (!m_window)
        return;
    if (isZoomed())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void WindowChromeConfigurator::activateButton(const QString& name)
{
    if (name == QLatin1String("close"))
        closeWindow();
    else if (name == QLatin1String("minimize"))
        minimizeWindow();
    else if (name == QLatin1String("maximize"))
        toggleZoom();
}

bool WindowChromeConfigurator::startMove()
{
    if (!m_window || !m_window->startSystemMove())
        return false;
    releasePointer();
    return true;
}

void WindowChromeConfigurator::handlePress(double x, double y)
{
    m_pressAt = QPointF(x, y);
}

bool WindowChromeConfigurator::handleDrag(double x, double y)
{
    if (!m_pressAt || (QPointF(x, y) - *m_pressAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return false;
    m_pressAt.reset();
    return startMove();
}

bool WindowChromeConfigurator::startResize(int edges)
{
    if (!m_window || isZoomed() || (m_window->windowStates() & Qt::WindowFullScreen))
        return false;
    if (!m_window->startSystemResize(Qt::Edges(edges)))
        return false;
    releasePointer();
    return true;
}

int WindowChromeConfigurator::doubleClick()
{
    const TitlebarDoubleClick action = titlebarDoubleClickAction(readDoubleClick());
    switch (action) {
    case TitlebarDoubleClick::minimize: minimizeWindow(); break;
    case TitlebarDoubleClick::none: break;
    case TitlebarDoubleClick::zoom: toggleZoom(); break;
    }
    return int(action);
}

// The window system takes the pointer for a move or resize and keeps the button's release,
// so the handler that started it would hold its grab and turn the next press into another
// move. A release of our own ends that grab.
void WindowChromeConfigurator::releasePointer()
{
    // Posted: the handler is still inside the delivery of the event that started it.
    const QPointF local = m_window->mapFromGlobal(QCursor::pos());
    QCoreApplication::postEvent(m_window, new QMouseEvent(QEvent::MouseButtonRelease, local, local, QCursor::pos(),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void WindowChromeConfigurator::position()
{
    ++m_positionings;
    emit layoutChanged();
}

void WindowChromeConfigurator::reloadLayout()
{
    m_layout = WindowButtonLayout::fromDesktop(readButtonLayout());
    position();
}

std::optional<QString> WindowChromeConfigurator::readButtonLayout() const
{
    if (const auto& reader = buttonLayoutOverride())
        return reader();
    return m_buttonLayout->text();
}

std::optional<QString> WindowChromeConfigurator::readDoubleClick() const
{
    if (const auto& reader = doubleClickOverride())
        return reader();
    return m_doubleClick->text();
}

} // namespace qv

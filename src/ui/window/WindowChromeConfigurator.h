#pragma once

#include "ui/window/TitlebarDoubleClick.h"
#include "ui/window/WindowButtonLayout.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qv {

class DesktopPortalSetting;
class Preferences;

// The frameless window's own chrome: where its close, minimise and zoom buttons and the menu
// button sit, what they do, dragging and resizing through the window system, and the
// desktop's choice for a double click on the title area.
//
// The positions are worked out again whenever the window resizes, becomes active or enters
// or leaves full screen, and whenever the desktop's button layout changes; in full screen
// the buttons are hidden and the menu button moves to the edge of their side.
class WindowChromeConfigurator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool buttonsVisible READ buttonsVisible NOTIFY layoutChanged)
    Q_PROPERTY(bool isZoomed READ isZoomed NOTIFY layoutChanged)
    // One map per button, left to right: {name: "close"|"minimize"|"maximize", x, y, size}.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY layoutChanged)
    Q_PROPERTY(double menuButtonX READ menuButtonX NOTIFY layoutChanged)
    Q_PROPERTY(double menuButtonY READ menuButtonY CONSTANT)
    Q_PROPERTY(double menuButtonSize READ menuButtonSize CONSTANT)
    Q_PROPERTY(bool buttonsOnLeadingSide READ buttonsOnLeadingSide NOTIFY layoutChanged)
    Q_PROPERTY(int positionings READ positionings NOTIFY layoutChanged)
    // The scale the window's content is drawn at (the app's zoom). The buttons stay at their
    // size whatever it is, so the zone they take is divided by it for the content's insets.
    Q_PROPERTY(double contentZoom READ contentZoom WRITE setContentZoom NOTIFY layoutChanged)
    // Where the title bar's content starts on each side, in the content's own (zoomed) points:
    // clear of the buttons and the menu button on their side (the menu button alone in full
    // screen), 14 on the other.
    Q_PROPERTY(double leadingContentInset READ leadingContentInset NOTIFY layoutChanged)
    Q_PROPERTY(double trailingContentInset READ trailingContentInset NOTIFY layoutChanged)
    // The app's main window: opened to fit the work area of the screen the pointer is on, at
    // its stored frame when there is one, and its frame kept for the next launch.
    Q_PROPERTY(bool placesWindow READ placesWindow WRITE setPlacesWindow NOTIFY windowChanged)
public:
    // Reads a desktop setting at the moment it is needed; empty when nothing answers.
    using SettingReader = std::function<std::optional<QString>()>;

    explicit WindowChromeConfigurator(QObject* parent = nullptr);
    ~WindowChromeConfigurator() override;

    // For tests: readers to use instead of the settings portal; empty ones restore the portal.
    static void setReaders(SettingReader buttonLayout, SettingReader doubleClick);

    // Where a placed window's frame is kept across launches; none keeps nothing.
    static void setFrameStore(Preferences* store);
    static const QString kFrameKey;
    static constexpr QSize kPreferredSize{1320, 820};

    QWindow* window() const { return m_window; }
    bool placesWindow() const { return m_placesWindow; }
    void setPlacesWindow(bool places);
    void setWindow(QWindow* window);

    bool buttonsVisible() const;
    bool isZoomed() const;
    double contentZoom() const { return m_contentZoom; }
    // A factor of zero or below (or not a number) is actual size, as the zoom draws it.
    void setContentZoom(double zoom);
    QVariantList buttons() const;
    double menuButtonX() const;
    double menuButtonY() const { return m_layout.menuButtonY(); }
    double menuButtonSize() const { return WindowButtonLayout::kMenuButtonSize; }
    bool buttonsOnLeadingSide() const { return m_layout.side == WindowButtonLayout::Side::leading; }
    const WindowButtonLayout& layout() const { return m_layout; }
    double leadingContentInset() const { return contentInset(WindowButtonLayout::Side::leading); }
    double trailingContentInset() const { return contentInset(WindowButtonLayout::Side::trailing); }
    // The desktop's double-click choice as last read (for inspection).
    std::optional<QString> doubleClickSetting() const { return readDoubleClick(); }
    // How many times the buttons were placed (each resize, activation, full-screen change).
    int positionings() const { return m_positionings; }

    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void minimizeWindow();
    // The zoom button: maximised and back.
    Q_INVOKABLE void toggleZoom();
    // A button by its name, as `buttons` lists it.
    Q_INVOKABLE void activateButton(const QString& name);
    Q_INVOKABLE bool startMove();
    // A drag handle's press and pointer motion (window coordinates): once the pointer has
    // moved past the drag distance the window system moves the window, once per press.
    Q_INVOKABLE void handlePress(double x, double y);
    Q_INVOKABLE bool handleDrag(double x, double y);
    // `edges` is a Qt::Edges value.
    Q_INVOKABLE bool startResize(int edges);
    // Does what the desktop's double-click setting says, read now.
    Q_INVOKABLE int doubleClick();

signals:
    void windowChanged();
    void layoutChanged();

private:
    double contentInset(WindowButtonLayout::Side edge) const;
    void position();
    void placeWindow();
    void saveFrame();
    void releasePointer();
    void reloadLayout();
    std::optional<QString> readButtonLayout() const;
    std::optional<QString> readDoubleClick() const;

    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_observers;
    WindowButtonLayout m_layout;
    DesktopPortalSetting* m_buttonLayout;
    DesktopPortalSetting* m_doubleClick;
    int m_positionings = 0;
    double m_contentZoom = 1;
    std::optional<QPointF> m_pressAt; // of the press that may still start a move
    bool m_placesWindow = false;
    QPointer<QWindow> m_placed;
    QTimer* m_frameSaver;
};

} // namespace qv

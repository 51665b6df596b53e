#pragma once

#include "terminal/session/TerminalSession.h"
#include "ui/kit/ThemePalette.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace qv {

class TerminalDropHostView;

// Shows a terminal pane's long-lived terminal view inside whatever part of the item tree
// the pane tree gives it.
//
// The session owns its view for its whole life; hosts come and go as the pane moves between
// tabs, splits and layouts. Each host makes a container (TerminalDropHostView) and moves the
// session's view into it, taking it from the previous host if that one still has it.
// Building a host applies the theme's terminal colours, the font size and the content zoom
// (clamped to 0.6...2.0, drawn at the window's pixel ratio times the zoom) and shows or
// hides the view; every later change of the inputs applies them again, times the showing
// or hiding while a mode switch is traced ("terminal.arm", "terminal.hide"), and gives the
// terminal the keyboard once each time the pane becomes the focused pane, a turn of the
// event loop later, so an update that keeps it focused never takes focus back.
//
// Destroying a host hides and suspends the view only if it is still the host's own: the
// next host may have taken it already. Files dropped while the pane is visible are typed
// into the terminal as shell-quoted paths; a refused drop shows `dropNotice` for a while.
class TerminalHostView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::TerminalSession* session READ session WRITE setSession NOTIFY inputsChanged)
    Q_PROPERTY(bool isVisible READ isPaneVisible WRITE setPaneVisible NOTIFY inputsChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY inputsChanged)
    // The palette whose terminal colours the pane draws in.
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY inputsChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY inputsChanged)
    Q_PROPERTY(double contentZoom READ contentZoom WRITE setContentZoom NOTIFY inputsChanged)
    Q_PROPERTY(QString dropNotice READ dropNotice NOTIFY dropNoticeChanged)
public:
    static constexpr double kMinZoom = 0.6;
    static constexpr double kMaxZoom = 2.0;
    static constexpr int kNoticeMs = 4000;

    explicit TerminalHostView(QQuickItem* parent = nullptr);
    ~TerminalHostView() override;

    TerminalSession* session() const { return m_session.data(); }
    void setSession(TerminalSession* session);
    bool isPaneVisible() const { return m_visible; }
    void setPaneVisible(bool visible);
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double contentZoom() const { return m_contentZoom; }
    void setContentZoom(double zoom);

    QString dropNotice() const { return m_dropNotice; }

    TerminalDropHostView* container() const { return m_container; }
    // Keyboard focus requests made so far (each runs a turn of the event loop later).
    int focusRequests() const { return m_focusRequests; }

    // The zoom the terminal is drawn at for a requested content zoom.
    static double clampedZoom(double zoom);

signals:
    void inputsChanged();
    void dropNoticeChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void inputChanged();
    void makeContainer();
    void updateContainer();
    void dismantleContainer();
    void configureContainer();
    void applyAppearanceAndZoom();
    void applyVisibility();
    void showNotice(const QString& text);

    QPointer<TerminalSession> m_session;
    bool m_visible = false;
    bool m_focused = false;
    QPointer<ThemePalette> m_theme;
    double m_fontSize = 13;
    double m_contentZoom = 1;

    TerminalDropHostView* m_container;
    bool m_complete = false;
    bool m_made = false;
    bool m_wasFocused = false;
    int m_focusRequests = 0;
    QString m_dropNotice;
    QTimer m_noticeTimer;
};

} // namespace qv

#pragma once

#include "ScreenAnchor.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A header button that opens a context menu under itself: it owns the button's anchor for
// its lifetime and is `open` from the moment its menu is presented until the presenter
// reports the menu gone. A click while the button is in no window does nothing.
class AnchoredMenuButton : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qv::ScreenAnchor* anchor READ anchor CONSTANT)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    ScreenAnchor* anchor() const { return m_anchor; }
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    bool isOpen() const { return m_open; }

    // The application's presenter unless a test hands in its own.
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }

    // With the application's last left-button release.
    Q_INVOKABLE void openMenu();
    void openMenu(const std::optional<MouseRelease>& current, double now);

    // The menu as a click would build it now.
    virtual ContextMenuSpec buildSpec() const = 0;

signals:
    void themeChanged();
    void openChanged();

protected:
    explicit AnchoredMenuButton(QObject* parent = nullptr);

private:
    void setOpen(bool open);

    ScreenAnchor* m_anchor;
    QPointer<ThemePalette> m_theme;
    QPointer<ContextMenuPresenter> m_presenter;
    bool m_open = false;
};

} // namespace qv

#include "AnchoredMenuButton.h"

#include "ui/kit/ContextMenuPresenter.h"

namespace qv {

AnchoredMenuButton::AnchoredMenuButton(QObject* parent)
    : QObject(parent)
    , m_anchor(new ScreenAnchor(this))
{
}

void AnchoredMenuButton::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void AnchoredMenuButton::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void AnchoredMenuButton::openMenu()
{
    const LastMouseRelease& recorder = LastMouseRelease::shared();
    openMenu(recorder.last(), recorder.now());
}

void AnchoredMenuButton::openMenu(const std::optional<MouseRelease>& current, double now)
{
    const auto origin = m_anchor->menuOrigin(current, now);
    if (!origin)
        return;
    setOpen(true);
    ContextMenuPresenter& presenter = m_presenter ? *m_presenter : ContextMenuPresenter::shared();
    QPointer<AnchoredMenuButton> self(this);
    presenter.present(
        buildSpec(), origin->window, m_theme.data(),
        [self] {
            if (self)
                self->setOpen(false);
        },
        // Right-aligned with the button however wide the rows make the menu.
        origin->point + QPointF(ScreenAnchor::menuWidth, 0), m_anchor->sourceView(),
        ContextMenuPlacement::Corner::topRight);
}

} // namespace qv

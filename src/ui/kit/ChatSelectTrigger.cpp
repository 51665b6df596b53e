#include "ui/kit/ChatSelectTrigger.h"

#include "ui/kit/ChatSelectOption.h"
#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/ThemePalette.h"

namespace qv {

ChatSelectTrigger::ChatSelectTrigger(QQuickItem* parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::enabledChanged, this, &ChatSelectTrigger::lookChanged);
}

ChatSelectTrigger::~ChatSelectTrigger()
{
    leaveScreen();
}

namespace {
template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void ChatSelectTrigger::setTitle(const QString& v) { if (assign(m_title, v)) emit specChanged(); }
void ChatSelectTrigger::setHelp(const QString& v) { if (assign(m_help, v)) { emit specChanged(); emit lookChanged(); } }
void ChatSelectTrigger::setIcon(const QString& v) { if (assign(m_icon, v)) { emit specChanged(); emit lookChanged(); } }
void ChatSelectTrigger::setPanelTitle(const QString& v) { if (assign(m_panelTitle, v)) emit specChanged(); }
void ChatSelectTrigger::setPanelDetail(const QString& v) { if (assign(m_panelDetail, v)) emit specChanged(); }
void ChatSelectTrigger::setPanelIcon(const QString& v) { if (assign(m_panelIcon, v)) emit specChanged(); }
void ChatSelectTrigger::setAccessibilityName(const QString& v) { if (assign(m_accessibilityName, v)) emit specChanged(); }

QString ChatSelectTrigger::agent() const
{
    return m_agent ? m_agent->rawValue() : QString();
}

void ChatSelectTrigger::setAgent(const QString& raw)
{
    if (assign(m_agent, CodingAgent::fromRawValue(raw))) {
        emit specChanged();
        emit lookChanged();
    }
}

void ChatSelectTrigger::setTriggerStyle(Style style)
{
    if (assign(m_style, style))
        emit lookChanged();
}

void ChatSelectTrigger::setPanelBoundary(QQuickItem* item)
{
    if (m_panelBoundary == item)
        return;
    m_panelBoundary = item;
    emit panelBoundaryChanged();
}

void ChatSelectTrigger::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
    emit lookChanged();
}

QQmlListProperty<ChatSelectOption> ChatSelectTrigger::options()
{
    return QQmlListProperty<ChatSelectOption>(this, &m_options);
}

QVariant ChatSelectTrigger::menu() const
{
    ChatSelectMenuSpec spec{m_title, m_help, m_agent, m_icon, isEnabled(),
                            m_style == Style::Field ? ChatSelectTriggerStyle::field : ChatSelectTriggerStyle::toolbar,
                            m_panelTitle, m_panelDetail, m_panelIcon, m_accessibilityName, m_rows};
    return QVariant::fromValue(spec);
}

void ChatSelectTrigger::setMenu(const QVariant& menu)
{
    if (menu.canConvert<ChatSelectMenuSpec>())
        apply(menu.value<ChatSelectMenuSpec>());
}

void ChatSelectTrigger::apply(const ChatSelectMenuSpec& spec)
{
    setTitle(spec.title);
    setHelp(spec.help);
    if (assign(m_agent, spec.agent)) {
        emit specChanged();
        emit lookChanged();
    }
    setIcon(spec.icon);
    setTriggerStyle(spec.triggerStyle == ChatSelectTriggerStyle::field ? Style::Field : Style::Toolbar);
    setPanelTitle(spec.panelTitle);
    setPanelDetail(spec.panelDetail);
    setPanelIcon(spec.panelIcon);
    setAccessibilityName(spec.accessibilityName);
    setEnabled(spec.enabled);
    setRows(spec.rows);
}

void ChatSelectTrigger::setRows(QList<ChatSelectRow> rows)
{
    m_rows = std::move(rows);
    emit specChanged();
}

QList<ChatSelectRow> ChatSelectTrigger::rows() const
{
    if (m_options.isEmpty())
        return m_rows;
    QList<ChatSelectRow> rows;
    rows.reserve(m_options.size());
    for (ChatSelectOption* option : m_options) {
        if (option)
            rows.append(option->row());
    }
    return rows;
}

ChatSelectPanelSpec ChatSelectTrigger::panelSpec() const
{
    return {m_panelTitle, m_panelDetail, m_agent, m_panelIcon.isEmpty() ? m_icon : m_panelIcon, rows()};
}

void ChatSelectTrigger::setOpen(bool open)
{
    if (assign(m_open, open)) {
        emit openChanged();
        emit lookChanged();
    }
}

void ChatSelectTrigger::setHovering(bool hovering)
{
    if (assign(m_hovering, hovering)) {
        emit hoveringChanged();
        emit lookChanged();
    }
}

QColor ChatSelectTrigger::fillFor(const ThemePalette* theme, Style style, bool open, bool hovering)
{
    if (!theme)
        return Qt::transparent;
    if (open)
        return theme->selectedFill();
    if (hovering)
        return theme->hoverFill();
    if (style == Style::Field)
        return theme->chipFill();
    return Qt::transparent;
}

QColor ChatSelectTrigger::fillColor() const
{
    return fillFor(m_theme, m_style, m_open, m_hovering && isEnabled());
}

double ChatSelectTrigger::spacing() const
{
    return m_style == Style::Toolbar ? 6 : 7;
}

double ChatSelectTrigger::leadingPadding() const
{
    const bool leadingVisual = m_agent.has_value() || !m_icon.isEmpty();
    if (m_style == Style::Toolbar)
        return leadingVisual ? 7 : 8;
    return leadingVisual ? 8 : 10;
}

double ChatSelectTrigger::trailingPadding() const
{
    return m_style == Style::Toolbar ? 8 : 9;
}

QString ChatSelectTrigger::accessibleName() const
{
    return m_accessibilityName.isEmpty() ? m_help : m_accessibilityName;
}

QString ChatSelectTrigger::accessibleHint() const
{
    return m_open ? QStringLiteral("Expanded. Press Escape to close.") : m_help;
}

ChatSelectPresenter* ChatSelectTrigger::presenter() const
{
    return m_presenter ? m_presenter.data() : &ChatSelectPresenter::shared();
}

void ChatSelectTrigger::setPresenter(ChatSelectPresenter* presenter)
{
    m_presenter = presenter;
}

void ChatSelectTrigger::toggle()
{
    if (!isEnabled())
        return;
    ChatSelectPresenter* p = presenter();
    if (p->isShowing(m_menuID)) {
        p->dismiss();
        setOpen(false);
    } else {
        p->present(this);
    }
}

void ChatSelectTrigger::itemChange(ItemChange change, const ItemChangeData& value)
{
    if ((change == ItemVisibleHasChanged && !value.boolValue) || (change == ItemSceneChange && !value.window))
        leaveScreen();
    QQuickItem::itemChange(change, value);
}

void ChatSelectTrigger::leaveScreen()
{
    if (!m_open)
        return;
    if (ChatSelectPresenter* p = presenter(); p->isShowing(m_menuID))
        p->dismiss();
    m_open = false;
}

} // namespace qv

/*
 * Keeps the trigger's look and option, and opens or closes one floating panel for it. setPresented
 * is the switch that toggle, the presenter's close callback and itemChange go through; the
 * destructor alone clears the flag by itself. A choice from the panel or from an accessibility
 * step leaves through select to the option's onSelect and changes nothing here, so the label moves
 * only when the owner calls setOption again. The theme, boundary and panel component are read when
 * a panel opens, so a change to them reaches the panel at the next opening.
 */
#include "chat/ChatEffortPicker.h"

#include "chat/ChatEffortPanel.h"
#include "chat/ChatFloatingPanelPresenter.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace qv {

ChatEffortPicker::ChatEffortPicker(QQuickItem* parent)
    : QQuickItem(parent)
{
}

ChatEffortPicker::~ChatEffortPicker()
{
    // Closed quietly: the presenter's close callback finds the picker already closed.
    if (std::exchange(m_presented, false))
        presenter().dismiss(m_panelID);
}

void ChatEffortPicker::setOption(const QVariant& option)
{
    // A variant of another type, an invalid one included, is ignored: the held option stays and no
    // signal goes out.
    if (option.canConvert<ChatEffortOption>())
        setOption(option.value<ChatEffortOption>());
}

void ChatEffortPicker::setOption(ChatEffortOption option)
{
    m_option = std::move(option);
    // Emitted on every assignment, with no test for equality, so label and help are read again
    // each time.
    emit optionChanged();
}

void ChatEffortPicker::setTriggerStyle(ChatSelectTrigger::Style style)
{
    if (style == m_style)
        return;
    m_style = style;
    emit lookChanged();
}

void ChatEffortPicker::setIconOnly(bool iconOnly)
{
    if (iconOnly == m_iconOnly)
        return;
    m_iconOnly = iconOnly;
    emit lookChanged();
}

void ChatEffortPicker::setAccessibilityName(const QString& name)
{
    if (name == m_accessibilityName)
        return;
    m_accessibilityName = name;
    // The name shares optionChanged with label and help, as its property declares.
    emit optionChanged();
}

void ChatEffortPicker::setPanelBoundary(QQuickItem* item)
{
    if (item == m_panelBoundary)
        return;
    m_panelBoundary = item;
    emit panelBoundaryChanged();
}

void ChatEffortPicker::setTheme(ThemePalette* theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    emit lookChanged();
}

void ChatEffortPicker::setPanel(QQmlComponent* panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    emit panelChanged();
}

void ChatEffortPicker::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit lookChanged();
}

void ChatEffortPicker::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    // The flag changes before the presenter is called, so a close callback run from dismiss finds
    // it already false and returns at the test above.
    m_presented = presented;
    emit presentedChanged();
    emit lookChanged();
    if (presented)
        presentPanel();
    else
        presenter().dismiss(m_panelID);
}

QString ChatEffortPicker::label() const
{
    const auto choice = ChatEffortChoice::selected(m_option.descriptor, m_option.selections);
    return choice ? choice->label : QStringLiteral("Automatic");
}

QString ChatEffortPicker::help() const
{
    return QStringLiteral("Adjust ") + m_option.descriptor.label.toLower();
}

QColor ChatEffortPicker::fillColor() const
{
    return ChatSelectTrigger::fillFor(m_theme, m_style, m_presented, m_hovering);
}

QColor ChatEffortPicker::closedFillColor() const
{
    // Passes false for the open state whatever m_presented says, while hovering still counts; with
    // the panel closed this equals fillColor.
    return ChatSelectTrigger::fillFor(m_theme, m_style, false, m_hovering);
}

double ChatEffortPicker::spacing() const
{
    return m_style == ChatSelectTrigger::Style::Toolbar ? 6 : 7;
}

double ChatEffortPicker::leadingPadding() const
{
    return m_style == ChatSelectTrigger::Style::Toolbar ? 7 : 8;
}

double ChatEffortPicker::trailingPadding() const
{
    // Icon only wins over the style. A labelled toolbar trigger has 7 + 8 = 15 of padding in all,
    // an icon-only one 7 + 7 = 14.
    if (m_iconOnly)
        return 7;
    return m_style == ChatSelectTrigger::Style::Toolbar ? 8 : 9;
}

void ChatEffortPicker::toggle()
{
    setPresented(!m_presented);
}

void ChatEffortPicker::increment()
{
    step(+1);
}

void ChatEffortPicker::decrement()
{
    step(-1);
}

void ChatEffortPicker::step(int direction) const
{
    if (const auto id = ChatEffortChoice::stepped(m_option.descriptor, m_option.selections, direction))
        select(*id);
}

void ChatEffortPicker::select(const QString& choiceID) const
{
    // Without a handler the choice is dropped.
    if (m_option.onSelect)
        m_option.onSelect(ChatProviderOptionValue::string(choiceID));
}

ChatFloatingPanelPresenter& ChatEffortPicker::presenter() const
{
    // The shared presenter also takes over once the one that was set has been destroyed, since the
    // QPointer then reads null.
    return m_presenter ? *m_presenter : ChatFloatingPanelPresenter::shared();
}

void ChatEffortPicker::setPresenter(ChatFloatingPanelPresenter* presenter)
{
    // Change it only while the panel is closed: dismiss goes to the presenter held at that moment,
    // not to the one that showed the panel.
    m_presenter = presenter;
}

void ChatEffortPicker::presentPanel()
{
    if (!window()) {
        // This runs inside setPresented(true), after its signals, so listeners see the picker open
        // and then close again. The other failures below end the same way.
        setPresented(false);
        return;
    }
    ChatEffortPanel* content = nullptr;
    if (m_panel) {
        QQmlContext* context = qmlContext(this) ? qmlContext(this) : m_panel->creationContext();
        // beginCreate stops before the bindings are first evaluated. The theme and the option are
        // therefore in place when completeCreate runs them, further down.
        QObject* made = m_panel->beginCreate(context);
        content = qobject_cast<ChatEffortPanel*>(made);
        // The panel draws in the picker's palette, which may not be the application's.
        if (content && m_theme)
            m_panel->setInitialProperties(content, {{QStringLiteral("theme"), QVariant::fromValue(m_theme.data())}});
        if (!content) {
            qWarning("The effort picker's panel component does not make a ChatEffortPanel");
            // Ends the creation that beginCreate started before the object goes. The object may be
            // null here, which delete accepts.
            m_panel->completeCreate();
            delete made;
            setPresented(false);
            return;
        }
    } else {
        content = new ChatEffortPanel;
    }
    // Keeps the JavaScript garbage collector from ever deleting the panel, even if a script gets
    // hold of it.
    QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
    // The panel reports to whatever option the picker holds when the step commits: the owner
    // may have rebuilt it since the panel opened.
    QPointer<ChatEffortPicker> self(this);
    content->open(m_option.descriptor, ChatEffortChoice::selectedID(m_option.descriptor, m_option.selections),
                  [self](const QString& id) {
        if (self)
            self->select(id);
    });
    if (m_panel)
        m_panel->completeCreate();

    const bool shown = presenter().present(m_panelID, this, m_panelBoundary, content, [self] {
        if (self)
            self->setPresented(false);
    });
    if (!shown)
        setPresented(false);
}

void ChatEffortPicker::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Hiding a parent counts as well, since the change reports effective visibility. A move
    // straight to another window has a non-null window and does not close the panel here.
    if (m_presented && ((change == ItemVisibleHasChanged && !value.boolValue) || (change == ItemSceneChange && !value.window)))
        setPresented(false);
    QQuickItem::itemChange(change, value);
}

} // namespace qv

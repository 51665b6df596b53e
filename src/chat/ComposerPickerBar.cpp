/*
 * Caches the set of pickers a composer builds for the current style and offers it to QML as flags
 * and menus. A composer's pickersChanged and a new style both lead to rebuild(), which replaces
 * the whole set and then emits changed(), so the menu getters read one snapshot. planOn and
 * togglePlan ask the composer directly instead.
 */
#include "chat/ComposerPickerBar.h"

#include "chat/ChatEffort.h"
#include "chat/ComposerViewModel.h"

namespace qv {

ComposerPickerBar::ComposerPickerBar(QObject* parent)
    : QObject(parent)
{
}

void ComposerPickerBar::setComposer(ComposerViewModel* composer)
{
    if (composer == m_composer)
        return;
    // The old connection goes first and leaves m_watch empty when the new composer is null;
    // otherwise a replaced composer would still trigger rebuilds.
    disconnect(std::exchange(m_watch, {}));
    m_composer = composer;
    if (composer)
        m_watch = connect(composer, &ComposerViewModel::pickersChanged, this, &ComposerPickerBar::rebuild);
    emit composerChanged();
    rebuild();
}

QString ComposerPickerBar::style() const
{
    switch (m_style) {
    case PickerStyle::compact: return QStringLiteral("compact");
    case PickerStyle::icons: return QStringLiteral("icons");
    case PickerStyle::full: break;
    }
    return QStringLiteral("full");
}

void ComposerPickerBar::setStyle(const QString& style)
{
    // An unrecognised string falls back to full, so setting "wide" while already full changes
    // nothing.
    const PickerStyle next = style == QLatin1String("icons")     ? PickerStyle::icons
                             : style == QLatin1String("compact") ? PickerStyle::compact
                                                                 : PickerStyle::full;
    if (next == m_style)
        return;
    m_style = next;
    rebuild();
}

void ComposerPickerBar::rebuild()
{
    // A null composer gives an empty set, which turns every shows flag false.
    m_set = m_composer ? m_composer->pickers(m_style) : ComposerPickerSet{};
    emit changed();
}

bool ComposerPickerBar::planOn() const
{
    return m_composer && m_composer->threadSettings().plan;
}

void ComposerPickerBar::togglePlan() const
{
    if (m_composer && m_composer->callbacks().onSetPlan)
        m_composer->callbacks().onSetPlan(!planOn());
}

namespace {
template <typename Picker>
QVariant menuOf(const std::optional<Picker>& picker)
{
    return picker ? QVariant::fromValue(picker->menu()) : QVariant();
}
} // namespace

QVariant ComposerPickerBar::providerMenu() const { return menuOf(m_set.provider); }
QVariant ComposerPickerBar::modelMenu() const { return menuOf(m_set.model); }
QVariant ComposerPickerBar::traitsMenu() const { return menuOf(m_set.traits); }
QVariant ComposerPickerBar::modeMenu() const { return menuOf(m_set.mode); }

QVariant ComposerPickerBar::effortOption() const
{
    if (!m_set.traits)
        return {};
    const std::optional<ChatProviderOptionDescriptor> option = m_set.traits->effortOption();
    if (!option)
        return {};
    ChatEffortOption effort{*option, m_set.traits->selections, {}};
    // The option's id is bound here, so the effort control passes just a value; without a handler
    // onSelect stays empty.
    if (auto onSelect = m_set.traits->onSelect)
        effort.onSelect = [onSelect, id = option->id](const ChatProviderOptionValue& value) { onSelect(id, value); };
    return QVariant::fromValue(effort);
}

} // namespace qv

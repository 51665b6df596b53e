#pragma once

#include "chat/ChatEffort.h"
#include "ui/kit/ChatSelectTrigger.h"
#include "ui/kit/ThemePalette.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ChatFloatingPanelPresenter;

// The small trigger that sets a model's reasoning effort (ChatEffortPickerView.qml draws it).
// It shows the level the owner's selections hold and, on a click, opens the effort panel in
// the floating panel presenter under an id of its own. It keeps no copy of the choice: every
// committed step goes to the option's `onSelect`, and the owner's new selections come back
// through `option`. The item is its own anchor.
class ChatEffortPicker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A ChatEffortOption.
    Q_PROPERTY(QVariant option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(qv::ChatSelectTrigger::Style triggerStyle READ triggerStyle WRITE setTriggerStyle NOTIFY lookChanged)
    Q_PROPERTY(bool iconOnly READ iconOnly WRITE setIconOnly NOTIFY lookChanged)
    Q_PROPERTY(QString accessibilityName READ accessibilityName WRITE setAccessibilityName NOTIFY optionChanged)
    Q_PROPERTY(QQuickItem* panelBoundary READ panelBoundary WRITE setPanelBoundary NOTIFY panelBoundaryChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY lookChanged)
    // Makes the panel's view; it gets a ChatEffortPanel root.
    Q_PROPERTY(QQmlComponent* panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(bool presented READ isPresented NOTIFY presentedChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY lookChanged)
    Q_PROPERTY(QString label READ label NOTIFY optionChanged)
    Q_PROPERTY(QString help READ help NOTIFY optionChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY lookChanged)
    // The fill without the open state, under the open fill that eases in and out over it.
    Q_PROPERTY(QColor closedFillColor READ closedFillColor NOTIFY lookChanged)
    Q_PROPERTY(double spacing READ spacing NOTIFY lookChanged)
    Q_PROPERTY(double leadingPadding READ leadingPadding NOTIFY lookChanged)
    Q_PROPERTY(double trailingPadding READ trailingPadding NOTIFY lookChanged)
public:
    static constexpr double kHeight = 28;
    static inline const QString kHint = QStringLiteral("Press to adjust reasoning effort");

    explicit ChatEffortPicker(QQuickItem* parent = nullptr);
    ~ChatEffortPicker() override;

    QVariant option() const { return QVariant::fromValue(m_option); }
    void setOption(const QVariant& option);
    void setOption(ChatEffortOption option);
    const ChatEffortOption& effortOption() const { return m_option; }
    ChatSelectTrigger::Style triggerStyle() const { return m_style; }
    void setTriggerStyle(ChatSelectTrigger::Style style);
    bool iconOnly() const { return m_iconOnly; }
    void setIconOnly(bool iconOnly);
    QString accessibilityName() const { return m_accessibilityName; }
    void setAccessibilityName(const QString& name);
    QQuickItem* panelBoundary() const { return m_panelBoundary; }
    void setPanelBoundary(QQuickItem* item);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    QQmlComponent* panel() const { return m_panel; }
    void setPanel(QQmlComponent* panel);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    bool isPresented() const { return m_presented; }
    // Opens the panel when set, asks the presenter to close this picker's panel when cleared.
    void setPresented(bool presented);
    QUuid panelID() const { return m_panelID; }

    // The selected choice's label, or "Automatic" without choices.
    QString label() const;
    // "Adjust " and the option's label in lower case.
    QString help() const;
    QColor fillColor() const;
    QColor closedFillColor() const;
    double spacing() const;
    double leadingPadding() const;
    double trailingPadding() const;

    Q_INVOKABLE void toggle();
    // The accessibility steps: the next or previous choice to onSelect; nothing at the ends
    // or when the current value names no choice.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

    ChatFloatingPanelPresenter& presenter() const;
    void setPresenter(ChatFloatingPanelPresenter* presenter);

signals:
    void optionChanged();
    void lookChanged();
    void panelBoundaryChanged();
    void panelChanged();
    void presentedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void presentPanel();
    void select(const QString& choiceID) const;
    void step(int direction) const;

    ChatEffortOption m_option;
    ChatSelectTrigger::Style m_style = ChatSelectTrigger::Style::Toolbar;
    bool m_iconOnly = false;
    QString m_accessibilityName = QStringLiteral("Reasoning effort");
    QPointer<QQuickItem> m_panelBoundary;
    QPointer<ThemePalette> m_theme;
    QPointer<QQmlComponent> m_panel;
    QPointer<ChatFloatingPanelPresenter> m_presenter;
    bool m_presented = false;
    bool m_hovering = false;
    const QUuid m_panelID = QUuid::createUuid();
};

} // namespace qv

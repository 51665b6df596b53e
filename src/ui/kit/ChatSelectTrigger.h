#pragma once

#include "ui/kit/ChatSelectPanelSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ChatSelectOption;
class ChatSelectPresenter;

// The trigger of a select menu (ChatSelectMenu.qml draws it): the current choice on a
// compact button that opens the rows in a panel next to it. The item is its own anchor:
// the panel is placed from its rectangle and is as wide as it, but at least 304 points.
//
// Rows come from `options` (declared in QML) or, when there are none, from setRows (C++
// callers). `open` is set while this trigger's panel shows; the presenter clears it when
// the panel closes for any reason.
class ChatSelectTrigger : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY specChanged)
    Q_PROPERTY(QString help READ help WRITE setHelp NOTIFY specChanged)
    // Raw value of a CodingAgent whose logo leads; "" for none.
    Q_PROPERTY(QString agent READ agent WRITE setAgent NOTIFY specChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY specChanged)
    Q_PROPERTY(Style triggerStyle READ triggerStyle WRITE setTriggerStyle NOTIFY lookChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle WRITE setPanelTitle NOTIFY specChanged)
    Q_PROPERTY(QString panelDetail READ panelDetail WRITE setPanelDetail NOTIFY specChanged)
    Q_PROPERTY(QString panelIcon READ panelIcon WRITE setPanelIcon NOTIFY specChanged)
    Q_PROPERTY(QString accessibilityName READ accessibilityName WRITE setAccessibilityName NOTIFY specChanged)
    Q_PROPERTY(QQmlListProperty<qv::ChatSelectOption> options READ options NOTIFY specChanged)
    // A whole menu built in C++ (a ChatSelectMenuSpec): sets every field above, the enabled
    // state and the rows at once.
    Q_PROPERTY(QVariant menu READ menu WRITE setMenu NOTIFY specChanged)
    // The composer's card: panels open beside it instead of over it. Ignored when gone or
    // in another window.
    Q_PROPERTY(QQuickItem* panelBoundary READ panelBoundary WRITE setPanelBoundary NOTIFY panelBoundaryChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
    Q_PROPERTY(QString menuID READ menuIDText CONSTANT)
    // The look of the current state, for the view.
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY lookChanged)
    Q_PROPERTY(double spacing READ spacing NOTIFY lookChanged)
    Q_PROPERTY(double leadingPadding READ leadingPadding NOTIFY lookChanged)
    Q_PROPERTY(double trailingPadding READ trailingPadding NOTIFY lookChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY specChanged)
    Q_PROPERTY(QString accessibleHint READ accessibleHint NOTIFY lookChanged)
public:
    enum class Style { Toolbar, Field };
    Q_ENUM(Style)

    static constexpr double kHeight = 28;
    static constexpr double kMinimumPanelWidth = 304;

    explicit ChatSelectTrigger(QQuickItem* parent = nullptr);
    ~ChatSelectTrigger() override;

    QString title() const { return m_title; }
    void setTitle(const QString& v);
    QString help() const { return m_help; }
    void setHelp(const QString& v);
    QString agent() const;
    void setAgent(const QString& raw);
    QString icon() const { return m_icon; }
    void setIcon(const QString& v);
    Style triggerStyle() const { return m_style; }
    void setTriggerStyle(Style style);
    QString panelTitle() const { return m_panelTitle; }
    void setPanelTitle(const QString& v);
    QString panelDetail() const { return m_panelDetail; }
    void setPanelDetail(const QString& v);
    QString panelIcon() const { return m_panelIcon; }
    void setPanelIcon(const QString& v);
    QString accessibilityName() const { return m_accessibilityName; }
    void setAccessibilityName(const QString& v);
    QQmlListProperty<ChatSelectOption> options();
    QQuickItem* panelBoundary() const { return m_panelBoundary; }
    void setPanelBoundary(QQuickItem* item);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);

    QVariant menu() const;
    void setMenu(const QVariant& menu);
    void apply(const ChatSelectMenuSpec& spec);

    // The fill of a select trigger (and of the pickers drawn like one): selected while open,
    // hovered, the chip fill of the field style, else none.
    static QColor fillFor(const ThemePalette* theme, Style style, bool open, bool hovering);

    // Rows for callers in C++; QML options, when there are any, take precedence.
    void setRows(QList<ChatSelectRow> rows);
    QList<ChatSelectRow> rows() const;
    // What the panel shows: the header from panelTitle, panelDetail, the agent and
    // panelIcon (else icon), and the rows.
    ChatSelectPanelSpec panelSpec() const;

    bool isOpen() const { return m_open; }
    // The presenter's: set when it opens this trigger's panel, cleared when it closes.
    void setOpen(bool open);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QUuid menuID() const { return m_menuID; }
    QString menuIDText() const { return m_menuID.toString(QUuid::WithoutBraces); }

    QColor fillColor() const;
    double spacing() const;
    double leadingPadding() const;
    double trailingPadding() const;
    QString accessibleName() const;
    QString accessibleHint() const;

    // The presenter this trigger opens through; the application's shared one by default.
    ChatSelectPresenter* presenter() const;
    void setPresenter(ChatSelectPresenter* presenter);

    // The button's action: closes this trigger's panel when it shows, else opens it.
    // A disabled trigger does nothing.
    Q_INVOKABLE void toggle();

signals:
    void specChanged();
    // Each input of the look has a signal of its own, and the look one besides: a binding
    // that reads both an input and the look is not woken by its own evaluation.
    void lookChanged();
    void themeChanged();
    void openChanged();
    void hoveringChanged();
    void panelBoundaryChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void leaveScreen();

    QString m_title, m_help, m_icon, m_panelTitle, m_panelDetail, m_panelIcon, m_accessibilityName;
    std::optional<CodingAgent> m_agent;
    Style m_style = Style::Toolbar;
    QList<ChatSelectOption*> m_options;
    QList<ChatSelectRow> m_rows;
    QPointer<QQuickItem> m_panelBoundary;
    QPointer<ThemePalette> m_theme;
    QPointer<ChatSelectPresenter> m_presenter;
    bool m_open = false;
    bool m_hovering = false;
    const QUuid m_menuID = QUuid::createUuid();
};

} // namespace qv

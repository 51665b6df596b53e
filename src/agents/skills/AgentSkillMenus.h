/*
 * Lets QML set a pane and a theme and open a skill row's context menu, which rowMenu builds and
 * openRowMenu passes on to be presented.
 */
#pragma once

#include "agents/skills/AgentSkillsModel.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace qv {


// A skill row's menu ("Open", "Show in Files"), presented through the application's
// presenter; the file manager shows the skill's SKILL.md selected, not its folder.
class AgentSkillMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* pane READ paneObject WRITE setPaneObject NOTIFY paneChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
public:
    using QObject::QObject;

    QObject* paneObject() const { return m_pane.data(); }
    void setPaneObject(QObject* pane);
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    // With null, the shared presenter is used when a menu opens.
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }

    ContextMenuSpec rowMenu(const QString& skillID) const;
    // Does nothing without a window or a pane.
    Q_INVOKABLE void openRowMenu(const QString& skillID, QPointF point, QQuickWindow* window,
                                 QQuickItem* source = nullptr);

signals:
    void paneChanged();
    void themeChanged();

private:
    // These three own nothing: each reads null once its object is destroyed, and paneChanged and
    // themeChanged are not emitted when that happens.
    QPointer<AgentSkillsModel> m_pane;
    QPointer<ThemePalette> m_theme;
    QPointer<ContextMenuPresenter> m_presenter;
};

} // namespace qv

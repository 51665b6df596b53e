#pragma once

#include "automation/page/RoutinesPageModel.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ThemePalette.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Shows a routine row's menu (a secondary click) through the application's menu presenter.
class RoutineRowMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::RoutinesPageModel* page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
public:
    explicit RoutineRowMenu(QObject* parent = nullptr) : QObject(parent) {}

    RoutinesPageModel* page() const { return m_page.data(); }
    void setPage(RoutinesPageModel* page);
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    // The shared presenter unless a test hands in its own.
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }

    // Nothing without a window or for a routine that is gone.
    Q_INVOKABLE void open(const QString& key, QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);

signals:
    void pageChanged();
    void themeChanged();

private:
    QPointer<RoutinesPageModel> m_page;
    QPointer<ThemePalette> m_theme;
    QPointer<ContextMenuPresenter> m_presenter;
};

} // namespace qv

#pragma once

#include "agents/memory/MemoryPaneModel.h"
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



// The memory pane's two menus: the pane's own ("Edit as text", "Show in Files", "Re-read")
// and an entry's ("Edit", "Copy", "Delete"), presented through the application's presenter.
class MemoryPaneMenus : public QObject {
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
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }

    ContextMenuSpec paneMenu() const;
    ContextMenuSpec rowMenu(int index) const;

    Q_INVOKABLE void openPaneMenu(QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);
    Q_INVOKABLE void openRowMenu(int index, QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);
    // The entry's whole text, heading prefix included, on the clipboard.
    Q_INVOKABLE void copyEntry(int index) const;

signals:
    void paneChanged();
    void themeChanged();

private:
    void present(ContextMenuSpec spec, QPointF point, QQuickWindow* window, QQuickItem* source);

    QPointer<MemoryPaneModel> m_pane;
    QPointer<ThemePalette> m_theme;
    QPointer<ContextMenuPresenter> m_presenter;
};

} // namespace qv

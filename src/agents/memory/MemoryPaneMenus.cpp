/*
 * Builds the memory pane's context menus as specs whose items carry closures, then hands them to a
 * presenter. paneMenu() and rowMenu() only describe a menu; the two open functions pass that
 * description to present(). With no pane set the spec is empty, and present() drops it.
 */
#include "agents/memory/MemoryPaneMenus.h"

#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/FileReveal.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

// Anything that is not a MemoryPaneModel casts to null and so clears the pane. The signal is sent
// only when the resulting pointer differs.
void MemoryPaneMenus::setPaneObject(QObject* pane)
{
    auto* model = qobject_cast<MemoryPaneModel*>(pane);
    if (m_pane == model)
        return;
    m_pane = model;
    emit paneChanged();
}

void MemoryPaneMenus::setTheme(ThemePalette* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

ContextMenuSpec MemoryPaneMenus::paneMenu() const
{
    if (!m_pane)
        return {};
    // The closures may run after the pane is gone, so they hold a guarded pointer and do nothing
    // once it is null.
    QPointer<MemoryPaneModel> pane(m_pane);
    // The path is fixed when the menu is built, so "Show in Files" reveals the file shown at that
    // moment, while the other two items act on the pane as it is when chosen.
    const QString file = m_pane->shownFilePath();
    ContextMenuSpec spec;
    spec.sections = {{
        ContextMenuItem::make("Edit as text", "pencil", std::nullopt, [pane] { if (pane) pane->beginRaw(); }),
        ContextMenuItem::make("Show in Files", "folder", std::nullopt, [file] { FileReveal::showInFiles(file); }),
        ContextMenuItem::make("Re-read", "arrow.clockwise", std::nullopt, [pane] { if (pane) pane->reread(); }),
    }};
    return spec;
}

// The index counts entries, not rows of MemoryRowsModel, where headings take rows too: below one
// heading, the second entry is row 2 but index 1.
ContextMenuSpec MemoryPaneMenus::rowMenu(int index) const
{
    if (!m_pane)
        return {};
    QPointer<MemoryPaneModel> pane(m_pane);
    QPointer<const MemoryPaneMenus> self(this);
    ContextMenuItem remove = ContextMenuItem::make("Delete", "trash", std::nullopt, [pane, index] {
        if (pane)
            pane->deleteEntry(index);
    });
    remove.role = ContextMenuItem::Role::destructive;
    ContextMenuSpec spec;
    spec.sections = {
        {ContextMenuItem::make("Edit", "pencil", std::nullopt, [pane, index] { if (pane) pane->beginEditing(index); }),
         ContextMenuItem::make("Copy", "doc.on.doc", std::nullopt, [self, index] { if (self) self->copyEntry(index); })},
        {remove},
    };
    return spec;
}

void MemoryPaneMenus::copyEntry(int index) const
{
    if (!m_pane)
        return;
    QGuiApplication::clipboard()->setText(m_pane->entryText(index));
}

void MemoryPaneMenus::present(ContextMenuSpec spec, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    if (!window || spec.sections.isEmpty())
        return;
    // A presenter given through setPresenter() wins; when none was set, or it has been destroyed,
    // the shared one is used.
    ContextMenuPresenter& presenter = m_presenter ? *m_presenter : ContextMenuPresenter::shared();
    presenter.present(std::move(spec), window, m_theme.data(), [] {}, point, source);
}

void MemoryPaneMenus::openPaneMenu(QPointF point, QQuickWindow* window, QQuickItem* source)
{
    present(paneMenu(), point, window, source);
}

void MemoryPaneMenus::openRowMenu(int index, QPointF point, QQuickWindow* window, QQuickItem* source)
{
    present(rowMenu(index), point, window, source);
}

} // namespace qv

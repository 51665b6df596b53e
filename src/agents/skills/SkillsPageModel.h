#pragma once

#include "agents/skills/SkillRowsModel.h"
#include "panes/AnchoredMenuButton.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ContextMenuPresenter;

// The behaviour behind the Skills page: the rows over the application's starter library
// (or one a test hands in), the actions of each row, and the row menu ("Show in Files",
// "Copy Path", "Uninstall") for installed and out-of-date starters. `openRow` names the
// row whose menu is showing, so it keeps its highlight and its ⋯ button.
class SkillsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::SkillRowsModel* rows READ rows NOTIFY libraryChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(int openRow READ openRow NOTIFY openRowChanged)
public:
    explicit SkillsPageModel(QObject* parent = nullptr);
    ~SkillsPageModel() override;

    SkillRowsModel* rows() const { return m_rows; }
    SkillLibrary* library() const { return m_rows->library(); }
    // The shared library unless a test hands in its own.
    void setLibrary(SkillLibrary* library);
    void setPresenter(ContextMenuPresenter* presenter) { m_presenter = presenter; }
    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    int openRow() const { return m_openRow; }

    // Each time the page is shown.
    Q_INVOKABLE void scan();
    Q_INVOKABLE void install(int row);
    Q_INVOKABLE void uninstall(int row);
    // Shows the starter's folder selected in the file manager; nothing without one.
    Q_INVOKABLE void reveal(int row);
    Q_INVOKABLE void copyPath(int row);
    // The row's menu at `point` in `window`'s coordinates (a secondary click); nothing for a
    // row without a menu or without a window.
    Q_INVOKABLE void openMenu(int row, QPointF point, QQuickWindow* window, QQuickItem* source = nullptr);

    // The row's menu; empty for a row without one.
    ContextMenuSpec menuSpec(int row);

signals:
    void libraryChanged();
    void themeChanged();
    void openRowChanged();

private:
    friend class SkillMenuButton;
    void setOpenRow(int row);
    ContextMenuPresenter& presenter() const;

    SkillRowsModel* m_rows;
    QPointer<ThemePalette> m_theme;
    QPointer<ContextMenuPresenter> m_presenter;
    int m_openRow = -1;
};

// A row's ⋯ button: opens the row's menu under itself.
class SkillMenuButton : public AnchoredMenuButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::SkillsPageModel* page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
public:
    explicit SkillMenuButton(QObject* parent = nullptr) : AnchoredMenuButton(parent) {}

    SkillsPageModel* page() const { return m_page.data(); }
    void setPage(SkillsPageModel* page);
    int row() const { return m_row; }
    void setRow(int row);

    ContextMenuSpec buildSpec() const override;

signals:
    void pageChanged();
    void rowChanged();

private:
    QPointer<SkillsPageModel> m_page;
    int m_row = -1;
};

} // namespace qv

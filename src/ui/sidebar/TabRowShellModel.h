#pragma once

#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// What TabRowShell.qml draws beyond its inputs: the pane-count badge and its help, the close
// button's help, the title's colour and the row's context menu ("Rename…", "Move Up" and
// "Move Down" when the row may move that way, then the close item). The counted texts are
// plural forms of the pane count.
class TabRowShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paneCount READ paneCount WRITE setPaneCount NOTIFY changed)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool isDimmed READ isDimmed WRITE setDimmed NOTIFY changed)
    Q_PROPERTY(bool hasMoveUp READ hasMoveUp WRITE setHasMoveUp NOTIFY changed)
    Q_PROPERTY(bool hasMoveDown READ hasMoveDown WRITE setHasMoveDown NOTIFY changed)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)

    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString badgeHelp READ badgeHelp NOTIFY changed)
    Q_PROPERTY(QString closeHelp READ closeHelp NOTIFY changed)
    Q_PROPERTY(QColor titleColor READ titleColor NOTIFY changed)
public:
    struct Actions {
        std::function<void()> rename;
        std::function<void()> moveUp;   // none: no "Move Up"
        std::function<void()> moveDown; // none: no "Move Down"
        std::function<void()> close;
    };

    static QString closeHelpFor(int paneCount);
    static QString badgeHelpFor(int paneCount);
    static QString closeItemTitleFor(int paneCount);
    static ContextMenuSpec menuFor(int paneCount, Actions actions);

    explicit TabRowShellModel(QObject* parent = nullptr);

    int paneCount() const { return m_paneCount; }
    void setPaneCount(int count);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isDimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    bool hasMoveUp() const { return m_moveUp; }
    void setHasMoveUp(bool has);
    bool hasMoveDown() const { return m_moveDown; }
    void setHasMoveDown(bool has);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);

    // The badge stands for a split tab only; the close button takes its place on hover.
    bool showsBadge() const { return m_paneCount >= 2; }
    QString badgeText() const { return QString::number(m_paneCount); }
    QString badgeHelp() const { return badgeHelpFor(m_paneCount); }
    QString closeHelp() const { return closeHelpFor(m_paneCount); }
    // Primary only for the active row while its page is shown.
    QColor titleColor() const;

    // The menu with this row's actions, reported through the signals.
    ContextMenuSpec menu();
    Q_INVOKABLE void showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source = nullptr);

signals:
    void changed();
    void renameChosen();
    void moveUpChosen();
    void moveDownChosen();
    void closeChosen();

private:
    int m_paneCount = 1;
    bool m_active = false;
    bool m_dimmed = false;
    bool m_moveUp = false;
    bool m_moveDown = false;
    QPointer<ThemePalette> m_theme;
};

} // namespace qv

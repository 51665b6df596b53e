#pragma once

#include "NewPaneMenu.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A `NewPaneMenu` as a pane's cell hands it to its header's new-pane button.
class NewPaneMenuHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    const NewPaneMenu& menu() const { return m_menu; }
    void setMenu(NewPaneMenu menu)
    {
        m_menu = std::move(menu);
        emit menuChanged();
    }

signals:
    void menuChanged();

private:
    NewPaneMenu m_menu;
};

} // namespace qv

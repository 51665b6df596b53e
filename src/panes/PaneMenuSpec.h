#pragma once

#include "ui/kit/ContextMenuSpec.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A pane's own menu, as its cell hands it to the header: the overflow button shows only
// while it holds at least one row, and each click presents the menu it holds then.
class PaneMenuSpec : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY specChanged)
public:
    using QObject::QObject;

    const ContextMenuSpec& spec() const { return m_spec; }
    void setSpec(ContextMenuSpec spec)
    {
        m_spec = std::move(spec);
        emit specChanged();
    }
    bool hasItems() const { return !m_spec.flatItems().isEmpty(); }

signals:
    void specChanged();

private:
    ContextMenuSpec m_spec;
};

} // namespace qv

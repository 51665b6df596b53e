#pragma once

#include "ScreenAnchor.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Laid behind a button, filling it: makes the button the source view of its anchor. It
// draws nothing and takes no input.
//
// Hand-over: giving a reader the anchor it already has points the anchor at it again; a
// reader that takes another anchor lets go of the old one only while that one still points
// at it, so when a second reader has taken an anchor, the first letting go later leaves it
// alone. A reader that goes away lets go of its anchor.
class ScreenAnchorReader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ScreenAnchor* anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
public:
    explicit ScreenAnchorReader(QQuickItem* parent = nullptr);
    ~ScreenAnchorReader() override;

    ScreenAnchor* anchor() const { return m_anchor.data(); }
    void setAnchor(ScreenAnchor* anchor);

signals:
    void anchorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The hand-over rules; true when the reader now holds another anchor.
    bool handOver(ScreenAnchor* anchor);

    QPointer<ScreenAnchor> m_anchor;
};

} // namespace qv

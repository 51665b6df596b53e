#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Extra space between the lines of a TextEdit's text (which has no line height of its own):
// every block of its document gets the spacing, and the blocks of each change as it comes.
class TextLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal extra READ extra WRITE setExtra NOTIFY extraChanged)
public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    qreal extra() const { return m_extra; }
    void setExtra(qreal extra);

signals:
    void documentChanged();
    void extraChanged();

private:
    // The blocks from position `from` to `to`; all of them for a negative `to`.
    void apply(int from = 0, int to = -1);

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_contents;
    qreal m_extra = 0;
    bool m_applying = false;
};

} // namespace qv

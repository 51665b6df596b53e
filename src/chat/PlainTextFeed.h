#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Puts a plain text into a TextEdit's document, with extra space between its lines. A text
// that only grew (a code block while an answer streams) is appended, so the document lays
// out only the new lines; any other text replaces the contents.
class PlainTextFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal extra READ extra WRITE setExtra NOTIFY extraChanged)
public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    QString text() const { return m_text; }
    void setText(const QString& text);
    qreal extra() const { return m_extra; }
    void setExtra(qreal extra);

signals:
    void documentChanged();
    void textChanged();
    void extraChanged();

private:
    void replace();

    QPointer<QQuickTextDocument> m_document;
    QString m_text;
    // What the document holds, as written here.
    QString m_shown;
    qreal m_extra = 0;
};

} // namespace qv

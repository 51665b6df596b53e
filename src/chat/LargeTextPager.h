#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A text too long to lay out at once (a pasted log, a whole file), cut into lines of at most
// `columns` characters for a monospaced view that draws only the lines in sight. Its line
// feeds end lines; a longer line continues on the next ones. A text that grows is cut again
// only from its last line.
class LargeTextPager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // The number of drawn lines, and a count that grows whenever any of them changes.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)
    Q_PROPERTY(int revision READ revision NOTIFY linesChanged)
public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString& text);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    int lineCount() const;
    int revision() const { return m_revision; }

    // Drawn lines `first` to `first + count - 1` (all from `first` on for a negative count),
    // joined with line feeds; lines past the end are left out.
    Q_INVOKABLE QString lines(int first, int count) const;

signals:
    void textChanged();
    void columnsChanged();
    void linesChanged();

private:
    // Drawn lines of the text line that starts at `start` and ends before `end`.
    int wrappedCount(qsizetype start, qsizetype end) const;
    void recount(qsizetype fromLine);

    QString m_text;
    int m_columns = 80;
    // Where each text line starts, and how many drawn lines come before it (one more entry
    // than there are lines: the total).
    QList<qsizetype> m_lineStarts;
    QList<int> m_drawnBefore;
    int m_revision = 0;
};

} // namespace qv

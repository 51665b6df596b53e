#pragma once

#include "panes/files/FilesCaret.h"
#include "panes/files/FilesSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What the status strip under a files pane's editor shows: the selected document's path
// (the workspace's name when none is selected) and, only while that document is ready as
// text, the caret, the language and the language's tooltip with indentation, encoding and
// line endings, and a note when the next save rewrites the file's line endings.
class FilesStatusStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::FilesSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int caretLine READ caretLine WRITE setCaretLine NOTIFY caretChanged)
    Q_PROPERTY(int caretColumn READ caretColumn WRITE setCaretColumn NOTIFY caretChanged)
    Q_PROPERTY(int selectionLength READ selectionLength WRITE setSelectionLength NOTIFY caretChanged)
    Q_PROPERTY(QString pathText READ pathText NOTIFY changed)
    Q_PROPERTY(bool showsDocument READ showsDocument NOTIFY changed)
    Q_PROPERTY(QString caretText READ caretText NOTIFY caretChanged)
    Q_PROPERTY(QString languageText READ languageText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
public:
    explicit FilesStatusStripModel(QObject* parent = nullptr);

    FilesSession* session() const { return m_session; }
    void setSession(FilesSession* session);
    int caretLine() const { return m_caret.line; }
    void setCaretLine(int line);
    int caretColumn() const { return m_caret.column; }
    void setCaretColumn(int column);
    int selectionLength() const { return m_caret.selectionLength; }
    void setSelectionLength(int length);

    QString pathText() const { return m_pathText; }
    bool showsDocument() const { return m_showsDocument; }
    QString caretText() const;
    QString languageText() const { return m_languageText; }
    QString summaryText() const { return m_summaryText; }
    // What the next save will change beyond the edits: "Mixed line endings, saving as LF"
    // for a file whose breaks it will make all alike. Empty otherwise.
    QString noticeText() const { return m_noticeText; }

signals:
    void sessionChanged();
    void caretChanged();
    void changed();

private:
    void refresh();

    QPointer<FilesSession> m_session;
    FilesCaret m_caret;
    QString m_pathText;
    bool m_showsDocument = false;
    QString m_languageText;
    QString m_summaryText;
    QString m_noticeText;
};

} // namespace qv

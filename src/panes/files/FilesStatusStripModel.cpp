#include "panes/files/FilesStatusStripModel.h"

#include "panes/files/FilesSession.h"
#include "panes/files/FilesStatusStrip.h"

namespace qv {

FilesStatusStripModel::FilesStatusStripModel(QObject* parent) : QObject(parent) {}

void FilesStatusStripModel::setSession(FilesSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        connect(m_session, &FilesSession::openDocumentsChanged, this, &FilesStatusStripModel::refresh);
        connect(m_session, &FilesSession::selectedDocumentIDChanged, this, &FilesStatusStripModel::refresh);
    }
    emit sessionChanged();
    refresh();
}

void FilesStatusStripModel::setCaretLine(int line)
{
    if (line == m_caret.line)
        return;
    m_caret.line = line;
    emit caretChanged();
}

void FilesStatusStripModel::setCaretColumn(int column)
{
    if (column == m_caret.column)
        return;
    m_caret.column = column;
    emit caretChanged();
}

void FilesStatusStripModel::setSelectionLength(int length)
{
    if (length == m_caret.selectionLength)
        return;
    m_caret.selectionLength = length;
    emit caretChanged();
}

QString FilesStatusStripModel::caretText() const
{
    return FilesStatusStrip::caretLabel(m_caret);
}

void FilesStatusStripModel::refresh()
{
    const FilesDocument* document = m_session ? m_session->selectedDocument() : nullptr;
    const QString path = document ? document->relPath : m_session ? m_session->workspaceName() : QString();
    const bool ready = document && document->state.kind == FilesDocumentState::Kind::ready;
    const QString language = ready ? filesLanguage::displayName(document->language) : QString();
    const QString summary = ready ? FilesStatusStrip::documentSummary(*document) : QString();
    const QString notice = ready && document->mixedLineEndings
        ? QStringLiteral("Mixed line endings, saving as %1").arg(FilesTextForm::label(document->form.lineEnding))
        : QString();
    if (path == m_pathText && ready == m_showsDocument && language == m_languageText && summary == m_summaryText
        && notice == m_noticeText)
        return;
    m_noticeText = notice;
    m_pathText = path;
    m_showsDocument = ready;
    m_languageText = language;
    m_summaryText = summary;
    emit changed();
}

} // namespace qv

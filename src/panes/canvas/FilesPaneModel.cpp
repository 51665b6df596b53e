#include "FilesPaneModel.h"

#include <algorithm>

namespace qv {

void FilesTabCloseConfirmation::request(const QUuid& documentID)
{
    if (!m_session)
        return;
    const std::optional<QStringList> unsaved = m_session->unsavedNames(documentID);
    if (!unsaved || unsaved->isEmpty()) {
        m_session->closeDocument(documentID);
        return;
    }
    m_pending = Pending{documentID, unsaved->first()};
    m_shown = m_pending;
    markShown();
    emit presentedChanged();
}

QString FilesTabCloseConfirmation::title() const
{
    const QString name = m_pending ? m_pending->name : m_shown ? m_shown->name : QString();
    return QStringLiteral("Close \"") + name + QStringLiteral("\" with unsaved changes?");
}

QString FilesTabCloseConfirmation::message() const
{
    return QStringLiteral("Your edits to this file haven't been saved to disk.");
}

void FilesTabCloseConfirmation::confirm()
{
    const std::optional<Pending> request = m_pending ? m_pending : m_shown;
    m_pending.reset();
    m_shown.reset();
    emit presentedChanged();
    if (request && m_session)
        m_session->closeDocument(request->id);
}

void FilesTabCloseConfirmation::dismiss()
{
    if (!m_pending)
        return;
    m_pending.reset();
    emit presentedChanged();
    expireShown();
}

FilesPaneModel::FilesPaneModel(QObject* parent) : PaneCellModel(parent)
{
    connect(this, &PaneCellModel::themeChanged, this, &FilesPaneModel::documentsChanged);
    connect(this, &FilesPaneModel::documentsChanged, this, [this] { ++m_revision; });
}

void FilesPaneModel::setSession(FilesSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    m_tabClose.setSession(session);
    QList<QMetaObject::Connection> heard;
    if (session) {
        const auto changed = [this] {
            emit documentsChanged();
            refreshMenus();
        };
        heard << connect(session, &FilesSession::openDocumentsChanged, this, changed);
        heard << connect(session, &FilesSession::selectedDocumentIDChanged, this, changed);
        heard << connect(session, &FilesSession::rootFailureChanged, this, changed);
    }
    watchSession(std::move(heard));
    emit sessionChanged();
    emit documentsChanged();
}

const FilesDocument* FilesPaneModel::documentOf(const QString& documentID) const
{
    if (!m_session)
        return nullptr;
    const std::optional<qsizetype> index = m_session->indexOfDocument(QUuid(documentID));
    return index ? &m_session->openDocuments().at(*index) : nullptr;
}

QString FilesPaneModel::title() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected ? selected->name : QStringLiteral("Files");
}

QString FilesPaneModel::status() const
{
    if (!m_session)
        return QStringLiteral("idle");
    // A tree that could not be listed matters more than unsaved edits.
    if (m_session->rootFailure())
        return QStringLiteral("failed");
    const auto& docs = m_session->openDocuments();
    if (std::any_of(docs.begin(), docs.end(), [](const FilesDocument& d) { return d.isDirty(); }))
        return QStringLiteral("warning");
    return QStringLiteral("idle");
}

QColor FilesPaneModel::statusColor() const
{
    ThemePalette* palette = theme();
    if (!palette)
        return {};
    const QString s = status();
    return s == u"failed" ? palette->statusFailed() : s == u"warning" ? palette->warning() : palette->statusIdle();
}

QString FilesPaneModel::relPath() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected ? selected->relPath : QString();
}

QString FilesPaneModel::filePath() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected ? selected->url.toLocalFile() : QString();
}

bool FilesPaneModel::canSave() const
{
    return m_session && m_session->canSaveSelectedDocument();
}

QString FilesPaneModel::selectedID() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected ? selected->id.toString(QUuid::WithoutBraces) : QString();
}

QString FilesPaneModel::selectedName() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected ? selected->name : QString();
}

QString FilesPaneModel::view() const
{
    switch (currentView().kind) {
    case FilesDocumentView::Kind::notice: return QStringLiteral("notice");
    case FilesDocumentView::Kind::pdfPreview: return QStringLiteral("pdfPreview");
    case FilesDocumentView::Kind::imagePreview: return QStringLiteral("imagePreview");
    case FilesDocumentView::Kind::editor: return QStringLiteral("editor");
    }
    return {};
}

QByteArray FilesPaneModel::previewBytes() const
{
    const FilesDocument* selected = m_session ? m_session->selectedDocument() : nullptr;
    return selected && selected->previewData ? *selected->previewData : QByteArray();
}

QString FilesPaneModel::textOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc ? doc->text : QString();
}

void FilesPaneModel::writeText(const QString& documentID, const QString& text)
{
    if (!m_session)
        return;
    const std::optional<qsizetype> index = m_session->indexOfDocument(QUuid(documentID));
    if (!index || m_session->openDocuments().at(*index).text == text)
        return;
    QList<FilesDocument> documents = m_session->openDocuments();
    documents[*index].text = text;
    m_session->setOpenDocuments(std::move(documents));
}

QString FilesPaneModel::languageOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return filesLanguage::rawValue(doc ? doc->language : FilesLanguage::plain);
}

bool FilesPaneModel::indentTabsOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc && doc->indent.kind == FilesIndent::Kind::tabs;
}

int FilesPaneModel::indentWidthOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc && doc->indent.kind == FilesIndent::Kind::spaces ? doc->indent.width : 4;
}

QString FilesPaneModel::saveIssueOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc && doc->saveIssue ? doc->saveIssue->text() : QString();
}

bool FilesPaneModel::saveIssueCanOverwrite(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc && doc->saveIssue && doc->saveIssue->canOverwrite();
}

bool FilesPaneModel::saveIssueCanRetry(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc && doc->saveIssue && doc->saveIssue->canRetry();
}

QUrl FilesPaneModel::fileURLOf(const QString& documentID) const
{
    const FilesDocument* doc = documentOf(documentID);
    return doc ? doc->url : QUrl();
}

void FilesPaneModel::saveDocumentAnyway(const QString& documentID)
{
    if (m_session)
        m_session->saveDocument(QUuid(documentID), true);
}

void FilesPaneModel::saveDocumentAs(const QString& documentID, const QUrl& file)
{
    if (m_session)
        m_session->saveDocumentAs(QUuid(documentID), file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void FilesPaneModel::saveSelected()
{
    if (m_session)
        m_session->saveSelectedDocument();
}

void FilesPaneModel::saveDocument(const QString& documentID)
{
    if (m_session)
        m_session->saveDocument(QUuid(documentID));
}

void FilesPaneModel::revertDocument(const QString& documentID)
{
    if (m_session)
        m_session->revertDocument(QUuid(documentID));
}

void FilesPaneModel::openExternally(const QString& documentID)
{
    if (m_session)
        m_session->openExternally(QUuid(documentID));
}

void FilesPaneModel::showInFiles(const QString& documentID)
{
    if (m_session)
        m_session->revealInFinder(QUuid(documentID));
}

void FilesPaneModel::requestTabClose(const QString& documentID)
{
    m_tabClose.request(QUuid(documentID));
}

std::optional<QUuid> FilesPaneModel::paneID() const
{
    return m_session ? std::optional<QUuid>(m_session->id()) : std::nullopt;
}

ContextMenuSpec FilesPaneModel::buildMenu()
{
    ContextMenuSpec spec;
    spec.header = ContextMenuSpec::Header{title(), workspace().abbreviatedPath(), false};
    QPointer<FilesPaneModel> self(this);
    ContextMenuItem refresh = ContextMenuItem::make("Refresh Tree", "arrow.clockwise", std::nullopt, [self] {
        if (self && self->m_session)
            self->m_session->reloadRoot();
    });
    ContextMenuItem save = ContextMenuItem::make("Save", "square.and.arrow.down", KeyChordID::saveFile, [self] {
        if (self)
            self->saveSelected();
    });
    save.isEnabled = canSave();
    spec.sections << splitRows() << swapRows() << QList<ContextMenuItem>{refresh, save}
                  << ContextMenuItem::pathItems(workspace().id()) << closeRows();
    return spec;
}

} // namespace qv

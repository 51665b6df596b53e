#pragma once

#include "PaneCellModel.h"

#include "panes/area/CloseConfirmation.h"
#include "panes/files/FilesPaneLayout.h"
#include "panes/files/FilesSession.h"

#include <QColor>

namespace qv {

// The question before a tab with unsaved edits closes. Answering "Close and Discard
// Changes" closes the document the dialog was shown for, without saving.
class FilesTabCloseConfirmation : public CloseConfirmation {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using CloseConfirmation::CloseConfirmation;

    void setSession(FilesSession* session) { m_session = session; }
    // Closes a clean tab at once; asks first about one with unsaved edits.
    void request(const QUuid& documentID);

    bool isPresented() const override { return m_pending.has_value(); }
    QString title() const override;
    QString message() const override;
    void confirm() override;
    void dismiss() override;

protected:
    void forgetShown() override { m_shown.reset(); }

private:
    struct Pending {
        QUuid id;
        QString name;
    };
    QPointer<FilesSession> m_session;
    std::optional<Pending> m_pending;
    std::optional<Pending> m_shown;
};

// What a files pane's cell shows around and in its body: the header's dot, title, path and
// menu, the view the selected document gets, and the editor's text read and written by the
// document the editor was made for, so that an edit arriving late never lands in another tab.
// Closing the pane goes out through `closeRequested`; the canvas asks before unsaved drafts
// are dropped.
class FilesPaneModel : public PaneCellModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::FilesSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title NOTIFY documentsChanged)
    // "failed" when the workspace folder could not be listed, "warning" while a document has
    // unsaved edits, else "idle"; `statusColor` is the palette's colour for it.
    Q_PROPERTY(QString status READ status NOTIFY documentsChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY documentsChanged)
    Q_PROPERTY(QString relPath READ relPath NOTIFY documentsChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY documentsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY documentsChanged)
    // The selected document and the view it gets: "notice", "pdfPreview", "imagePreview" or
    // "editor", with the notice's words.
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY documentsChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY documentsChanged)
    Q_PROPERTY(QString view READ view NOTIFY documentsChanged)
    Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY documentsChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY documentsChanged)
    Q_PROPERTY(QString noticeDetail READ noticeDetail NOTIFY documentsChanged)
    Q_PROPERTY(bool noticeIsWarning READ noticeIsWarning NOTIFY documentsChanged)
    Q_PROPERTY(bool noticeHasFileActions READ noticeHasFileActions NOTIFY documentsChanged)
    Q_PROPERTY(bool showsStatusStrip READ showsStatusStrip NOTIFY documentsChanged)
    Q_PROPERTY(QByteArray previewBytes READ previewBytes NOTIFY documentsChanged)
    Q_PROPERTY(qv::CloseConfirmation* tabClose READ tabClose CONSTANT)
    // Moves on every published change, so bindings over the by-id readers follow the session.
    Q_PROPERTY(int revision READ revision NOTIFY documentsChanged)
public:
    explicit FilesPaneModel(QObject* parent = nullptr);

    FilesSession* session() const { return m_session; }
    void setSession(FilesSession* session);

    QString title() const;
    QString status() const;
    QColor statusColor() const;
    QString relPath() const;
    QString filePath() const;
    bool canSave() const;
    QString selectedID() const;
    QString selectedName() const;
    QString view() const;
    QString noticeIcon() const { return currentView().icon; }
    QString noticeTitle() const { return currentView().title; }
    QString noticeDetail() const { return currentView().detail; }
    bool noticeIsWarning() const { return currentView().isWarning; }
    bool noticeHasFileActions() const { return currentView().hasFileActions; }
    bool showsStatusStrip() const { return currentView().showsStatusStrip; }
    QByteArray previewBytes() const;
    CloseConfirmation* tabClose() { return &m_tabClose; }
    int revision() const { return m_revision; }

    // The editor's side of one document, by its id: its text (empty once it is closed), and
    // an edit written back, dropped when that document is no longer open.
    Q_INVOKABLE QString textOf(const QString& documentID) const;
    Q_INVOKABLE void writeText(const QString& documentID, const QString& text);
    Q_INVOKABLE QString languageOf(const QString& documentID) const;
    Q_INVOKABLE bool indentTabsOf(const QString& documentID) const;
    Q_INVOKABLE int indentWidthOf(const QString& documentID) const;
    // The save-error strip's message, empty while the last save went through.
    Q_INVOKABLE QString saveIssueOf(const QString& documentID) const;
    // Which ways out the strip offers: the disk moved on under the edits (Save Anyway), or
    // the failure may pass (Try Again).
    Q_INVOKABLE bool saveIssueCanOverwrite(const QString& documentID) const;
    Q_INVOKABLE bool saveIssueCanRetry(const QString& documentID) const;
    // The document's file, as a file URL, where Save As starts.
    Q_INVOKABLE QUrl fileURLOf(const QString& documentID) const;

    Q_INVOKABLE void saveSelected();
    Q_INVOKABLE void saveDocument(const QString& documentID);
    Q_INVOKABLE void revertDocument(const QString& documentID);
    Q_INVOKABLE void saveDocumentAnyway(const QString& documentID);
    // `file` is what the save dialog chose: a file URL or a local path.
    Q_INVOKABLE void saveDocumentAs(const QString& documentID, const QUrl& file);
    Q_INVOKABLE void openExternally(const QString& documentID);
    Q_INVOKABLE void showInFiles(const QString& documentID);
    Q_INVOKABLE void requestTabClose(const QString& documentID);

signals:
    void documentsChanged();

protected:
    std::optional<QUuid> paneID() const override;
    ContextMenuSpec buildMenu() override;

private:
    FilesDocumentView currentView() const { return FilesDocumentView::of(m_session ? m_session->selectedDocument() : nullptr); }
    const FilesDocument* documentOf(const QString& documentID) const;

    QPointer<FilesSession> m_session;
    FilesTabCloseConfirmation m_tabClose;
    int m_revision = 0;
};

} // namespace qv

#pragma once

#include "chat/ChatLinkPolicy.h"
#include "chat/ChatMediaSaver.h"
#include "chat/ChatPreviewLoader.h"
#include "chat/SaveLocationChooser.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace qv {

// Everything a markdown view does with links and media: opening (web and mail addresses and
// existing media files at once, anything else only after the user has seen the whole
// address), saving a copy where the user chooses, and loading previews. One per app, shared
// by every view; tests build their own with fakes.
class ChatMediaActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // An address waiting for the user's yes, shown in full.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmChanged)
    Q_PROPERTY(QString pendingAddress READ pendingAddress NOTIFY confirmChanged)
    // The last save's failure, shown until dismissed.
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
    Q_PROPERTY(qv::QuickSaveLocationChooser* saveChooser READ quickChooser CONSTANT)
    Q_PROPERTY(qv::ChatPreviewLoader* previewLoader READ previewLoader CONSTANT)
public:
    // The app's own: the desktop's handlers, the window's save dialog, the system resolver.
    explicit ChatMediaActions(QObject* parent = nullptr);
    ChatMediaActions(ChatUrlOpener* opener, SaveLocationChooser* chooser, ChatPreviewLoader* loader,
                     QObject* parent = nullptr);
    ~ChatMediaActions() override;

    Q_INVOKABLE void open(const QUrl& url);
    Q_INVOKABLE void confirmOpen();
    Q_INVOKABLE void cancelOpen();
    Q_INVOKABLE void save(const QUrl& url, const QString& kind, const QString& title);
    Q_INVOKABLE void dismissFailure();

    bool confirming() const { return m_pending.isValid(); }
    QString pendingAddress() const { return m_pending.toString(QUrl::FullyEncoded); }
    QString failureMessage() const { return m_failure; }
    QuickSaveLocationChooser* quickChooser() const { return m_quickChooser; }
    ChatPreviewLoader* previewLoader() const { return m_loader; }

signals:
    void confirmChanged();
    void failureChanged();
    // A save ended, with "" on success.
    void saveFinished(const QString& failure);

private:
    std::unique_ptr<ChatUrlOpener> m_ownOpener;
    ChatUrlOpener* m_opener = nullptr;
    QuickSaveLocationChooser* m_quickChooser = nullptr;
    SaveLocationChooser* m_chooser = nullptr;
    ChatPreviewLoader* m_loader = nullptr;
    ChatMediaSaver m_saver;
    QUrl m_pending;
    QString m_failure;
};

} // namespace qv

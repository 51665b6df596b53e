#pragma once

#include "app/workspaces/FolderChooser.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>

namespace qv {

// The folder chooser the running app gives the workspace store: a request that the window's
// folder dialog (WorkspaceFolderDialog.qml) shows while `open`, answered through finish() or
// cancel(). Returns at once; the answer comes back by the completion, never from a nested
// event loop.
//
// One request at a time: a second one while the dialog is up is answered "cancelled" at
// once, since the dialog is modal and the user cannot have asked for it.
class QuickFolderChooser : public QObject, public FolderChooser {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY openChanged)
    Q_PROPERTY(QString message READ message NOTIFY openChanged)
    // Where the dialog opens: the home folder, where projects usually live.
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)
public:
    explicit QuickFolderChooser(QObject* parent = nullptr);
    ~QuickFolderChooser() override;

    void chooseFolders(const QString& prompt, const QString& message, Completion done) override;

    bool isOpen() const { return static_cast<bool>(m_pending); }
    QString prompt() const { return m_prompt; }
    QString message() const { return m_message; }
    QUrl startFolder() const;

    // The dialog's folders (file URLs or paths), in its order; an empty list is "nothing
    // chosen", which the store treats like a cancel.
    Q_INVOKABLE void finish(const QVariantList& folders);
    Q_INVOKABLE void cancel();

signals:
    void openChanged();

private:
    void answer(std::optional<QStringList> folders);

    Completion m_pending;
    QString m_prompt;
    QString m_message;
};

} // namespace qv

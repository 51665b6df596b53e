#pragma once

#include "app/workspaces/FolderChooser.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace qv {

// The folder chooser the running app gives the workspace store. A request goes first to the
// desktop's own chooser (the file chooser portal) when one is given; when none answers, the
// window's folder dialog (WorkspaceFolderDialog.qml) shows it while `open`, answered through
// finish() or cancel(). Returns at once; the answer comes back by the completion, never from
// a nested event loop.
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
    // The desktop's chooser: answers the folders chosen, nothing for a cancel, or that it is
    // not there (`answered` false), after which the window's dialog asks instead.
    struct DesktopAnswer {
        bool answered = false;
        std::optional<QStringList> folders;
    };
    using DesktopChooser = std::function<void(const QString& prompt, const QString& message, const QString& startFolder,
                                              std::function<void(DesktopAnswer)> done)>;

    explicit QuickFolderChooser(QObject* parent = nullptr);
    ~QuickFolderChooser() override;

    void chooseFolders(const QString& prompt, const QString& message, Completion done) override;

    void setDesktopChooser(DesktopChooser chooser) { m_desktop = std::move(chooser); }

    // The window's own dialog is up (the desktop's chooser did not answer, or there is none).
    bool isOpen() const { return m_pending && m_showsDialog; }
    // A request is out, in either chooser.
    bool isAsking() const { return static_cast<bool>(m_pending); }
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
    void showDialog();

    DesktopChooser m_desktop;
    Completion m_pending;
    bool m_showsDialog = false;
    int m_requests = 0;
    QString m_prompt;
    QString m_message;
};

} // namespace qv

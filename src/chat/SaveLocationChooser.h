#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qv {

// Asks the user where to save a copy: answers the chosen local path, or nothing when the
// user cancels.
class SaveLocationChooser {
public:
    using Completion = std::function<void(std::optional<QString> path)>;
    virtual ~SaveLocationChooser() = default;
    virtual void chooseSaveLocation(const QString& suggestedName, Completion done) = 0;
};

// The chooser of the running app: the window's save dialog (ChatMediaSaveDialog.qml) shows
// while `open` and answers through finish() or cancel(). Returns at once; the answer comes
// back by the completion, never from a nested event loop. A request while one is out is
// answered "cancelled" at once, since the dialog is modal.
class QuickSaveLocationChooser : public QObject, public SaveLocationChooser {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ChatMediaActions")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY openChanged)
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)
public:
    explicit QuickSaveLocationChooser(QObject* parent = nullptr);

    void chooseSaveLocation(const QString& suggestedName, Completion done) override;

    bool isOpen() const { return static_cast<bool>(m_pending); }
    QString suggestedName() const { return m_suggestedName; }
    QUrl startFolder() const;

    // The dialog's file URL (or path); an empty one is a cancel.
    Q_INVOKABLE void finish(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openChanged();

private:
    void answer(std::optional<QString> path);

    Completion m_pending;
    QString m_suggestedName;
};

} // namespace qv

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qv {

// The desktop's own folder chooser, reached through the file chooser portal
// (org.freedesktop.portal.FileChooser, OpenFile with "directory") on the session bus, so the
// user gets the chooser of their desktop in its look. The call returns at once; the outcome
// comes through the completion when the user has chosen or cancelled, or as soon as it is
// clear that no portal answers (no bus, no service, an error, or a portal that gave up), in
// which case the caller shows a chooser of its own.
//
// Only the portal's own service is listened to for the answer. One request at a time.
class DesktopFolderPortal : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind { chosen, cancelled, unavailable };
        Kind kind = Kind::unavailable;
        QStringList folders; // local paths, when chosen
    };
    using Completion = std::function<void(Outcome)>;

    explicit DesktopFolderPortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopFolderPortal() override;

    // `title` heads the chooser, `acceptLabel` is its confirming button, `startFolder` where it
    // opens. A second request while one is out is answered "cancelled" at once.
    void chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder, Completion done);
    bool isAsking() const { return static_cast<bool>(m_pending); }

    // The request path a portal answers on for a handle token, as the portal's documentation
    // derives it from the caller's unique bus name.
    static QString requestPath(const QString& uniqueName, const QString& token);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    void listen(const QString& path);
    void stopListening();
    void finish(Outcome outcome);

    QDBusConnection m_bus;
    Completion m_pending;
    QString m_listening;
    int m_requests = 0;
};

} // namespace qv

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QQuickWebEngineProfile;

namespace qv {

class WebEngineViewPort;

// The one web profile every browser pane shares: named and persistent, its cookies, site
// data and cache in one folder of the app's data folder, kept private to the user (0700).
// Chromium keeps cookies unencrypted here, so the folder never moves to a shared cache.
// Downloads arrive here for the whole profile; each goes to the port of the view that asked.
// Main thread only.
class WebProfile : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFolderName = "WebProfile";
    static constexpr const char* kStorageName = "QVOneBrowser";

    // The profile under <dataFolder>/WebProfile, the folder made 0700. Without the folder
    // the profile is kept in memory only.
    explicit WebProfile(const QString& dataFolder, QObject* parent = nullptr);
    ~WebProfile() override;

    QQuickWebEngineProfile* profile() const { return m_profile; }
    QString storagePath() const { return m_storagePath; }

    void addView(QObject* view, WebEngineViewPort* port);
    void removeView(QObject* view);

private slots:
    void downloadRequested(QObject* download);

private:

    QString m_storagePath;
    QQuickWebEngineProfile* m_profile = nullptr;
    QHash<QObject*, QPointer<WebEngineViewPort>> m_ports;
};

} // namespace qv

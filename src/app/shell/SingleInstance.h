#pragma once

#include "base/AppFlavor.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace qv {

// One running app per flavour and user. The first start listens on a socket in the private
// runtime folder; a later start hands its external event ("focus", or later a URL) to it
// and exits. Each connection carries one event as a line of at most kMaxEventBytes.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxEventBytes = 4096;

    // `socketPath` must lie in a private folder: anyone who can reach it can raise our window.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/instance-<flavour>.sock"
    static QString socketPathFor(const QString& runtimeFolder, const QString& flavorRawValue);

    // Hands `event` to a running instance. True when one took it.
    bool sendToRunningInstance(const QString& event, int timeoutMs = 2000) const;
    // Whether an instance listens, asked without handing it anything.
    bool answers(int timeoutMs = 2000) const;

    // Starts listening, replacing a stale socket file that nobody answers on. False, with
    // nothing removed, when another instance answers on the socket.
    bool listen();
    QString errorString() const { return m_error; }

signals:
    void externalEventReceived(const QString& event);

private:
    void acceptConnections();

    QString m_path;
    QLocalServer* m_server = nullptr;
    QString m_error;
};

// Whether an external event is one the main window handles by coming to the front: "focus",
// or this flavour's "<scheme>://focus" exactly (the scheme in any case).
bool matchesFocusEvent(const QString& event, AppFlavor flavor = AppFlavor::current());

// What a start with these arguments (program name first) hands a running instance: "focus"
// for a plain start, the focus address as given, or none when the start carries any other
// address, which is ignored.
std::optional<QString> startupEvent(const QStringList& arguments, AppFlavor flavor = AppFlavor::current());

} // namespace qv

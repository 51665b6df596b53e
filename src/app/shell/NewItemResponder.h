#pragma once

#include <QObject>
#include <QString>

namespace qv {

// What the New-item command shows and whether it can run. The window's content sets it
// ("New Terminal" or "New Chat"); the command follows it live. One shared instance.
class NewItemResponder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    explicit NewItemResponder(QObject* parent = nullptr);

    // Created on first use, on the main thread; lives as long as the process.
    static NewItemResponder& shared();

    QString title() const { return m_title; }
    bool isEnabled() const { return m_isEnabled; }

    // Changes only what differs, so observers hear nothing for a value that stays the same.
    Q_INVOKABLE void update(const QString& title, bool isEnabled);

signals:
    void titleChanged();
    void isEnabledChanged();

private:
    QString m_title = QStringLiteral("New Terminal");
    bool m_isEnabled = false;
};

// The "NewItemCommands.perform" notification: posted when the user chooses the New-item
// command, observed by the window's content, which creates the new item.
class NewItemCommands : public QObject {
    Q_OBJECT
public:
    explicit NewItemCommands(NewItemResponder& responder, QObject* parent = nullptr);

    static NewItemCommands& shared();

    NewItemResponder& responder() const { return m_responder; }

    // Posts the notification when the responder allows it; the command itself changes
    // nothing. Returns whether it posted.
    Q_INVOKABLE bool perform();

signals:
    void performRequested();

private:
    NewItemResponder& m_responder;
};

} // namespace qv

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace qv {

class AuthStore;

// What the sign-in sheet shows and does, read from the auth store: the idle block (the
// primary and Create account buttons, the error box after a failure) or the progress block
// of the running sign-in's step. The sheet's being shown is what lets a sign-in be prepared
// ahead of the click.
class SignInSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY changed)
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY changed)
    Q_PROPERTY(QString progressSubtitle READ progressSubtitle NOTIFY changed)
    Q_PROPERTY(bool canReopenBrowser READ canReopenBrowser NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit SignInSheetModel(AuthStore* auth, QObject* parent = nullptr);

    bool inProgress() const;
    QString progressTitle() const;
    QString progressSubtitle() const;
    bool canReopenBrowser() const;
    QString primaryTitle() const;
    QString errorText() const;

    bool shown() const { return m_shown; }
    void setShown(bool shown);

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createAccount();
    Q_INVOKABLE void openBrowserAgain();
    // Esc: stops a running sign-in; with none running the sheet closes.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void shownChanged();

private:
    QPointer<AuthStore> m_auth;
    bool m_shown = false;
};

} // namespace qv

#pragma once

#include "panes/browser/BrowserSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace qv {

// The state behind a browser pane's address field: the text being typed, whether the field
// is being edited and whether its text field holds the keyboard focus, and what the field
// does on Return and with its trailing button. The view only binds to it.
//
// The draft follows the session's address except while the text field holds the focus, so
// a page that navigates while the user types never overwrites the typing; losing the focus,
// for whatever reason, discards an edit that was not submitted. Main thread only.
class BrowserAddressDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::BrowserSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    // The session's address, empty for a blank pane.
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    // The trailing button: Reload at rest, Stop while a page loads.
    Q_PROPERTY(QString actionSymbol READ actionSymbol NOTIFY loadingChanged)
    Q_PROPERTY(QString actionHelp READ actionHelp NOTIFY loadingChanged)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY loadingChanged)
public:
    static constexpr const char* kPlaceholder = "Address or search";

    explicit BrowserAddressDraft(QObject* parent = nullptr);

    BrowserSession* session() const { return m_session; }
    void setSession(BrowserSession* session);
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool editing() const { return m_editing; }
    bool fieldFocused() const { return m_fieldFocused; }
    // Losing the focus puts the session's address back and ends the edit.
    void setFieldFocused(bool focused);

    QString address() const;
    bool isLoading() const;
    QString actionSymbol() const;
    QString actionHelp() const;
    QString statusSymbol() const;

    // The field came on screen: the draft is the address.
    Q_INVOKABLE void appear();
    // A click on the address text.
    Q_INVOKABLE void beginEditing();
    // Return: loads what the draft resolves to, if anything, and leaves the field either way.
    Q_INVOKABLE void submit();
    // Decided by whether a page is loading at the press: Stop makes whatever was in flight
    // stale, so its late failure shows nothing; Reload clears the failure first.
    Q_INVOKABLE void reloadOrStop();

signals:
    void sessionChanged();
    void draftChanged();
    void editingChanged();
    void fieldFocusedChanged();
    void addressChanged();
    void loadingChanged();

private:
    void sessionStateChanged();
    void setEditing(bool editing);

    QPointer<BrowserSession> m_session;
    QMetaObject::Connection m_connection;
    QString m_draft;
    bool m_editing = false;
    bool m_fieldFocused = false;
    // As last seen, to tell an address change from the session's other changes.
    QString m_lastAddress;
    bool m_lastLoading = false;
};

} // namespace qv

#include "account/SignInSheetModel.h"

#include "account/AuthStore.h"

namespace qv {

SignInSheetModel::SignInSheetModel(AuthStore* auth, QObject* parent)
    : QObject(parent), m_auth(auth)
{
    if (!auth)
        return;
    connect(auth, &AuthStore::phaseChanged, this, &SignInSheetModel::changed);
    connect(auth, &AuthStore::lastErrorChanged, this, &SignInSheetModel::changed);
    // A sign-in that ends signed in has no more use for the sheet.
    connect(auth, &AuthStore::phaseChanged, this, [this] {
        if (m_auth && m_auth->phase() == AuthStore::Phase::signedIn)
            setShown(false);
    });
}

bool SignInSheetModel::inProgress() const
{
    return m_auth && m_auth->phase() == AuthStore::Phase::signingIn;
}

QString SignInSheetModel::progressTitle() const
{
    if (!inProgress())
        return {};
    switch (m_auth->signInStep()) {
    case AuthStore::SignInStep::starting: return QStringLiteral("Opening your browser…");
    case AuthStore::SignInStep::waitingForBrowser: return QStringLiteral("Finish signing in in your browser.");
    case AuthStore::SignInStep::exchanging: return QStringLiteral("Signing you in…");
    }
    return {};
}

QString SignInSheetModel::progressSubtitle() const
{
    return canReopenBrowser() ? QStringLiteral("This window picks up the moment you're done.") : QString();
}

bool SignInSheetModel::canReopenBrowser() const
{
    return inProgress() && m_auth->signInStep() == AuthStore::SignInStep::waitingForBrowser;
}

QString SignInSheetModel::primaryTitle() const
{
    return m_auth && m_auth->lastError() ? QStringLiteral("Try again") : QStringLiteral("Sign in");
}

QString SignInSheetModel::errorText() const
{
    return m_auth ? m_auth->lastErrorText() : QString();
}

void SignInSheetModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (m_auth) {
        m_auth->setSignInSheetShown(shown);
        if (shown && !m_auth->isSigningIn())
            m_auth->prewarmSignIn();
    }
    emit shownChanged();
}

void SignInSheetModel::signIn()
{
    if (m_auth)
        m_auth->signIn();
}

void SignInSheetModel::createAccount()
{
    if (m_auth)
        m_auth->openSignUpPage();
}

void SignInSheetModel::openBrowserAgain()
{
    if (m_auth)
        m_auth->reopenSignInPage();
}

void SignInSheetModel::cancel()
{
    if (inProgress())
        return m_auth->cancelSignIn();
    setShown(false);
}

} // namespace qv

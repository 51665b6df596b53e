/*
 * Holds the New-item command's title and enabled state, and turns a request to perform it into a
 * signal while it is enabled.
 */
#include "NewItemResponder.h"

namespace qv {

NewItemResponder::NewItemResponder(QObject* parent) : QObject(parent) {}

NewItemResponder& NewItemResponder::shared()
{
    // Allocated and not deleted, so no destructor runs during static teardown at exit.
    static NewItemResponder* instance = new NewItemResponder;
    return *instance;
}

void NewItemResponder::update(const QString& title, bool isEnabled)
{
    // Each property is stored before its signal, so a slot that reads it back sees the new value.
    if (title != m_title) {
        m_title = title;
        emit titleChanged();
    }
    if (isEnabled != m_isEnabled) {
        m_isEnabled = isEnabled;
        emit isEnabledChanged();
    }
}

NewItemCommands::NewItemCommands(NewItemResponder& responder, QObject* parent)
    : QObject(parent), m_responder(responder)
{
}

NewItemCommands& NewItemCommands::shared()
{
    static NewItemCommands* instance = new NewItemCommands(NewItemResponder::shared());
    return *instance;
}

bool NewItemCommands::perform()
{
    if (!m_responder.isEnabled())
        return false;
    emit performRequested();
    return true;
}

} // namespace qv

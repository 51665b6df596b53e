/*
 * Raises a window and, on X11, writes or reads the startup id it carries. Both entry points rely
 * on the same helpers: one fetches the xcb connection, null when the app is not running on X11,
 * and the other resolves a property name to its atom through a blocking round trip. The id is set
 * before activation is requested, so it is already on the window when the request goes out.
 */
#include "app/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace qv {

namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create an unknown name, so XCB_ATOM_NONE here means the request
    // failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

void bringWindowToFront(QWindow* window, const std::optional<QString>& activationToken)
{
    if (!window)
        return;
    // show() alone makes a window visible but leaves a minimised one minimised.
    if (window->visibility() == QWindow::Minimized)
        window->showNormal();
    window->show();
    if (xcb_connection_t* connection = x11Connection(); connection && activationToken && !activationToken->isEmpty()) {
        const QByteArray id = activationToken->toUtf8();
        const xcb_atom_t property = atom(connection, "_NET_STARTUP_ID");
        const xcb_atom_t type = atom(connection, "UTF8_STRING");
        if (property != XCB_ATOM_NONE && type != XCB_ATOM_NONE) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, type, 8,
                                uint32_t(id.size()), id.constData());
            // xcb only buffers the change; the flush sends it.
            xcb_flush(connection);
        }
    }
    window->raise();
    window->requestActivate();
}

std::optional<QString> windowStartupID(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!window || !connection)
        return std::nullopt;
    const xcb_atom_t property = atom(connection, "_NET_STARTUP_ID");
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<QString> value;
    // A property that is not set comes back with format 0 and ends as nullopt.
    if (reply && reply->format == 8 && xcb_get_property_value_length(reply) > 0)
        value = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

} // namespace qv

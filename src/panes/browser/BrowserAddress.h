#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// What the browser pane's address field and start screen make of typed text, and the short
// forms a page's URL is shown in. Pure functions; main thread or any other.

// The web search typed text falls back to: the "QVOneWebSearchURL" setting, an https root
// address that takes the search text as "q"; DuckDuckGo's when the setting is absent.
QUrl defaultWebSearchBase();

// The URL to load for typed text: a URL with a known scheme as typed, ":port" as a local
// server, a local host (IPv6 loopback included, bracketed or not) over http, a host name over
// https, anything else as a web search on `searchBase`. None for empty text, or when the
// result does not parse.
std::optional<QUrl> resolveBrowserAddress(const QString& typed, const QUrl& searchBase = defaultWebSearchBase());

// An address a page may open a new pane for, and a stored pane may reopen: http or https
// with a host. Nothing else (file:, data:, javascript:, blob:, another app's scheme).
bool isWebAddress(const QUrl& url);

// A scheme the web view shows itself; any other names another app on the desktop.
bool isEngineScheme(const QString& scheme);

// The port of ":" followed by 2 to 5 ASCII digits between 1 and 65535.
std::optional<int> parseLocalPortShorthand(const QString& text);

// A dotted name of host-name characters whose last label is at least two characters and not
// all digits (so a dotted IPv4 address is not one).
bool looksLikeHostName(const QString& text);

// The address field's text: a web URL without its scheme, a leading "www." and one trailing
// "/"; any other URL as it stands.
QString displayAddress(const QUrl& url);

// A short title for a page that has none: its host (without "www.", with a port other than
// 80 and 443), or a local file's name. None otherwise.
std::optional<QString> pageLabel(const QUrl& url);

} // namespace qv

/*
 * Builds the page a browser tab shows after a sign-in callback, as one string with its styles,
 * icon and script inline. contentOf() turns the page kind into wording and a success flag, and
 * that flag alone then selects the mark's colours, the icon, and whether the button and the
 * automatic return to the app are present. The pieces are joined in a fixed order, since some of
 * them are incomplete without their neighbours.
 */
#include "account/SignInCallbackPages.h"

namespace qv {
namespace {

// The pointers refer to string literals, so nothing here is owned or freed. The words go into the
// HTML unescaped and must not contain characters such as "<" or "&" that need escaping.
struct PageContent {
    const char16_t* heading;
    const char16_t* text;
    bool success;
};

PageContent contentOf(SignInCallbackPage page)
{
    switch (page) {
    case SignInCallbackPage::success:
        return {u"You're signed in", u"Head back to Quorvantel One \u2014 this tab can be closed.", true};
    case SignInCallbackPage::stale:
        return {u"This sign-in link has expired", u"Go back to Quorvantel One and start again.", false};
    case SignInCallbackPage::invalid:
        return {u"Nothing to see here", u"This address only accepts a Quorvantel One sign-in.", false};
    }
    // Reached only by a value outside the listed enumerators, which gets the same wording as
    // `invalid`. With no default case above, a compiler can still warn when a new enumerator has
    // no page.
    return {u"Nothing to see here", u"This address only accepts a Quorvantel One sign-in.", false};
}

// Ends inside the open ".mark" rule on purpose: the colours chosen in signInCallbackPageHTML()
// supply its last declarations and the closing brace. Anything added at the end here must
// therefore be a declaration of that rule.
constexpr QStringView kStyleHead =
    u"*{margin:0;padding:0;box-sizing:border-box}"
    u"body{font-family:-apple-system,BlinkMacSystemFont,\"SF Pro Text\",Inter,sans-serif;background:#0d0d0f;"
    u"color:#eef0f5;min-height:100vh;display:flex;align-items:center;justify-content:center;overflow:hidden}"
    u"body::before{content:\"\";position:fixed;inset:-40%;pointer-events:none;"
    u"background:radial-gradient(520px 420px at 32% 38%,rgba(92,142,255,.14),transparent 70%),"
    u"radial-gradient(460px 400px at 70% 66%,rgba(94,200,197,.08),transparent 70%)}"
    u".card{position:relative;text-align:center;padding:40px 44px;border-radius:22px;"
    u"background:rgba(255,255,255,.04);border:1px solid rgba(255,255,255,.07);"
    u"-webkit-backdrop-filter:blur(24px);backdrop-filter:blur(24px);"
    u"animation:enter .5s cubic-bezier(.22,1,.36,1) both}"
    u"@keyframes enter{from{opacity:0;transform:translateY(10px)}to{opacity:1;transform:none}}"
    u".mark{width:56px;height:56px;border-radius:50%;margin:0 auto 20px;display:flex;align-items:center;"
    u"justify-content:center;";

// Starts with a new selector, so the ".mark" rule has to be closed before this is appended.
constexpr QStringView kStyleTail =
    u".mark svg{width:26px;height:26px}"
    u"h1{font-size:19px;font-weight:600;letter-spacing:-.01em;margin-bottom:6px}"
    u"p{color:rgba(238,240,245,.55);font-size:13.5px;line-height:1.5}"
    u".button{display:inline-block;margin-top:22px;padding:10px 20px;border-radius:999px;background:#5c8eff;"
    u"color:#fff;font-weight:600;font-size:13.5px;text-decoration:none}"
    u".button:hover{background:#4a7bf0}"
    u".brand{margin-top:26px;font-size:10.5px;letter-spacing:.14em;text-transform:uppercase;"
    u"color:rgba(238,240,245,.32)}";

// The stroke is currentColor, so the icon takes the text colour set on ".mark" and one drawing
// serves whichever colours are chosen.
constexpr QStringView kCheckIcon =
    u"<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2.2\" "
    u"stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M20 6 9 17l-5-5\"/></svg>";
// The dot needs a fill of its own because the enclosing svg sets fill to none.
constexpr QStringView kExclamationIcon =
    u"<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2.2\" "
    u"stroke-linecap=\"round\"><path d=\"M12 8v5\"/><circle cx=\"12\" cy=\"16.5\" r=\".6\" "
    u"fill=\"currentColor\"/></svg>";

} // namespace

QString appFocusURL(AppFlavor flavor)
{
    return flavor.urlScheme() + QStringLiteral("://focus");
}

QString signInCallbackPageHTML(SignInCallbackPage page, AppFlavor flavor)
{
    const PageContent content = contentOf(page);
    const QString heading = QString::fromUtf16(content.heading);
    // Blue for the way back into the app, amber for every refusal.
    const QStringView markColours = content.success
        ? QStringView(u"background:rgba(92,142,255,.14);border:1px solid rgba(92,142,255,.28);color:#8ab0ff}")
        : QStringView(u"background:rgba(255,176,46,.14);border:1px solid rgba(255,176,46,.28);color:#ffb02e}");
    const QString focus = appFocusURL(flavor);

    QString html;
    // Only sets aside room to avoid repeated reallocation; a longer page still grows the string as
    // needed.
    html.reserve(4096);
    html += u"<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quorvantel One \u2014 ";
    html += heading;
    html += u"</title><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><style>";
    html += kStyleHead;
    html += markColours;
    html += kStyleTail;
    html += u"</style></head><body><main class=\"card\"><div class=\"mark\">";
    html += content.success ? kCheckIcon : kExclamationIcon;
    html += u"</div><h1>";
    html += heading;
    html += u"</h1><p>";
    html += QString::fromUtf16(content.text);
    html += u"</p>";
    if (content.success) {
        // The address is inserted as it is, here in an attribute and below in a script string, so
        // the flavor's scheme must not contain a quote.
        html += u"<a class=\"button\" href=\"";
        html += focus;
        html += u"\">Open Quorvantel One</a>";
    }
    html += u"<div class=\"brand\">Quorvantel One</div></main>";
    // Runs 700 ms after the script loads, by which time the card's 0.5 s entrance has normally
    // finished. The refusal pages get neither button nor script, so they never send the browser to
    // the app.
    if (content.success) {
        // A browser that refuses the app's scheme throws or does nothing; the button stays.
        html += u"<script>setTimeout(function(){try{window.location.href=\"";
        html += focus;
        html += u"\"}catch(e){}},700)</script>";
    }
    html += u"</body></html>";
    return html;
}

} // namespace qv

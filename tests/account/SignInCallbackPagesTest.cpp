/*
 * Checks the HTML of the three sign-in callback pages in two ways. One test compares whole
 * documents with golden files, which it can also rewrite when an environment variable is set. The
 * other looks for single fragments across app flavours: the success page must carry the focus
 * address of its flavour, and the two refusal pages must carry no link or script.
 */
#include "account/SignInCallbackPages.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Gives an empty string when the file can't be opened, which the caller has to treat as a failure
// and not as an expected text.
QString golden(const char* name)
{
    QFile file(QStringLiteral(QV_GOLDEN_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The standard flavour's three pages, byte for byte.
TEST(SignInCallbackPages, EachPageMatchesItsGoldenDocument)
{
    const std::pair<SignInCallbackPage, const char*> pages[] = {{SignInCallbackPage::success, "success.html"},
                                                                {SignInCallbackPage::stale, "stale.html"},
                                                                {SignInCallbackPage::invalid, "invalid.html"}};
    for (const auto& [page, file] : pages) {
        // QV_WRITE_GOLDEN=1 rewrites the documents after a deliberate change, to be looked at.
        if (qEnvironmentVariableIsSet("QV_WRITE_GOLDEN")) {
            // The end of this block closes the file and so flushes it, which has to happen before
            // golden reads the same path below. In such a run the page is compared with what was
            // just written.
            QFile out(QStringLiteral(QV_GOLDEN_DIR "/") + QLatin1String(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The newline added here is taken off again by trimmed before the comparison.
            out.write(signInCallbackPageHTML(page, AppFlavor::standard).toUtf8() + '\n');
        }
        const QString expected = golden(file);
        ASSERT_FALSE(expected.isEmpty()) << file;
        // Trimming is done on the file's text alone, so blank space around the generated page
        // would fail.
        EXPECT_EQ(signInCallbackPageHTML(page, AppFlavor::standard), expected.trimmed()) << file;
    }
}

TEST(SignInCallbackPages, OnlyTheSuccessPageLeadsBackToThisFlavoursApp)
{
    struct Row {
        SignInCallbackPage page;
        AppFlavor flavor;
        const char* title;
        const char* focus; // none: no link and no script at all
        const char* markColour;
    };
    const Row rows[] = {
        {SignInCallbackPage::success, AppFlavor::standard, "You're signed in", "quorvantel-one://focus", "#8ab0ff"},
        {SignInCallbackPage::success, AppFlavor::dev, "You're signed in", "quorvantel-one-dev://focus", "#8ab0ff"},
        {SignInCallbackPage::success, AppFlavor::performance, "You're signed in",
         "quorvantel-one-performance://focus", "#8ab0ff"},
        {SignInCallbackPage::stale, AppFlavor::dev, "This sign-in link has expired", nullptr, "#ffb02e"},
        {SignInCallbackPage::invalid, AppFlavor::dev, "Nothing to see here", nullptr, "#ffb02e"},
    };
    for (const Row& row : rows) {
        const QString html = signInCallbackPageHTML(row.page, row.flavor);
        SCOPED_TRACE(row.title);
        EXPECT_TRUE(html.startsWith(u"<!DOCTYPE html>"));
        EXPECT_TRUE(html.contains(QStringLiteral("<title>Quorvantel One \u2014 %1</title>").arg(QLatin1String(row.title))));
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>%1</h1>").arg(QLatin1String(row.title))));
        EXPECT_TRUE(html.contains(QStringLiteral("color:%1}").arg(QLatin1String(row.markColour))));
        if (row.focus) {
            const QString focus = QString::fromLatin1(row.focus);
            EXPECT_TRUE(html.contains(QStringLiteral("<a class=\"button\" href=\"%1\">Open Quorvantel One</a>").arg(focus)));
            // Matches the script's text literally, so a change in its spacing or its delay fails
            // here too.
            EXPECT_TRUE(html.contains(QStringLiteral("location.href=\"%1\"}catch(e){}},700)").arg(focus)));
            // One in the link and one in the script; a further mention would fail.
            EXPECT_EQ(html.count(u"://focus"), 2);
        } else {
            EXPECT_FALSE(html.contains(u"<script"));
            // The space after the letter keeps other tags that begin with it from matching.
            EXPECT_FALSE(html.contains(u"<a "));
            EXPECT_FALSE(html.contains(u"<link"));
            EXPECT_FALSE(html.contains(u"://focus"));
        }
    }
    // The two refusals differ only in their words.
    QString stale = signInCallbackPageHTML(SignInCallbackPage::stale, AppFlavor::standard);
    QString invalid = signInCallbackPageHTML(SignInCallbackPage::invalid, AppFlavor::standard);
    // Replaces every occurrence, so the heading goes from both title and h1, and what is left to
    // compare is the markup around the words.
    stale.replace(QStringLiteral("This sign-in link has expired"), QStringLiteral("H"))
        .replace(QStringLiteral("Go back to Quorvantel One and start again."), QStringLiteral("T"));
    invalid.replace(QStringLiteral("Nothing to see here"), QStringLiteral("H"))
        .replace(QStringLiteral("This address only accepts a Quorvantel One sign-in."), QStringLiteral("T"));
    EXPECT_EQ(stale, invalid);
}

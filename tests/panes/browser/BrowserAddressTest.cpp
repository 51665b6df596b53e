#include "panes/browser/BrowserAddress.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QUrl kSearch(QStringLiteral("https://search.example/"));

QString resolved(const QString& typed)
{
    const std::optional<QUrl> url = resolveBrowserAddress(typed, kSearch);
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("<none>");
}

QString searchFor(const char* encodedQuery)
{
    return QStringLiteral("https://search.example/?q=") + QLatin1String(encodedQuery);
}

} // namespace

TEST(BrowserAddress, TypedTextResolvesToAnAddressALocalServerOrASearch)
{
    const struct {
        QString typed;
        QString expected;
    } cases[] = {
        {"", "<none>"},
        {"  \n\t ", "<none>"},
        {"localhost:3000", "http://localhost:3000"},
        {":5173", "http://localhost:5173"},
        {":03000", "http://localhost:3000"},
        {"127.0.0.1:8000/api", "http://127.0.0.1:8000/api"},
        {"0.0.0.0:8080", "http://0.0.0.0:8080"},
        {"LocalHost:3000", "http://localhost:3000"},
        {":5", searchFor("%3A5")},
        {":0", searchFor("%3A0")},
        {":70000", searchFor("%3A70000")},
        {":123456", searchFor("%3A123456")},
        {"Example.COM/Docs", "https://example.com/Docs"}, // a host has no case
        {"example.com/docs", "https://example.com/docs"},
        {"example.com/a b", searchFor("example.com%2Fa%20b")},
        {"localhost:3000/a b", "http://localhost:3000/a%20b"},
        {"HTTP://example.com/A", "http://example.com/A"},
        {"https://example.com/x?y=1#z", "https://example.com/x?y=1#z"},
        {"about:blank", "about:blank"},
        {"10.0.0.10", searchFor("10.0.0.10")},
        {"192.168.1.10:8080", searchFor("192.168.1.10%3A8080")},
        {"http://192.168.1.10:8080", "http://192.168.1.10:8080"},
        {"mailto:someone", searchFor("mailto%3Asomeone")},
        {"javascript:void", searchFor("javascript%3Avoid")},
        {"readme", searchFor("readme")},
        {"c++ templates", searchFor("c%2B%2B%20templates")},
        {"a&b=c", searchFor("a%26b%3Dc")},
        {"example.com/#top", "https://example.com/%23top"},
        {"example.com/100%", "https://example.com/100%25"},
        {"%", searchFor("%25")},
        {"#", searchFor("%23")},
        {"[::1]:5173", "http://[::1]:5173"},
        {"[::1]:5173/app", "http://[::1]:5173/app"},
        {"::1", "http://[::1]"},
        {"::1/x", "http://[::1]/x"},
        {"ex.a", searchFor("ex.a")},
        {".example.com", searchFor(".example.com")},
        {"example.com.", searchFor("example.com.")},
        {"ex_ample.com", searchFor("ex_ample.com")},
        {"exämple.com", searchFor("ex%C3%A4mple.com")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.typed), c.expected) << c.typed.toStdString();
}

TEST(BrowserAddress, SearchNeedsABaseThatParses)
{
    EXPECT_EQ(resolveBrowserAddress(QStringLiteral("readme"), QUrl()), std::nullopt);
    EXPECT_EQ(resolveBrowserAddress(QStringLiteral("example.com"), QUrl()),
              QUrl(QStringLiteral("https://example.com")))
        << "only the search needs the base";
    EXPECT_EQ(defaultWebSearchBase(), QUrl(QStringLiteral("https://duckduckgo.com/")));
}

TEST(BrowserAddress, PortShorthandAndHostNames)
{
    EXPECT_EQ(parseLocalPortShorthand(QStringLiteral(":65535")), 65535);
    EXPECT_EQ(parseLocalPortShorthand(QStringLiteral(":65536")), std::nullopt);
    EXPECT_EQ(parseLocalPortShorthand(QStringLiteral(":00")), std::nullopt);
    EXPECT_EQ(parseLocalPortShorthand(QStringLiteral("3000")), std::nullopt);
    EXPECT_EQ(parseLocalPortShorthand(QStringLiteral(":3O00")), std::nullopt);
    EXPECT_EQ(parseLocalPortShorthand(QString::fromUtf8(":\u0663\u0660\u0660\u0660")), std::nullopt)
        << "ASCII digits only";

    for (const char* yes : {"example.com", "a.b.io", "docs.rs:443", "x.y2", "a.b.c1"})
        EXPECT_TRUE(looksLikeHostName(QLatin1String(yes))) << yes;
    for (const char* no : {"example", "1.2.3.4", "a.b", "a..", ".a.com", "a b.com", "a/b.com"})
        EXPECT_FALSE(looksLikeHostName(QLatin1String(no))) << no;
}

TEST(BrowserAddress, DisplayFormsAndLabels)
{
    const struct {
        const char* url;
        const char* display;
        const char* label; // empty: none
    } cases[] = {
        {"https://www.example.com/", "example.com", "example.com"},
        {"http://localhost:3000/", "localhost:3000", "localhost:3000"},
        {"https://example.com/docs/", "example.com/docs", "example.com"},
        {"http://www.example.com/a?b=c", "example.com/a?b=c", "example.com"},
        {"https://www.example.com:8443/x", "example.com:8443/x", "example.com:8443"},
        {"http://localhost:80", "localhost:80", "localhost"},
        {"https://example.com:443/", "example.com:443", "example.com"},
        {"http://[::1]:5173/", "[::1]:5173", "[::1]:5173"},
        {"about:blank", "about:blank", ""},
        {"file:///Users/me/a.html", "file:///Users/me/a.html", "a.html"},
        {"file:///Users/me/index.html", "file:///Users/me/index.html", "index.html"},
        {"data:text/plain,hi", "data:text/plain,hi", ""},
    };
    for (const auto& c : cases) {
        const QUrl url(QLatin1String(c.url));
        EXPECT_EQ(displayAddress(url), QLatin1String(c.display)) << c.url;
        const std::optional<QString> label = pageLabel(url);
        EXPECT_EQ(label.value_or(QString()), QLatin1String(c.label)) << c.url;
    }
}

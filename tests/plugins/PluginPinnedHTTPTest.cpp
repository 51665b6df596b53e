// The pinned URL check and the policy the marker header carries.
#include "plugins/PluginPinnedHTTP.h"

#include <gtest/gtest.h>

using namespace qv;
namespace pinned = qv::PluginPinnedHTTP;

namespace {

enum class Outcome { pass, https, host, path };

struct ValidateCase {
    const char* name;
    const char* url;
    QStringList hosts;
    QStringList prefixes;
    bool loopback = false;
    std::optional<int> port;
    Outcome outcome;
};

Outcome outcomeOf(const std::optional<PluginGatewayError>& error)
{
    if (!error)
        return Outcome::pass;
    EXPECT_EQ(error->kind(), PluginGatewayError::Kind::denied);
    if (error->description() == pinned::kHTTPSRequiredText)
        return Outcome::https;
    if (error->description() == pinned::kUnexpectedHostText)
        return Outcome::host;
    EXPECT_EQ(error->description(), pinned::kUnexpectedPathText);
    return Outcome::path;
}

const QStringList kAds = {"googleads.googleapis.com"};
const QStringList kAdsPrefix = {"https://googleads.googleapis.com/v25/"};
const QStringList kLocal = {"127.0.0.1", "localhost", "::1"};

const ValidateCase kCases[] = {
    {"plain https", "https://googleads.googleapis.com/v25/customers", kAds, {}, false, {}, Outcome::pass},
    {"mixed-case scheme and host", "HTTPS://GoogleAds.GoogleAPIs.com/any", kAds, {}, false, {}, Outcome::pass},
    {"allowed host in capitals", "https://googleads.googleapis.com/", {"GOOGLEADS.googleapis.COM"}, {}, false, {}, Outcome::pass},
    {"no scheme", "googleads.googleapis.com/v25/", kAds, {}, false, {}, Outcome::https},
    {"plain http", "http://googleads.googleapis.com/v25/", kAds, {}, false, {}, Outcome::https},
    {"ftp", "ftp://googleads.googleapis.com/", kAds, {}, false, {}, Outcome::https},
    {"subdomain", "https://x.googleads.googleapis.com/", kAds, {}, false, {}, Outcome::host},
    {"suffix lookalike", "https://googleads.googleapis.com.evil.test/", kAds, {}, false, {}, Outcome::host},
    {"no host", "https:///v25/", kAds, {}, false, {}, Outcome::host},
    {"remote host on another port", "https://googleads.googleapis.com:8443/v25/", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"remote host on any port without prefixes", "https://googleads.googleapis.com:8443/x", kAds, {}, false, {}, Outcome::pass},
    {"user info before the allowed host", "https://evil.test@googleads.googleapis.com/x", kAds, {}, false, {}, Outcome::pass},
    {"allowed host as user info", "https://googleads.googleapis.com@evil.test/v25/", kAds, kAdsPrefix, false, {}, Outcome::host},
    {"user info breaks the prefix", "https://u:p@googleads.googleapis.com/v25/x", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"under the prefix", "https://googleads.googleapis.com/v25/customers:search?x=1", kAds, kAdsPrefix, false, {}, Outcome::pass},
    {"prefix without its trailing slash", "https://googleads.googleapis.com/v25", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"prefix compared with case", "https://GOOGLEADS.googleapis.com/v25/x", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"sibling path", "https://googleads.googleapis.com/v250/x", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"dot dot", "https://googleads.googleapis.com/v25/../other", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"dot", "https://googleads.googleapis.com/v25/./x", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"trailing dot dot", "https://googleads.googleapis.com/v25/..", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"encoded dot dot", "https://googleads.googleapis.com/v25/%2e%2e/other", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"half-encoded dot dot", "https://googleads.googleapis.com/v25/.%2E/other", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"encoded dot", "https://googleads.googleapis.com/v25/%2E/x", kAds, kAdsPrefix, false, {}, Outcome::path},
    // A backslash makes no URL at all in a strict reading: no host can be trusted.
    {"backslash dot dot", "https://googleads.googleapis.com/v25/..\\other", kAds, kAdsPrefix, false, {}, Outcome::host},
    {"dot dot behind encoded slashes", "https://googleads.googleapis.com/v25/x%2F..%2F..%2Fother", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"dot dot behind an encoded backslash", "https://googleads.googleapis.com/v25/%2e%2e%5Cother", kAds, kAdsPrefix, false, {}, Outcome::path},
    {"an encoded slash alone", "https://googleads.googleapis.com/v25/files/a%2Fb", kAds, kAdsPrefix, false, {}, Outcome::pass},
    {"dot dot without prefixes", "https://googleads.googleapis.com/a/../b", kAds, {}, false, {}, Outcome::path},
    {"dots inside a segment", "https://googleads.googleapis.com/v25/a..b/.x/x./file.json", kAds, kAdsPrefix, false, {}, Outcome::pass},
    {"dot dot in the query", "https://googleads.googleapis.com/v25/x?path=../y", kAds, kAdsPrefix, false, {}, Outcome::pass},
    {"loopback http on its port", "http://127.0.0.1:8000/mcp", kLocal, {}, true, 8000, Outcome::pass},
    {"loopback http on another port", "http://127.0.0.1:22/", kLocal, {}, true, 8000, Outcome::host},
    {"loopback http without a port", "http://127.0.0.1/mcp", kLocal, {}, true, 80, Outcome::host},
    {"loopback http with no port in the policy", "http://127.0.0.1:8000/mcp", kLocal, {}, true, {}, Outcome::host},
    {"loopback https on another port", "https://localhost:22/", kLocal, {}, true, 8000, Outcome::host},
    {"loopback http not allowed", "http://localhost:8000/mcp", kLocal, {}, false, 8000, Outcome::https},
    {"loopback host not listed", "http://127.0.0.1:8000/mcp", {"localhost"}, {}, true, 8000, Outcome::host},
    {"LOCALHOST in capitals", "HTTP://LOCALHOST:8000/mcp", kLocal, {}, true, 8000, Outcome::pass},
    {"IPv6 literal in brackets", "http://[::1]:8000/mcp", kLocal, {}, true, 8000, Outcome::pass},
    {"IPv6 allowed host written with brackets", "http://[::1]:8000/mcp", {"[::1]"}, {}, true, 8000, Outcome::pass},
    {"IPv6 literal without brackets", "http://::1:8000/mcp", kLocal, {}, true, 8000, Outcome::https},
    {"other IPv6 literal", "https://[2001:db8::1]/", kLocal, {}, true, 8000, Outcome::host},
    {"IDN host against its ASCII form", "https://b\u00fccher.example/x", {"xn--bcher-kva.example"}, {}, false, {}, Outcome::pass},
    {"ASCII form against an IDN host", "https://xn--bcher-kva.example/x", {"B\u00dcCHER.example"}, {}, false, {}, Outcome::pass},
    {"IDN lookalike", "https://g\u043e\u043egle.example/", {"google.example"}, {}, false, {}, Outcome::host},
    {"garbage", "::::", kAds, {}, false, {}, Outcome::https},
    {"empty", "", kAds, {}, false, {}, Outcome::https},
};

} // namespace

TEST(PluginPinnedHTTPValidate, Table)
{
    for (const ValidateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> hosts(c.hosts.begin(), c.hosts.end());
        EXPECT_EQ(outcomeOf(pinned::validate(QString::fromUtf8(c.url), hosts, c.prefixes, c.loopback, c.port)),
                  c.outcome);
    }
}

TEST(PluginPinnedHTTPValidate, PrefixesAreTriedInOrder)
{
    const QStringList prefixes = {"https://www.googleapis.com/youtube/v3/", "https://www.googleapis.com/upload/youtube/v3/"};
    const QSet<QString> hosts = {"www.googleapis.com"};
    EXPECT_FALSE(pinned::validate("https://www.googleapis.com/upload/youtube/v3/videos", hosts, prefixes, false));
    EXPECT_TRUE(pinned::validate("https://www.googleapis.com/youtube/v2/videos", hosts, prefixes, false));
}

TEST(PluginPinnedHTTPPolicy, RoundTripsThroughTheMarker)
{
    pinned::Policy policy{{"a.example", "b.example"}, {"https://a.example/v1/"}, true, 8000};
    const QByteArray marker = pinned::encodeMarker(policy);
    EXPECT_FALSE(marker.contains('\n'));
    EXPECT_EQ(QByteArray::fromBase64(marker), policy.toJson());
    const auto decoded = pinned::decodeMarker(marker);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, policy);

    policy.loopbackPort.reset();
    EXPECT_FALSE(policy.toJson().contains("loopbackPort"));
    EXPECT_EQ(*pinned::decodeMarker(pinned::encodeMarker(policy)), policy);
}

TEST(PluginPinnedHTTPPolicy, DecodingRefusals)
{
    const struct {
        const char* name;
        QByteArray json;
        bool accepted;
    } cases[] = {
        {"complete", R"({"allowedHosts":["a"],"allowedPrefixes":[],"allowLoopbackHTTP":false})", true},
        {"extra keys ignored", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":true,"x":{}})", true},
        {"missing loopback flag", R"({"allowedHosts":["a"],"allowedPrefixes":[]})", false},
        {"missing hosts", R"({"allowedPrefixes":[],"allowLoopbackHTTP":false})", false},
        {"missing prefixes", R"({"allowedHosts":[],"allowLoopbackHTTP":false})", false},
        {"flag as a number", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":1})", false},
        {"flag as a string", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":"true"})", false},
        {"hosts as a string", R"({"allowedHosts":"a","allowedPrefixes":[],"allowLoopbackHTTP":false})", false},
        {"a host that is no string", R"({"allowedHosts":["a",1],"allowedPrefixes":[],"allowLoopbackHTTP":false})", false},
        {"prefixes null", R"({"allowedHosts":[],"allowedPrefixes":null,"allowLoopbackHTTP":false})", false},
        {"port out of range", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":true,"loopbackPort":70000})", false},
        {"port with a fraction", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":true,"loopbackPort":80.5})", false},
        {"port as text", R"({"allowedHosts":[],"allowedPrefixes":[],"allowLoopbackHTTP":true,"loopbackPort":"80"})", false},
        {"an array", R"([])", false},
        {"not JSON", "{allowedHosts", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(pinned::Policy::fromJson(c.json)), c.accepted);
        EXPECT_EQ(bool(pinned::decodeMarker(c.json.toBase64())), c.accepted);
    }
    EXPECT_FALSE(pinned::decodeMarker("invalid"));
    EXPECT_FALSE(pinned::decodeMarker(""));
    EXPECT_FALSE(pinned::decodeMarker("e30=*"));
    EXPECT_FALSE(pinned::decodeMarker("!!!!"));
}

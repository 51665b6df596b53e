// Which addresses count as public internet addresses, across the ranges that reach this
// computer, a local network or nothing, in both IPv4 and IPv6 spellings.
#include "net/PublicAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(PublicAddress, OnlyGlobalUnicastRangesArePublic)
{
    const struct {
        const char* address;
        bool isPublic;
    } cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"2606:4700::1111", true},
        {"127.0.0.1", false},
        {"127.200.1.1", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"169.254.169.254", false}, // cloud metadata
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"198.18.0.1", false},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fd00::1", false},
        {"ff02::1", false},
        {"2001:db8::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"64:ff9b::a9fe:a9fe", false}, // 169.254.169.254 through NAT64
        {"64:ff9b::808:808", true},
        {"::127.0.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address(QString::fromLatin1(c.address));
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(qv::isPublicAddress(address), c.isPublic);
    }
    EXPECT_FALSE(qv::isPublicAddress(QHostAddress()));
    EXPECT_FALSE(qv::allAddressesPublic({}));
    EXPECT_FALSE(qv::allAddressesPublic({QHostAddress(QStringLiteral("8.8.8.8")), QHostAddress(QStringLiteral("10.0.0.1"))}));
    EXPECT_TRUE(qv::allAddressesPublic({QHostAddress(QStringLiteral("8.8.8.8")), QHostAddress(QStringLiteral("2606:4700::1111"))}));
}

} // namespace

/*
 * Decides whether an address is public by refusing whatever falls in fixed lists of IPv4 and IPv6
 * ranges. An IPv6 address that carries an IPv4 one is first reduced to its last four bytes and
 * judged again as IPv4. The check over several addresses stops at the first one that fails.
 */
#include "PublicAddress.h"

#include <QPair>

namespace qv {

namespace {

using Subnet = QPair<QHostAddress, int>;

const QList<Subnet>& nonPublicIPv4()
{
    static const QList<Subnet> subnets = [] {
        QList<Subnet> list;
        for (const char* net : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                                "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24", "192.88.99.0/24", "192.168.0.0/16",
                                "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4"})
            list.append(QHostAddress::parseSubnet(QString::fromLatin1(net)));
        return list;
    }();
    return subnets;
}

const QList<Subnet>& nonPublicIPv6()
{
    static const QList<Subnet> subnets = [] {
        QList<Subnet> list;
        for (const char* net : {"::/128", "::1/128", "100::/64", "2001::/23", "2001:db8::/32", "2002::/16",
                                "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8"})
            list.append(QHostAddress::parseSubnet(QString::fromLatin1(net)));
        return list;
    }();
    return subnets;
}

bool inAny(const QHostAddress& address, const QList<Subnet>& subnets)
{
    for (const Subnet& subnet : subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

} // namespace

bool isPublicAddress(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return !inAny(address, nonPublicIPv4());
    // What is neither IPv4 nor IPv6, such as QHostAddress::Any, is refused.
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Joins four bytes, highest first: 10, 0, 0, 1 give 0x0A000001. Casting before the shift keeps
    // a byte of 128 or more from overflowing int.
    auto embedded = [&bytes](int from) {
        return QHostAddress(quint32(bytes[from]) << 24 | quint32(bytes[from + 1]) << 16 | quint32(bytes[from + 2]) << 8
                            | quint32(bytes[from + 3]));
    };
    // ::ffff:a.b.c.d (mapped) and 64:ff9b::a.b.c.d (translated) reach the IPv4 address.
    bool ok = false;
    address.toIPv4Address(&ok);
    if (ok)
        return isPublicAddress(embedded(12));
    if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("64:ff9b::/96"))))
        return isPublicAddress(embedded(12));
    // ::a.b.c.d, the deprecated compatible form, is judged by its IPv4 part too.
    if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("::/96"))))
        return isPublicAddress(embedded(12));
    return !inAny(address, nonPublicIPv6());
}

bool allAddressesPublic(const QList<QHostAddress>& addresses)
{
    // An empty list would otherwise fall through the loop to true.
    if (addresses.isEmpty())
        return false;
    for (const QHostAddress& address : addresses) {
        if (!isPublicAddress(address))
            return false;
    }
    return true;
}

} // namespace qv

#pragma once

#include <QHostAddress>
#include <QList>

namespace qv {

// Whether an address is reachable on the public internet: not this computer, not a private,
// shared, link-local, multicast, reserved or documentation range, in IPv4 or IPv6 (an IPv4
// address written inside IPv6, mapped or translated, is judged as the IPv4 address). What
// the app fetches without being asked must only ever reach such an address.
bool isPublicAddress(const QHostAddress& address);

// True when the list is not empty and every address in it is public.
bool allAddressesPublic(const QList<QHostAddress>& addresses);

} // namespace qv

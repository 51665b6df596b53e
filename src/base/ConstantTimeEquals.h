#pragma once

#include <QByteArrayView>

namespace qv {

// Whether two secrets are equal, taking the same time wherever they first differ, so that a
// caller cannot learn a secret a byte at a time by timing its answers. Only the length may
// show: different lengths are unequal at once.
bool constantTimeEquals(QByteArrayView offered, QByteArrayView secret);

} // namespace qv

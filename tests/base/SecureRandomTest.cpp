#include "base/SecureRandom.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SecureRandom, GivesTheRequestedCountOfFreshBytes)
{
    for (qsizetype n : {0, 1, 32, 4096}) {
        auto r = secureRandomBytes(n);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->size(), n);
    }
    const QByteArray a = secureRandomBytes(32).value();
    const QByteArray b = secureRandomBytes(32).value();
    EXPECT_NE(a, b);
    EXPECT_NE(a, QByteArray(32, '\0'));
}

TEST(SecureRandom, NegativeCountIsAnErrorWithAStatus)
{
    auto r = secureRandomBytes(-1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, CredentialStoreError::randomFailed);
    EXPECT_NE(r.error().status, 0);
}

// Restored ledgers with hostile trees, then operation sequences, all decoded from the
// input: every invariant of the ledger holds after every step, and nothing crashes at the
// tree limits.
#include "panes/PaneModelDriver.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qv::test::ByteReader in(data, size);
    qv::test::PaneModelDriver driver;
    const QString failure = driver.run(in);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}

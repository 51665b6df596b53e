#include "UuidSource.h"

namespace qv {

namespace {
class RandomUuids final : public UuidSource {
public:
    QUuid next() override { return QUuid::createUuid(); }
};
} // namespace

UuidSource& UuidSource::system()
{
    static RandomUuids source;
    return source;
}

} // namespace qv

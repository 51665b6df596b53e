// The Google Ads texts that reach a request: a GAQL query bounded by a row cap, a customer
// id and a resource name. The first byte picks the cap; the rest is the text. A bounded
// query ends in " LIMIT n" with n no larger than the cap, and bounding it again keeps n;
// a customer id is at most 12 ASCII digits; a resource name that passes stays
// inside "customers/" without ".." or "//".
#include "plugins/vendors/GoogleAdsRules.h"

#include "support/FuzzInput.h"

#include <QRegularExpression>

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t cap = 1 + qv::fuzz::take<uint8_t>(data, size) % 200;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString bounded = qv::applyGAQLLimit(text, cap);
    static const QRegularExpression tail(QStringLiteral(" LIMIT ([0-9]+)\\z"));
    const QRegularExpressionMatch match = tail.match(bounded);
    require(match.hasMatch());
    bool ok = false;
    const qlonglong limit = match.captured(1).toLongLong(&ok);
    require(ok && limit >= 0 && limit <= cap);
    // Bounding again keeps the number; only white space before the clause may shrink once.
    const QString again = qv::applyGAQLLimit(bounded, cap);
    require(again.endsWith(QStringLiteral(" LIMIT ") + match.captured(1)));
    require(qv::applyGAQLLimit(again, cap) == again);

    if (const std::optional<QString> id = qv::normalizedCustomerID(text)) {
        require(!id->isEmpty() && id->size() <= 12);
        for (const QChar c : *id)
            require(c >= u'0' && c <= u'9');
        require(qv::normalizedCustomerID(*id) == id);
    }

    if (qv::isValidResourceName(text)) {
        require(text.startsWith(QLatin1String("customers/")) && text.size() <= 200);
        require(!text.contains(QLatin1String("..")) && !text.contains(QLatin1String("//")));
        require(!text.contains(u'?') && !text.contains(u'#') && !text.contains(u'%') && !text.contains(u' '));
    }
    return 0;
}

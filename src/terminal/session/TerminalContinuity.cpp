#include "terminal/session/TerminalContinuity.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"

namespace qv {

Expected<TerminalContinuity, JSONDecodeError> TerminalContinuity::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    const QString provider = r.required<QString>(u"provider");
    TerminalContinuity c;
    c.nativeSessionID = r.required<QUuid>(u"nativeSessionID");
    if (!r.hasFailed()) {
        if (auto agent = CodingAgent::fromRawValue(provider))
            c.provider = *agent;
        else
            r.fail(u"provider", QStringLiteral("unknown agent \"%1\"").arg(provider));
    }
    return r.result(c);
}

QJsonValue TerminalContinuity::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"provider", provider.rawValue());
    w.set(u"nativeSessionID", nativeSessionID);
    return w;
}

} // namespace qv

/*
 * Writes the control messages that go to the streaming helper and reads the one kind that comes
 * back. Each encoder builds a JSON object and hands it to `framed`, which puts the tag byte in
 * front; positions pass through `unit` first. `decodeControlMessage` goes the other way, checking
 * the tag before it parses, and shares the orientation spellings with the encoder through
 * `rawValue`. The functions keep no state, so they can be called in any order.
 */
#include "SimulatorControlProtocol.h"

#include "app/store/JSONObjectReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace qv {

namespace {

QByteArray framed(char tag, const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so the compact form is the sorted-keys form.
    return QByteArray(1, tag) + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

double unit(double value)
{
    // Written as a negated test because every comparison with NaN is false: `value < 0.0` would
    // let NaN through, and JSON has no number for it. So -0.1 gives 0, 1.2 gives 1 and 0.4 stays.
    if (!(value >= 0.0))
        return 0.0; // below 0, and NaN
    return std::min(value, 1.0);
}

} // namespace

QString rawValue(SimulatorOrientation orientation)
{
    switch (orientation) {
    case SimulatorOrientation::portrait: return QStringLiteral("portrait");
    case SimulatorOrientation::portraitUpsideDown: return QStringLiteral("portrait_upside_down");
    case SimulatorOrientation::landscapeLeft: return QStringLiteral("landscape_left");
    case SimulatorOrientation::landscapeRight: return QStringLiteral("landscape_right");
    }
    return {};
}

std::optional<SimulatorOrientation> simulatorOrientationFromRawValue(const QString& raw)
{
    // Searches by way of `rawValue`, so the spellings stand in one place and match exactly, case
    // included. A new orientation must be added to this list too, or it could be sent but not read
    // back.
    for (SimulatorOrientation o : {SimulatorOrientation::portrait, SimulatorOrientation::portraitUpsideDown,
                                   SimulatorOrientation::landscapeLeft, SimulatorOrientation::landscapeRight}) {
        if (rawValue(o) == raw)
            return o;
    }
    return std::nullopt;
}

QByteArray encodeTouchMessage(SimulatorTouchType type, std::optional<int> edge, double x, double y)
{
    // Indexed by the enum's value, so the order here must stay that of `SimulatorTouchType`.
    static const char* const kTypes[] = {"begin", "move", "end"};
    QJsonObject object{{QStringLiteral("type"), QLatin1String(kTypes[int(type)])},
                       {QStringLiteral("x"), unit(x)},
                       {QStringLiteral("y"), unit(y)}};
    // Without an edge the key is left out, not sent as null. A begin at (0.25, 0.5) with edge 3
    // becomes byte 0x03 and then {"edge":3,"type":"begin","x":0.25,"y":0.5}.
    if (edge)
        object.insert(QStringLiteral("edge"), *edge);
    return framed(SimulatorControl::kTouchTag, object);
}

QByteArray encodeKeyMessage(SimulatorKeyDirection direction, int usage)
{
    return framed(SimulatorControl::kKeyTag,
                  QJsonObject{{QStringLiteral("type"), direction == SimulatorKeyDirection::down ? QStringLiteral("down") : QStringLiteral("up")},
                              {QStringLiteral("usage"), usage}});
}

QByteArray encodeOrientationMessage(SimulatorOrientation orientation)
{
    return framed(SimulatorControl::kOrientationTag, QJsonObject{{QStringLiteral("orientation"), rawValue(orientation)}});
}

QByteArray encodeScrollMessage(double dx, double dy, double x, double y)
{
    return framed(SimulatorControl::kScrollTag, QJsonObject{{QStringLiteral("dx"), dx},
                                                            {QStringLiteral("dy"), dy},
                                                            {QStringLiteral("x"), unit(x)},
                                                            {QStringLiteral("y"), unit(y)}});
}

QByteArray encodeButtonMessage(SimulatorButton button)
{
    return framed(SimulatorControl::kButtonTag,
                  QJsonObject{{QStringLiteral("button"), button == SimulatorButton::home ? QStringLiteral("home") : QStringLiteral("lock")}});
}

std::optional<SimulatorScreenConfig> decodeControlMessage(QByteArrayView message)
{
    // The cast matters where char is signed: byte 0x82 would then read as -126 and never equal the
    // tag's 130.
    if (message.isEmpty() || static_cast<unsigned char>(message.front()) != SimulatorControl::kScreenConfigTag)
        return std::nullopt;
    QJsonParseError error;
    // Skipping one byte is valid because the message isn't empty here. A tag with nothing after it
    // fails as a parse error.
    const QJsonDocument document = QJsonDocument::fromJson(message.sliced(1).toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    JSONObjectReader r(document.object());
    SimulatorScreenConfig config;
    config.width = r.required<int>(u"width");
    config.height = r.required<int>(u"height");
    // A missing orientation is fine and leaves the field unset, but a spelling we don't know
    // rejects the whole message.
    if (const std::optional<QString> raw = r.optional<QString>(u"orientation")) {
        config.orientation = simulatorOrientationFromRawValue(*raw);
        if (!config.orientation)
            return std::nullopt;
    }
    // The reader remembers a failed read, so one check after the last field covers them all.
    if (r.hasFailed())
        return std::nullopt;
    return config;
}

} // namespace qv

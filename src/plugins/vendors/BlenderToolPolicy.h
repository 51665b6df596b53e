#pragma once

#include "base/Expected.h"
#include "plugins/PluginConnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace qv {

// Blender's tools reach the official add-on on a loopback socket: one JSON command per
// connection, each way framed by a single zero byte. These are the pure pieces of that
// plugin; the classifier and the approval summary are declared with the other plugins'.

// The read-only script the probe and get_scene_info run; it names at most 80 objects.
extern const char* const kBlenderSceneScript;

// Lower-cased, with the gateway's and the add-on's own prefixes removed wherever they
// stand, and "-" read as "_".
QString normalizedBlenderToolName(const QString& name);

// {"type": "execute", "code": code, "strict_json": strict}.
QJsonObject blenderCommand(const QString& code, bool strictJSON);

// The reply in what was received: the text before the first zero byte, which must be one
// JSON object. Anything after the zero byte is ignored.
Expected<QJsonObject, PluginConnectionError> blenderReplyFromFrame(const QByteArray& received);

// Whether the add-on refused the command ("status" is "error", in any case).
bool blenderReplyIsError(const QJsonObject& reply);

// The account the probe shows: "Blender <version>", and the open file's name or the
// add-on's address for an unsaved scene.
Expected<PluginAccount, PluginConnectionError> blenderProbeAccount(const QJsonObject& reply);

// A successful reply as the tool's text: sorted compact JSON, over 65,536 characters cut to
// that many and marked with "…". Only the kept characters are counted.
QString blenderToolResultText(const QJsonObject& reply);

} // namespace qv

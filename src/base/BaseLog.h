#pragma once

#include <QLoggingCategory>

namespace qv::BaseLog {

// The categories the base logs under. They carry the application's own category names
// ("ai.quorvantel.one.app" and "ai.quorvantel.one.store"), which are what filter rules and the
// log sink go by, so the base's messages read as the app's and the store's without the base
// depending on the layer above it that lists every category.
const QLoggingCategory& app();
const QLoggingCategory& store();

} // namespace qv::BaseLog

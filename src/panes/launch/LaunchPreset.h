#pragma once

#include "panes/launch/AgentRole.h"
#include "panes/launch/LaunchSlot.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// A built-in launch shape: how many sessions, which agent, and which roles the first
// sessions play. The table is fixed; the wizard compares presets by `id`.
struct LaunchPreset {
    QString id;
    QString name;
    QString blurb;
    QString icon;
    CodingAgent defaultAgent = CodingAgent::claude;
    int count = 1;
    QList<AgentRole> roles;

    bool operator==(const LaunchPreset&) const = default;

    // Solo, Pair, Workbench and Swarm, in display order; built once.
    static const QList<LaunchPreset>& all();
    static const LaunchPreset& solo();
    static const LaunchPreset& swarm();
    static const LaunchPreset* find(const QString& id);

    // The sessions a launch starts, in order (named apart from Qt's `slots` keyword). `preset` none is a custom launch. Every slot
    // gets the same trimmed task; count 0 or below gives none.
    static QList<LaunchSlot> launchSlots(const LaunchPreset* preset, CodingAgent agent, int count, const QString& task);
};

size_t qHash(const LaunchPreset& preset, size_t seed = 0);

} // namespace qv

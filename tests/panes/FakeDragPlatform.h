#pragma once

#include "panes/PaneDragController.h"
#include "panes/PaneDragPlatform.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QRectF>

#include <map>
#include <memory>

namespace qv::test {

// Views and windows as plain objects with a rectangle, a window and a hidden flag; the
// cursor stack and the local event monitors are counted.
class FakeDragPlatform final : public PaneDragPlatform {
public:
    struct View {
        const QObject* window = nullptr;
        QRectF rect;
        bool hidden = false;
    };

    // A view owned by the platform until `kill` destroys it.
    QObject* view(const QObject* window, QRectF rect, bool hidden = false)
    {
        auto object = std::make_unique<QObject>();
        QObject* raw = object.get();
        m_views[raw] = {window, rect, hidden};
        m_owned.emplace(raw, std::move(object));
        return raw;
    }
    void kill(QObject* view)
    {
        m_views.remove(view);
        m_owned.erase(view);
    }
    View& at(QObject* view) { return m_views[view]; }

    const QObject* window(const QObject* view) const override { return m_views.value(view).window; }
    QRectF windowRect(const QObject* view) const override { return m_views.value(view).rect; }
    bool isHidden(const QObject* view) const override { return m_views.value(view).hidden; }
    QPointF mapFromWindow(const QObject* view, QPointF point) const override
    {
        return point - m_views.value(view).rect.topLeft();
    }
    bool isLeftPress(const QEvent& event) const override { return event.type() == QEvent::MouseButtonPress; }
    bool isLeftRelease(const QEvent& event) const override { return event.type() == QEvent::MouseButtonRelease; }
    void pushClosedHand() override { ++pushes; }
    void popCursor() override { ++pops; }

    // The controller's monitor installation: handlers kept here and fired by `send`.
    EventMonitor::InstallLocal installer()
    {
        return [this](const EventTypeMask& mask, EventMonitor::LocalHandler handler) {
            const EventMonitorToken token = ++m_nextToken;
            monitors[token] = {mask, std::move(handler)};
            return std::optional<EventMonitorToken>(token);
        };
    }
    EventMonitor::Remove remover()
    {
        return [this](EventMonitorToken token) { monitors.erase(token); };
    }
    std::unique_ptr<PaneDragController> controller()
    {
        return std::make_unique<PaneDragController>(*this, installer(), remover());
    }
    // Passes a left press or release through every monitor; each must hand it back.
    bool send(QEvent::Type type)
    {
        QEvent event(type);
        std::vector<EventMonitorToken> order;
        for (const auto& [token, entry] : monitors) {
            if (entry.first.contains(type))
                order.push_back(token);
        }
        for (EventMonitorToken token : order) {
            auto it = monitors.find(token);
            if (it == monitors.end())
                continue;
            const auto handler = it->second.second;
            if (handler(nullptr, &event) != &event)
                return false;
        }
        return true;
    }

    int pushes = 0;
    int pops = 0;
    std::map<EventMonitorToken, std::pair<EventTypeMask, EventMonitor::LocalHandler>> monitors;

private:
    QHash<const QObject*, View> m_views;
    std::map<QObject*, std::unique_ptr<QObject>> m_owned;
    EventMonitorToken m_nextToken = 0;
};

} // namespace qv::test

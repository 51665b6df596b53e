#pragma once

// A thread pane session whose turns run through the real chat engine on the wall clock
// and the real flush timer; the test puts its stand-in tools on the launch PATH.
#include "ThreadSessionFixture.h"

#include "terminal/agents/AgentLaunchCache.h"

namespace qv::test {

class RealEngineThreadFixture : public ThreadSessionFixture {
protected:
    void TearDown() override { AgentLaunchCache::shared().store({}, {}); }

    std::shared_ptr<ThreadSessionServices> services() override
    {
        auto s = ThreadSessionFixture::services();
        s->makeEngine = &ThreadEngineLease::makeChatEngine;
        s->singleShot = ThreadSessionServices::standard()->singleShot;
        s->now = [] { return QDateTime::currentDateTimeUtc(); };
        return s;
    }
};

} // namespace qv::test

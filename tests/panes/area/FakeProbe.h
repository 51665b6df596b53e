#pragma once

#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qv::test {

// An agent availability whose login shell reports the given tools installed, after a pause
// when asked to, so a test sees the launcher before and after the probe.
class FakeProbe {
public:
    explicit FakeProbe(const QStringList& tools, double pauseSeconds = 0)
    {
        QString paths;
        for (const QString& tool : tools)
            paths += tool + "\\t/x/" + tool + "\\0";
        const QString path = m_dir.filePath("shell");
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nsleep " + QString::number(pauseSeconds) + "\nprintf '__QVONE_ENV__\\0PATH=/x\\0__QVONE_PATHS__\\0"
                      + paths + "'\n").toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        agents = std::make_unique<AgentAvailability>(
            AgentAvailability::Options{path, std::chrono::milliseconds(5000), &m_cache});
    }

    // Probes now and waits for the answer.
    void run()
    {
        agents->probe();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agents->hasProbed(); }, 10000));
    }

    std::unique_ptr<AgentAvailability> agents;

private:
    QTemporaryDir m_dir;
    AgentLaunchCache m_cache;
};

} // namespace qv::test

#pragma once

#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "support/FileFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace qv::test {

// An availability record whose probe has run, against a stand-in login shell that reports
// Codex and Gemini CLI only; probed once per program.
inline AgentAvailability& probedAvailability()
{
    static QTemporaryDir folder;
    static AgentLaunchCache cache;
    static AgentAvailability* availability = [] {
        const QString shell = folder.filePath(QStringLiteral("fakesh"));
        writeFile(shell, "#!/bin/sh\nprintf '__QVONE_ENV__\\0PATH=/x\\0__QVONE_PATHS__\\0codex\\t/x/codex\\0"
                         "gemini\\t/x/gemini\\0'\n");
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto* probe = new AgentAvailability({shell, std::chrono::milliseconds(5000), &cache});
        probe->probe(true);
        EXPECT_TRUE(QTest::qWaitFor([probe] { return probe->hasProbed(); }, 10000));
        return probe;
    }();
    return *availability;
}

} // namespace qv::test

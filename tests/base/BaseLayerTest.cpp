#include "base/BaseLog.h"
#include "telemetry/log/PerfCategory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;

// The base is the floor: nothing in it may include a header of a layer above it.
TEST(BaseLayer, IncludesNothingAboveItself)
{
    const QString source = qEnvironmentVariable("QV_SOURCE_DIR");
    if (source.isEmpty())
        GTEST_SKIP() << "run outside ctest";
    const QDir base(source + QStringLiteral("/src/base"));
    const QStringList files = base.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                     QRegularExpression::MultilineOption);
    for (const QString& name : files) {
        QFile file(base.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = include.globalMatch(text); it.hasNext();) {
            const QString header = it.next().captured(1);
            EXPECT_TRUE(!header.contains(QLatin1Char('/')) || header.startsWith(QLatin1String("base/")))
                << name.toStdString() << " includes " << header.toStdString();
        }
    }
}

// The base's messages land in the very categories the rest of the app logs to.
TEST(BaseLayer, LogsUnderTheAppsOwnCategoryNames)
{
    EXPECT_STREQ(BaseLog::app().categoryName(), Perf::logger(PerfCategory::app).categoryName());
    EXPECT_STREQ(BaseLog::store().categoryName(), Perf::logger(PerfCategory::store).categoryName());
}

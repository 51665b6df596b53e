// The keyed rows model under the model tester: each key keeps its row across updates, new
// keys go in at their place, gone keys leave, a changed order moves rows, and only the
// roles that changed are reported.
#include "ui/kit/KeyedRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QList<QVariantMap> rows(const char* spec)
{
    QList<QVariantMap> out;
    for (const QString& word : QString::fromLatin1(spec).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(u'=');
        out << QVariantMap{{"key", parts.at(0)}, {"value", parts.value(1)}};
    }
    return out;
}

QString keys(const KeyedRowsModel& model)
{
    QStringList out;
    for (const QVariantMap& r : model.rows())
        out << r.value("key").toString() + u'=' + r.value("value").toString();
    return out.join(u' ');
}

} // namespace

TEST(KeyedRowsModel, AppliesEachStepByKeyWithoutReset)
{
    KeyedRowsModel model({"key", "value"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const struct {
        const char* next;
        const char* expected;
    } steps[] = {
        {"a=1 b=1 c=1", "a=1 b=1 c=1"},
        {"a=1 x=1 b=1 c=2", "a=1 x=1 b=1 c=2"}, // inserted at its place, c changed
        {"x=1 c=2", "x=1 c=2"},                 // removals at both ends
        {"c=2 y=1 x=1", "c=2 y=1 x=1"},         // a move and an insert
        {"c=2 c=9 y=1", "c=2 y=1"},             // a repeated key keeps its first row
        {"", ""},
    };
    for (const auto& step : steps) {
        model.setRows(rows(step.next));
        EXPECT_EQ(keys(model), QLatin1String(step.expected)) << step.next;
    }
    EXPECT_TRUE(reset.isEmpty());
}

TEST(KeyedRowsModel, ReportsOnlyChangedRowsAndRoles)
{
    KeyedRowsModel model({"key", "value", "other"});
    model.setRows(rows("a=1 b=1"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    model.setRows(rows("a=1 b=2"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::UserRole + 1});
    model.setRows(model.rows());
    EXPECT_EQ(changed.size(), 1) << "the same maps are no change";
    EXPECT_TRUE(moved.isEmpty());
}

// The sidebar's archived chats as a list model over an archive on a clock the test moves.
#include "chat/ArchivedChatStore.h"
#include "chat/ArchivedChatsModel.h"

#include "support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class ArchivedChatsModelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<ArchivedChatStore>(QUrl::fromLocalFile(path()), [this] { return clock; });
    }
    QString path() const { return dir.filePath(ArchivedChatStore::kFileName); }

    // Archived `secondsAgo` before now.
    QUuid archive(const char* title, qint64 secondsAgo)
    {
        ChatThread thread(CodingAgent::claude);
        thread.setTitle(q(title));
        clock = kNow.addSecs(-secondsAgo);
        EXPECT_TRUE(store->archive(thread));
        clock = kNow;
        return thread.id();
    }
    std::unique_ptr<ArchivedChatsModel> makeModel()
    {
        auto model = std::make_unique<ArchivedChatsModel>(store.get(), [this](const QUuid& id) { restored.append(id); });
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
        return model;
    }
    QVariant at(const ArchivedChatsModel& model, int row, int role) const { return model.data(model.index(row), role); }

    QTemporaryDir dir;
    QDateTime clock = kNow;
    std::unique_ptr<ArchivedChatStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<QUuid> restored;
};

TEST_F(ArchivedChatsModelTest, RowsComeNewestFirstWithTheirDaysLeftBehindAFoldedHeader)
{
    const auto empty = makeModel();
    EXPECT_EQ(empty->count(), 0) << "no archived chats: the section draws nothing";

    archive("almost gone", 29 * 86'400 + 23 * 3'600);
    archive("a day left", 28 * 86'400 + 12 * 3'600);
    const QUuid newest = archive("an hour old", 3'600);
    const auto model = makeModel();
    EXPECT_EQ(model->count(), 3);
    EXPECT_FALSE(model->expanded());
    model->toggle();
    EXPECT_TRUE(model->expanded());

    const QStringList titles{at(*model, 0, ArchivedChatsModel::TitleRole).toString(),
                             at(*model, 1, ArchivedChatsModel::TitleRole).toString(),
                             at(*model, 2, ArchivedChatsModel::TitleRole).toString()};
    EXPECT_EQ(titles, (QStringList{q("an hour old"), q("a day left"), q("almost gone")}));
    EXPECT_EQ(at(*model, 0, ArchivedChatsModel::DaysTextRole).toString(), q("29 days left"));
    EXPECT_EQ(at(*model, 1, ArchivedChatsModel::DaysTextRole).toString(), q("1 day left"));
    EXPECT_EQ(at(*model, 2, ArchivedChatsModel::DaysTextRole).toString(), q("Deleted today"));
    EXPECT_EQ(at(*model, 0, ArchivedChatsModel::RestoreHelpRole).toString(), q("Restore an hour old"));
    EXPECT_EQ(at(*model, 0, ArchivedChatsModel::ThreadIDRole).toString(), newest.toString(QUuid::WithoutBraces));

    model->restore(newest.toString(QUuid::WithoutBraces));
    EXPECT_EQ(restored, QList<QUuid>{newest});
}

TEST_F(ArchivedChatsModelTest, DeletingForGoodAsksFirstAndCancelKeepsTheChat)
{
    const QUuid only = archive("Release notes", 60);
    const auto model = makeModel();
    QSignalSpy count(model.get(), &ArchivedChatsModel::countChanged);

    model->requestDelete(only.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(model->confirmingDelete());
    EXPECT_EQ(model->deleteQuestion(), q("Delete \u201CRelease notes\u201D permanently?"));
    EXPECT_EQ(model->deleteDetail(), q("It can't be restored."));
    model->cancelDelete();
    EXPECT_FALSE(model->confirmingDelete());
    EXPECT_EQ(store->entries().size(), 1);
    EXPECT_EQ(model->count(), 1);

    model->requestDelete(only.toString(QUuid::WithoutBraces));
    model->confirmDelete();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_EQ(model->count(), 0);
    EXPECT_EQ(count.count(), 1);
}

TEST_F(ArchivedChatsModelTest, AFailedSaveShowsAWarningLineUntilTheNextGoodSave)
{
    const QUuid kept = archive("Kept", 60);
    const auto model = makeModel();
    QSignalSpy warning(model.get(), &ArchivedChatsModel::warningChanged);
    QFile::remove(path());
    ASSERT_TRUE(QDir().mkpath(path()));

    model->requestDelete(kept.toString(QUuid::WithoutBraces));
    model->confirmDelete();
    EXPECT_EQ(model->count(), 1) << "a delete that could not be saved is taken back";
    EXPECT_EQ(model->warning(), q("Archived chats couldn't be saved to archived-chats.json."));

    QDir(path()).removeRecursively();
    archive("Another", 10);
    EXPECT_TRUE(model->warning().isEmpty());
    EXPECT_EQ(warning.count(), 2);
    EXPECT_EQ(model->count(), 2);
}

} // namespace

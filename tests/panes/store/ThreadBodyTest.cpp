// What a thread pane's body asks of its session: staging dropped files into the pane's own
// folder, removing only the copies staging made, and the plan toggle by provider.
#include "ThreadSessionFixture.h"

#include "chat/ChatEngineProfile.h"
#include "chat/LocalFileAttachment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace qv;
using namespace qv::test;

namespace {

using ThreadBody = ThreadSessionFixture;

QString writeFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("notes\n");
    return path;
}

TEST_F(ThreadBody, StagedCopiesGoOnRemovalAndOtherFilesStay)
{
    auto session = make();
    const QString outside = writeFile(dir.filePath(QStringLiteral("outside.txt")));
    auto staged = session->attachFiles({QUrl::fromLocalFile(outside)});
    ASSERT_TRUE(staged.has_value());
    ASSERT_EQ(staged->size(), 1);
    const LocalFileAttachment copy = staged->first();
    // Staging copies files from outside the workspace into chat-attachments/<UPPER-UUID>.
    EXPECT_TRUE(copy.path.contains(QStringLiteral("/chat-attachments/")
                                   + paneID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('/')))
        << copy.path.toStdString();
    ASSERT_TRUE(QFile::exists(copy.path));

    session->removeAttachment(copy);
    EXPECT_FALSE(QFile::exists(copy.path));

    LocalFileAttachment elsewhere;
    elsewhere.path = outside;
    elsewhere.displayName = QStringLiteral("outside.txt");
    session->removeAttachment(elsewhere);
    EXPECT_TRUE(QFile::exists(outside)) << "a file the user attached from elsewhere is never deleted";

    // A look-alike folder beside the pane's own is not the pane's.
    const QString lookalike = dir.filePath(QStringLiteral("data/chat-attachments/")
                                           + paneID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-x"));
    QDir().mkpath(lookalike);
    elsewhere.path = writeFile(lookalike + QStringLiteral("/kept.txt"));
    session->removeAttachment(elsewhere);
    EXPECT_TRUE(QFile::exists(elsewhere.path));
}

TEST_F(ThreadBody, PlanNeedsAProviderThatPlans)
{
    for (CodingAgent provider : {CodingAgent::claude, CodingAgent::codex}) {
        auto session = make(std::nullopt, provider);
        const bool supported = ChatEngineProfile::forAgent(provider)->supportsPlan;
        const QDateTime updated = session->thread().updatedAt();
        session->setPlan(true);
        EXPECT_EQ(session->thread().plan(), supported) << provider.rawValue().toStdString();
        EXPECT_EQ(session->thread().updatedAt(), updated);
        session->setPlan(false);
        EXPECT_FALSE(session->thread().plan());
    }
}

} // namespace

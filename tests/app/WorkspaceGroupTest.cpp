#include "app/workspaces/WorkspaceGroup.h"

#include <QSharedPointer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for the terminal pane's model: a shared object with the workspace it belongs to.
struct FakeSession {
    QString workspaceID;
    QString workspaceName;
};
using Session = QSharedPointer<FakeSession>;

Session session(const char* id, const char* name)
{
    return Session::create(FakeSession{QString::fromLatin1(id), QString::fromLatin1(name)});
}

} // namespace

TEST(WorkspaceGroup, GroupsByWorkspaceInFirstSeenOrder)
{
    EXPECT_TRUE(WorkspaceGroup<Session>::group({}).isEmpty());

    const Session b1 = session("/w/b", "B");
    const Session a = session("/w/a", "A");
    const Session b2 = session("/w/b", "B renamed since");
    const auto groups = WorkspaceGroup<Session>::group({b1, a, b2});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, QStringLiteral("/w/b"));
    EXPECT_EQ(groups[0].name, QStringLiteral("B")); // the first session's name
    EXPECT_EQ(groups[0].sessions, (QList<Session>{b1, b2}));
    EXPECT_EQ(groups[1].id, QStringLiteral("/w/a"));
    EXPECT_EQ(groups[1].sessions, QList<Session>{a});
}

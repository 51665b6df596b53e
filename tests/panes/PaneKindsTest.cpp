#include "PaneTestSupport.h"

#include "panes/ComposerHostMetrics.h"
#include "panes/PaneCloseOutcome.h"
#include "panes/PaneCloseRequest.h"
#include "panes/PaneKind.h"
#include "panes/PaneOccupant.h"
#include "panes/PaneOverlay.h"
#include "panes/PaneRoom.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

// Stands in for the live sessions until each kind lands.
class StubOccupant final : public PaneOccupant {
public:
    StubOccupant(PaneKind kind, std::optional<QStringList> unsaved = std::nullopt)
        : m_kind(kind), m_unsaved(std::move(unsaved))
    {
    }
    QUuid id() const override { return uuid(42); }
    PaneKind kind() const override { return m_kind; }
    QString workspaceID() const override { return QStringLiteral("/work/w"); }
    std::optional<QStringList> unsavedDocumentNames() const override { return m_unsaved; }
    PaneDragGhost dragGhost() const override
    {
        return {QStringLiteral("Files"), PaneDragGhost::Mark::files(), PaneDragGhost::Liveness::idle};
    }

private:
    PaneKind m_kind;
    std::optional<QStringList> m_unsaved;
};

} // namespace

TEST(PaneKinds, RawValuesAreExact)
{
    QStringList raw;
    for (PaneKind kind : allPaneKinds())
        raw << rawValue(kind);
    EXPECT_EQ(raw, (QStringList{"terminal", "browser", "thread", "simulator", "files", "canvas"}));
    for (PaneKind kind : allPaneKinds())
        EXPECT_EQ(paneKindFromRawValue(rawValue(kind)), kind);
    EXPECT_FALSE(paneKindFromRawValue(QStringLiteral("Terminal")));
    EXPECT_FALSE(paneKindFromRawValue(QString()));
    EXPECT_EQ(qHash(PaneKind::files, 1), qHash(QStringLiteral("files"), 1));
}

TEST(PaneKinds, ACloseRequestNeedsUnsavedDocuments)
{
    const auto files = PaneCloseRequest::forOccupant(
        StubOccupant(PaneKind::files, QStringList{QStringLiteral("main.cpp"), QStringLiteral("README.md")}));
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (PaneCloseRequest{uuid(42), PaneKind::files, {"main.cpp", "README.md"}}));
    EXPECT_NE(*files, (PaneCloseRequest{uuid(42), PaneKind::files, {"README.md", "main.cpp"}})) << "names in order";

    EXPECT_FALSE(PaneCloseRequest::forOccupant(StubOccupant(PaneKind::files)));
    EXPECT_FALSE(PaneCloseRequest::forOccupant(StubOccupant(PaneKind::terminal)));
    const auto empty = PaneCloseRequest::forOccupant(StubOccupant(PaneKind::files, QStringList{}));
    ASSERT_TRUE(empty) << "a present but empty list still asks";
    EXPECT_TRUE(empty->documentNames.isEmpty());
}

TEST(PaneKinds, CloseOutcomesCompareCaseAndPayload)
{
    const PaneCloseRequest request{uuid(1), PaneKind::files, {"a"}};
    EXPECT_EQ(PaneCloseOutcome::closed(uuid(1)), PaneCloseOutcome::closed(uuid(1)));
    EXPECT_NE(PaneCloseOutcome::closed(uuid(1)), PaneCloseOutcome::closed(uuid(2)));
    EXPECT_NE(PaneCloseOutcome::closed(uuid(1)), PaneCloseOutcome::confirmation(request));
    EXPECT_EQ(PaneCloseOutcome::unavailable(), PaneCloseOutcome::unavailable());
    EXPECT_EQ(PaneCloseOutcome::confirmation(request).outcome(), PaneCloseOutcome::Case::confirmation);
    EXPECT_EQ(*PaneCloseOutcome::confirmation(request).request(), request);
    EXPECT_EQ(PaneCloseOutcome::closed(uuid(3)).request(), nullptr);
    EXPECT_EQ(*PaneCloseOutcome::closed(uuid(3)).closedID(), uuid(3));

    EXPECT_NE(PaneOverlay::agentEditor(AgentEditorTarget::newProfile()),
              PaneOverlay::agentEditor(AgentEditorTarget::edit(uuid(1))));
    EXPECT_TRUE(PaneOverlay::agentEditor(AgentEditorTarget::newProfile()).editorTarget()->isNew());
    EXPECT_FALSE(PaneOverlay::handoff().editorTarget());
    EXPECT_NE(PaneDragGhost::Mark::forAgent(CodingAgent::claude), PaneDragGhost::Mark::forAgent(CodingAgent::codex));
}

TEST(PaneKinds, RoomFollowsTheWidthRule)
{
    const struct {
        double width;
        PaneRoom room;
    } cases[] = {
        {340, PaneRoom::roomy},
        {339.5, PaneRoom::tight},
        {260, PaneRoom::tight},
        {259.9, PaneRoom::cramped},
        {1, PaneRoom::cramped},
        {0, PaneRoom::roomy},
        {-1, PaneRoom::roomy},
        {notANumber, PaneRoom::roomy},
        {inf, PaneRoom::roomy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paneRoomForWidth(c.width), c.room) << c.width;
}

TEST(PaneKinds, ComposerSpacingsAreCappedByRoom)
{
    const ComposerHostMetrics wide{24, 20, 14, 12, 20};
    EXPECT_EQ(wide.fitted(PaneRoom::roomy), wide);
    EXPECT_EQ(wide.fitted(PaneRoom::tight), (ComposerHostMetrics{18, 12, 12, 10, 16}));
    EXPECT_EQ(wide.fitted(PaneRoom::cramped), (ComposerHostMetrics{14, 8, 8, 8, 12}));
    const ComposerHostMetrics snug{14, 10, 6, 12, 15};
    EXPECT_EQ(snug.fitted(PaneRoom::tight), (ComposerHostMetrics{14, 10, 6, 10, 15})) << "smaller values stay";
}

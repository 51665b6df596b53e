#include "app/KeyViewSearchSuppressing.h"
#include "app/ViewFocus.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Qv_AppPlugin)

using namespace qv;

namespace {

// A pane view that suppresses the key-view search, recording what the search answered at
// the moment its visibility changed.
class SuppressingPane : public QQuickItem, public KeyViewSearchSuppressing {
public:
    bool suppressKeyViewSearch() const override { return m_suppress; }
    void setSuppressKeyViewSearch(bool s) override { m_suppress = s; }

    bool searchWasEmptyDuringChange = false;
    int visibilityChanges = 0;

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override
    {
        if (change == ItemVisibleHasChanged) {
            ++visibilityChanges;
            searchWasEmptyDuringChange = ViewFocus::nextValidKeyView(this) == nullptr;
        }
        QQuickItem::itemChange(change, data);
    }

private:
    bool m_suppress = false;
};

struct PaneWindow : ::testing::Test {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;

    void SetUp() override
    {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Window {
                width: 400; height: 300; visible: true
                Item {
                    objectName: "terminal"; width: 200; height: 300
                    activeFocusOnTab: true
                    KeyNavigation.tab: other
                    TextInput { objectName: "terminalInput"; width: 100; height: 20; activeFocusOnTab: true }
                }
                Item {
                    id: other; objectName: "other"; x: 200; width: 200; height: 300
                    TextInput { objectName: "otherInput"; width: 100; height: 20; activeFocusOnTab: true }
                }
            })", QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        root = window->contentItem();
    }

    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QObject* tabOf(QQuickItem* view)
    {
        for (QObject* child : view->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickKeyNavigationAttached") == 0)
                return child->property("tab").value<QQuickItem*>();
        return nullptr;
    }
};

} // namespace

TEST_F(PaneWindow, HidingTheFocusedPaneLeavesTheKeyboardWithTheWindow)
{
    QQuickItem* terminal = item("terminal");
    item("terminalInput")->forceActiveFocus();
    ASSERT_EQ(window->activeFocusItem(), item("terminalInput"));
    EXPECT_TRUE(ViewFocus::ownsFirstResponder(terminal, window.get()));
    EXPECT_FALSE(ViewFocus::ownsFirstResponder(item("other"), window.get()));
    ASSERT_EQ(tabOf(terminal), item("other"));

    ViewFocus::setHiddenSafely(terminal, true);
    EXPECT_FALSE(terminal->isVisible());
    EXPECT_EQ(window->activeFocusItem(), root);
    EXPECT_EQ(tabOf(terminal), nullptr);

    // Showing moves no focus into the pane.
    ViewFocus::setHiddenSafely(terminal, false);
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_EQ(window->activeFocusItem(), root);
}

TEST_F(PaneWindow, HidingAnotherPaneNeverTakesTheFocus)
{
    item("otherInput")->forceActiveFocus();
    ViewFocus::setHiddenSafely(item("terminal"), true);
    EXPECT_EQ(window->activeFocusItem(), item("otherInput"));
    EXPECT_FALSE(ViewFocus::ownsFirstResponder(item("terminal"), window.get()));
}

TEST_F(PaneWindow, HidingAHiddenPaneChangesNothing)
{
    QQuickItem* terminal = item("terminal");
    terminal->setVisible(false);
    ViewFocus::setHiddenSafely(terminal, true);
    EXPECT_EQ(tabOf(terminal), item("other")); // not even its tab successor
}

TEST_F(PaneWindow, APaneHiddenInsideAHiddenContainerStaysHiddenWhenTheContainerIsShown)
{
    QQuickItem* container = item("terminal");
    QQuickItem* inner = item("terminalInput");
    container->setVisible(false);
    ViewFocus::setHiddenSafely(inner, true);
    container->setVisible(true);
    EXPECT_TRUE(container->isVisible());
    EXPECT_FALSE(inner->isVisible());

    // And the way back: shown while the container is hidden, it appears with the container.
    container->setVisible(false);
    ViewFocus::setHiddenSafely(inner, false);
    container->setVisible(true);
    EXPECT_TRUE(inner->isVisible());
}

TEST_F(PaneWindow, SuppressingPaneAnswersNoKeyViewOnlyWhileItsVisibilityChanges)
{
    SuppressingPane pane;
    pane.setActiveFocusOnTab(true);
    pane.setParentItem(root);
    pane.setSize(QSizeF(50, 50));
    EXPECT_NE(ViewFocus::nextValidKeyView(&pane), nullptr);

    ViewFocus::setHiddenSafely(&pane, true);
    EXPECT_EQ(pane.visibilityChanges, 1);
    EXPECT_TRUE(pane.searchWasEmptyDuringChange);
    EXPECT_FALSE(pane.suppressKeyViewSearch());
    EXPECT_NE(ViewFocus::nextValidKeyView(&pane), nullptr);

    ViewFocus::setHiddenSafely(&pane, false);
    EXPECT_EQ(pane.visibilityChanges, 2);
    EXPECT_TRUE(pane.searchWasEmptyDuringChange);
    pane.setParentItem(nullptr);
}

TEST(ZoomContainer, ContentIsLaidOutLargerAndScaledToCoverTheContainer)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Qv.App
        ZoomContainer {
            width: 1320; height: 820
            Item { objectName: "content"; anchors.fill: parent }
        })", QUrl());
    std::unique_ptr<QQuickItem> container(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(container) << component.errorString().toStdString();
    QQuickItem* content = container->findChild<QQuickItem*>(QStringLiteral("content"));
    ASSERT_TRUE(content);

    struct Case {
        double stored;
        double drawn;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{0.6, 0.6}, Case{1.1, 1.1}, Case{2.0, 2.0}, Case{0.0, 1.0}, Case{-2.0, 1.0}}) {
        container->setProperty("zoom", c.stored);
        // Changes of the factor animate; the end state is what matters here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(content->width() - 1320 / c.drawn) < 1e-6; }, 5000));
        EXPECT_NEAR(content->width(), 1320 / c.drawn, 1e-6) << c.stored;
        EXPECT_NEAR(content->height(), 820 / c.drawn, 1e-6) << c.stored;
        const QRectF covered = content->mapRectToItem(container.get(), QRectF(0, 0, content->width(), content->height()));
        EXPECT_NEAR(covered.left(), 0, 1e-6) << c.stored;
        EXPECT_NEAR(covered.top(), 0, 1e-6) << c.stored;
        EXPECT_NEAR(covered.width(), 1320, 1e-6) << c.stored;
        EXPECT_NEAR(covered.height(), 820, 1e-6) << c.stored;
    }
}

// Pictures of context menus, dark and light, written to <build>/view-shots/ to be looked at.
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuState.h"
#include "ui/kit/ThemePalette.h"

#include "support/ViewHarness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ViewHarness;

namespace {

ThemePalette* palette(ViewHarness& h, const char* name)
{
    return h.root()->property(name).value<ThemePalette*>();
}

ContextMenuItem row(const char* title, const char* icon, bool enabled = true)
{
    ContextMenuItem item;
    item.title = QString::fromUtf8(title);
    item.icon = QString::fromLatin1(icon);
    item.isEnabled = enabled;
    item.action = [] {};
    return item;
}

} // namespace

TEST(ContextMenuShots, HeaderRolesLogosAndSeparators)
{
    for (const char* theme : {"dark", "light"}) {
        double now = 0;
        ContextMenuPresenter presenter([&now] { return now; });
        ViewHarness h(QSize(560, 420));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: 560; height: 420; color: Theme.%1.background
    property ThemePalette darkPalette: Theme.dark
    property ThemePalette lightPalette: Theme.light
    Text { x: 20; y: 380; text: "Content under the menus"; color: Theme.%1.textSecondary }
}
)").arg(QString::fromUtf8(theme)).toUtf8())) << h.errors().toStdString();
        ThemePalette* colours = palette(h, theme == QByteArray("dark") ? "darkPalette" : "lightPalette");

        ContextMenuSpec spec;
        spec.header = ContextMenuSpec::Header{QStringLiteral("~/code/a-project-with-a-rather-long-name/that-goes-on"),
                                              QStringLiteral("/Users/someone/code/a-project — folder missing"), true};
        ContextMenuItem claude = row("Claude Code", "asterisk");
        claude.logo = QStringLiteral("agent-claude");
        ContextMenuItem codex = row("Codex", "circle.hexagongrid");
        codex.logo = QString::fromLatin1(theme == QByteArray("dark") ? "agent-codex-onDark" : "agent-codex-onLight");
        ContextMenuItem missing = row("Logo that does not load", "terminal");
        missing.logo = QStringLiteral("agent-nobody");
        ContextMenuItem split = row("Split Right", "rectangle.split.2x1");
        split.shortcut = QStringLiteral("Ctrl+Shift+D");
        ContextMenuItem remove = row("Remove Workspace", "xmark");
        remove.role = ContextMenuItem::Role::destructive;
        spec.sections = {{claude, codex, missing}, {split, row("Show in Files", "folder", false)}, {remove}};
        presenter.present(spec, h.window(), colours, {}, QPointF(24, 16));
        h.settle(300);
        presenter.state()->moveHighlight(-1); // the destructive row
        EXPECT_EQ(presenter.state()->highlightedIndex(), 5);

        ContextMenuSpec small;
        small.sections = {{row("Open", "folder"), row("Copy Path", "doc.on.doc"), row("Handoff\u2026", "arrow.triangle.branch")}};
        // A second presenter, so both menus stand in one picture.
        double later = 0;
        ContextMenuPresenter second([&later] { return later; });
        second.present(small, h.window(), colours, {}, QPointF(540, 16));
        h.settle(300);
        EXPECT_EQ(second.placement().frame.size(), QSizeF(232, 92)) << "three rows: 8 + 3 x 28";
        EXPECT_TRUE(second.placement().opensLeft);
        second.state()->moveHighlight(1);
        EXPECT_FALSE(h.saveShot(QStringLiteral("context-menu-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

// The pane menu's rows with their Linux chord texts: the menu widens so no label is cut.
TEST(ContextMenuShots, PaneMenuRowsKeepTheirLabelsBesideLongChordTexts)
{
    for (const char* theme : {"dark", "light"}) {
        ContextMenuPresenter presenter([] { return 0.0; });
        ViewHarness h(QSize(640, 420));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: 640; height: 420; color: Theme.%1.background
    property ThemePalette darkPalette: Theme.dark
    property ThemePalette lightPalette: Theme.light
}
)").arg(QString::fromUtf8(theme)).toUtf8())) << h.errors().toStdString();
        ThemePalette* colours = palette(h, theme == QByteArray("dark") ? "darkPalette" : "lightPalette");
        ContextMenuSpec spec;
        spec.sections = {ContextMenuItem::splitItems([](SplitAxis) {}), ContextMenuItem::swapItems(true, [] {}, [] {}),
                         ContextMenuItem::pathItems(QStringLiteral("/tmp")),
                         {ContextMenuItem::handoffItem(true, [] {})}};
        presenter.present(spec, h.window(), colours, {}, QPointF(24, 16));
        h.settle(300);
        EXPECT_GT(presenter.placement().frame.width(), ContextMenuPresenter::kMenuWidth);
        int rows = 0;
        QList<QQuickItem*> items{presenter.panel()};
        QList<QQuickItem*> titles;
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QStringLiteral("menuRowTitle"))
                titles.append(item);
            items += item->childItems();
        }
        for (QQuickItem* title : titles) {
            if (title->property("text").toString().isEmpty())
                continue; // a separator's hidden row
            ++rows;
            EXPECT_FALSE(title->property("truncated").toBool()) << title->property("text").toString().toStdString();
        }
        EXPECT_EQ(rows, 7);
        EXPECT_FALSE(h.saveShot(QStringLiteral("context-menu-pane-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

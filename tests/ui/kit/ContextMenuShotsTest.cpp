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

// Menus with long Linux chord texts or a long header line widen so that nothing in them is
// cut while the window has room: the pane menu's rows, the app menu's, and a workspace
// menu whose header names a long folder.
TEST(ContextMenuShots, NoLabelIsCutWhileTheWindowHasRoom)
{
    const auto chordRow = [](const char* title, const char* chord) {
        ContextMenuItem item = ContextMenuItem::make(title, "", std::nullopt, [] {});
        if (*chord)
            item.shortcut = QString::fromLatin1(chord);
        return item;
    };
    ContextMenuSpec paneMenu;
    paneMenu.sections = {ContextMenuItem::splitItems([](SplitAxis) {}), ContextMenuItem::swapItems(true, [] {}, [] {}),
                         ContextMenuItem::pathItems(QStringLiteral("/tmp")),
                         {ContextMenuItem::handoffItem(true, [] {})}};
    ContextMenuSpec appMenu;
    appMenu.sections = {{chordRow("New Terminal", "Ctrl+Shift+N")},
                        {chordRow("Check for Updates\u2026", "")},
                        {chordRow("Zoom In", "Ctrl+Shift++"), chordRow("Zoom Out", "Ctrl+Shift+-"),
                         chordRow("Actual Size", "Ctrl+Shift+0")}};
    ContextMenuSpec workspaceMenu;
    workspaceMenu.header = ContextMenuSpec::Header{QStringLiteral("customer-billing-platform-service-migration"),
                                                   QStringLiteral("~/projects/customer-billing-platform-service-migration"),
                                                   false};
    workspaceMenu.sections = {{row("New Session\u2026", "plus")}, ContextMenuItem::pathItems(QStringLiteral("/tmp")),
                              {row("Rename\u2026", "pencil"), row("Remove Workspace", "trash")}};
    const struct {
        const char* name;
        const ContextMenuSpec& spec;
        int texts; // rows and header lines
    } menus[] = {{"pane", paneMenu, 7}, {"app", appMenu, 5}, {"workspace", workspaceMenu, 7}};

    for (const auto& menu : menus) {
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
            presenter.present(menu.spec, h.window(), colours, {}, QPointF(24, 16));
            h.settle(300);
            int texts = 0;
            QList<QQuickItem*> items{presenter.panel()};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeFirst();
                items += item->childItems();
                const QString name = item->objectName();
                if (name != QStringLiteral("menuRowTitle") && !name.startsWith(QStringLiteral("menuHeader")))
                    continue;
                const QString text = item->property("text").toString();
                if (text.isEmpty())
                    continue; // a separator's hidden row
                ++texts;
                EXPECT_FALSE(item->property("truncated").toBool()) << menu.name << ": " << text.toStdString();
            }
            EXPECT_EQ(texts, menu.texts) << menu.name;
            EXPECT_FALSE(h.saveShot(QStringLiteral("context-menu-%1-%2").arg(QString::fromUtf8(menu.name),
                                                                              QString::fromUtf8(theme)))
                             .isEmpty());
        }
    }
}

// Pictures of the select menus and agent logos, dark and light, written to
// <build>/view-shots/ to be looked at; the checks here are on layout, not on pixels.
#include "ui/kit/AgentLogoMark.h"
#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/ChatSelectRowsModel.h"
#include "ui/kit/ChatSelectTrigger.h"
#include "ui/kit/LogoPictureCache.h"

#include "support/ViewHarness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

const char* const kThemes[] = {"dark", "light"};

ChatSelectTrigger* trigger(ViewHarness& h, const char* name)
{
    return qobject_cast<ChatSelectTrigger*>(h.find(QString::fromUtf8(name)));
}

} // namespace

TEST(SelectMenuShots, Triggers)
{
    for (const char* theme : kThemes) {
        ChatSelectPresenter presenter;
        ViewHarness h(QSize(560, 330));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: 560; height: 330; color: Theme.%1.background
    Grid {
        x: 16; y: 16; columns: 5; columnSpacing: 14; rowSpacing: 18
        ChatSelectMenu { theme: Theme.%1; title: "Full access"; icon: "slider.horizontal.3" }
        ChatSelectMenu { theme: Theme.%1; title: "Claude Code"; agent: "claude" }
        ChatSelectMenu { theme: Theme.%1; icon: "slider.horizontal.3" }
        ChatSelectMenu { theme: Theme.%1; title: "gpt-5"; enabled: false }
        ChatSelectMenu { objectName: "openToolbar"; theme: Theme.%1; title: "Open"; agent: "codex" }
        ChatSelectMenu { theme: Theme.%1; triggerStyle: ChatSelectTrigger.Field; title: "Ask first"; icon: "lock.fill" }
        ChatSelectMenu { theme: Theme.%1; triggerStyle: ChatSelectTrigger.Field; title: "Gemini CLI"; agent: "gemini" }
        ChatSelectMenu { theme: Theme.%1; triggerStyle: ChatSelectTrigger.Field; agent: "amp" }
        ChatSelectMenu { theme: Theme.%1; triggerStyle: ChatSelectTrigger.Field; title: "Default"; enabled: false }
        ChatSelectMenu {
            objectName: "openField"; theme: Theme.%1; triggerStyle: ChatSelectTrigger.Field; title: "Medium"
            panelTitle: "Reasoning effort"; panelIcon: "slider.horizontal.3"
            options: [
                ChatSelectOption { rowId: "low"; title: "Low" },
                ChatSelectOption { rowId: "medium"; title: "Medium"; selected: true },
                ChatSelectOption { rowId: "high"; title: "High" }
            ]
        }
    }
}
)").arg(QString::fromUtf8(theme)).toUtf8())) << h.errors().toStdString();
        ChatSelectTrigger* field = trigger(h, "openField");
        ChatSelectTrigger* toolbar = trigger(h, "openToolbar");
        ASSERT_TRUE(field && toolbar);
        EXPECT_EQ(field->height(), 28);
        EXPECT_EQ(field->leadingPadding(), 10);
        EXPECT_EQ(field->trailingPadding(), 9);
        EXPECT_EQ(toolbar->leadingPadding(), 7);
        toolbar->setOpen(true); // drawn open; the panel below is the field's
        field->setPresenter(&presenter);
        field->toggle();
        h.settle(300);
        EXPECT_EQ(field->fillColor(), field->theme()->selectedFill());
        EXPECT_FALSE(h.saveShot(QStringLiteral("select-triggers-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

TEST(SelectMenuShots, PanelWithHeaderBadgesSectionsAndRules)
{
    for (const char* theme : kThemes) {
        ChatSelectPresenter presenter;
        ViewHarness h(QSize(420, 520));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: 420; height: 520; color: Theme.%1.background
    ChatSelectMenu {
        objectName: "menu"; x: 40; y: 16; theme: Theme.%1
        title: "Codex"; agent: "codex"; panelTitle: "Codex models"; panelDetail: "Choose the model for this chat."
        options: [
            ChatSelectOption { rowId: "auto"; title: "Auto"; detail: "Picks a model for each turn"; icon: "sparkle"; badge: "NEW" },
            ChatSelectOption { rowId: "gpt"; title: "gpt-5-codex"; detail: "Tuned for code"; agent: "codex"; selected: true; sectionTitle: "Models"; showsRuleBefore: true },
            ChatSelectOption { rowId: "mini"; title: "gpt-5-codex-mini with a very long name that does not fit"; detail: "Faster and lighter, with a detail line that runs on past the edge"; agent: "codex"; badge: "FAST" },
            ChatSelectOption { rowId: "plain"; title: "Plain row" },
            ChatSelectOption { rowId: "claude"; title: "Claude Code"; agent: "claude"; sectionTitle: "Other agents"; showsRuleBefore: true },
            ChatSelectOption { rowId: "term"; title: "Terminal"; agent: "shell" },
            ChatSelectOption { rowId: "folder"; title: "Workspace folder"; icon: "folder"; detail: "~/code/quorvantel" }
        ]
    }
}
)").arg(QString::fromUtf8(theme)).toUtf8())) << h.errors().toStdString();
        ChatSelectTrigger* menu = trigger(h, "menu");
        menu->setPresenter(&presenter);
        menu->toggle();
        h.settle(300);
        QQuickItem* list = qobject_cast<QQuickItem*>(presenter.panel()->findChild<QObject*>(QStringLiteral("rowList")));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->property("contentHeight").toDouble(), list->height()) << "seven rows stand unscrolled";
        presenter.state()->highlight(QStringLiteral("plain"));
        EXPECT_FALSE(h.saveShot(QStringLiteral("select-panel-%1").arg(QString::fromUtf8(theme))).isEmpty());
        presenter.state()->highlight(QStringLiteral("gpt"));
        EXPECT_FALSE(h.saveShot(QStringLiteral("select-panel-selected-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

TEST(SelectMenuShots, TwelveRowsOpenOnAFarSelectedRow)
{
    for (const char* theme : kThemes) {
        double now = 0;
        ChatSelectPresenter presenter([&now] { return now; });
        ViewHarness h(QSize(420, 460));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: 420; height: 460; color: Theme.%1.background
    ChatSelectMenu { objectName: "menu"; x: 20; y: 400; theme: Theme.%1; title: "Row 11"; icon: "folder" }
}
)").arg(QString::fromUtf8(theme)).toUtf8())) << h.errors().toStdString();
        ChatSelectTrigger* menu = trigger(h, "menu");
        QList<ChatSelectRow> rows;
        for (int i = 1; i <= 12; ++i) {
            ChatSelectRow row;
            row.id = QString::number(i);
            row.title = QStringLiteral("Row %1").arg(i);
            row.detail = QStringLiteral("Detail of row %1").arg(i);
            row.isSelected = i == 11;
            rows.append(row);
        }
        menu->setRows(rows);
        menu->setPresenter(&presenter);
        menu->toggle();
        h.settle(300);
        EXPECT_FALSE(presenter.placement().below) << "no room under a trigger at the bottom";
        QQuickItem* list = qobject_cast<QQuickItem*>(presenter.panel()->findChild<QObject*>(QStringLiteral("rowList")));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->height(), 336);
        EXPECT_GT(list->property("contentY").toDouble(), 0) << "scrolled to the selected row";
        EXPECT_FALSE(h.saveShot(QStringLiteral("select-panel-long-%1").arg(QString::fromUtf8(theme))).isEmpty());

        // A window shorter than the panel: it is cut to the room and scrolls.
        h.window()->resize(420, 260);
        h.settle(20);
        EXPECT_FALSE(presenter.isOpen()) << "the resize closed it";
        menu->setY(200);
        now += 1;
        menu->toggle();
        ASSERT_TRUE(presenter.isOpen());
        h.settle(300);
        EXPECT_EQ(presenter.panel()->height(), 260 - 16);
        EXPECT_EQ(presenter.panel()->y(), 8);
        EXPECT_FALSE(h.saveShot(QStringLiteral("select-panel-capped-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

TEST(SelectMenuShots, EveryAgentLogoWithAndWithoutPictures)
{
    QTemporaryDir empty;
    LogoPictureCache none(empty.path());
    for (const char* theme : kThemes) {
        ViewHarness h(QSize(13 * 44 + 16, 112));
        ASSERT_TRUE(h.load(QStringLiteral(R"(
import QtQuick
import Qv.Kit
Rectangle {
    width: %2; height: 112; color: Theme.%1.background
    Column {
        x: 8; y: 8; spacing: 16
        Row { spacing: 12; Repeater { model: %3; AgentLogo { required property string modelData; agent: modelData; size: 32; theme: Theme.%1 } } }
        Row { objectName: "fallbacks"; spacing: 12; Repeater { model: %3; AgentLogo { required property string modelData; agent: modelData; size: 32; theme: Theme.%1 } } }
    }
}
)").arg(QString::fromUtf8(theme)).arg(13 * 44 + 16)
                             .arg(QStringLiteral(R"(["claude","codex","cursor","gemini","copilot","droid","opencode","deepseek","grok","amp","antigravity","aider","shell"])"))
                             .toUtf8()))
            << h.errors().toStdString();
        auto* fallbacks = qobject_cast<QQuickItem*>(h.find(QStringLiteral("fallbacks")));
        ASSERT_TRUE(fallbacks);
        int pictures = 0;
        for (QQuickItem* child : fallbacks->childItems()) {
            if (auto* mark = qobject_cast<AgentLogoMark*>(child))
                mark->setPictureCache(&none);
        }
        std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
            if (auto* mark = qobject_cast<AgentLogoMark*>(item); mark && !mark->pictureName().isEmpty())
                ++pictures;
            for (QQuickItem* child : item->childItems())
                count(child);
        };
        count(h.root());
        EXPECT_EQ(pictures, 12) << "every engine but the shell has a picture in the first row only";
        EXPECT_FALSE(h.saveShot(QStringLiteral("agent-logos-%1").arg(QString::fromUtf8(theme))).isEmpty());
    }
}

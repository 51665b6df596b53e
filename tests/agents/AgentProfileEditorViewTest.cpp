// The agent profile editor as a view: the new and edit sheets, the keys and buttons that
// reach the editor, and the typed drafting stage while drafting and after a failure, each
// shot dark and light.
#include "agents/editor/AgentProfileEditor.h"
#include "account/AuthStore.h"

#include "ProbedAvailability.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"
#include "support/ViewHarness.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_AgentPanePlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ViewHarness;

// A key as the platform delivers it to the window's focused item.
void key(QQuickWindow* window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QCoreApplication::sendEvent(window, &release);
}

void type(QQuickWindow* window, const QString& text)
{
    for (const QChar c : text)
        key(window, c == u' ' ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}

QByteArray sheetQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.AgentPane
Rectangle {
    color: Kit.Theme.%1.paneSurfaceFill
    required property var model
    AgentProfileEditorView { objectName: "sheet"; anchors.fill: parent; editor: model; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

class AgentProfileEditorViewTest : public ::testing::Test {
protected:
    QStringList calls;
    test::StubAccountServer server;
    AuthAPI api{AuthEnvironment{QUrl(server.url(u"/api"_s)), QUrl(u"https://quorvantel.one"_s)}};
    AuthStore auth{[this] {
        AuthStoreEnvironment env;
        env.api = api;
        env.store = std::make_shared<test::MemoryCredentialStore>();
        return env;
    }()};

    std::unique_ptr<AgentProfileEditor> make(std::optional<AgentProfileEditor::Profile> editing, bool signedIn = false)
    {
        if (signedIn)
            auth.beginSession({{u"u1"_s, u"a@example.com"_s, true, {}}, u"at-1"_s,
                               QDateTime::currentDateTimeUtc().addSecs(3600), u"rt-1"_s, u"fp-1"_s});
        AgentProfileEditor::Environment env;
        env.auth = &auth;
        env.availability = &test::probedAvailability();
        return std::make_unique<AgentProfileEditor>(
            editing,
            [this](const QString& name, CodingAgent, const QString&) -> std::optional<QString> {
                calls << u"save:"_s + name;
                return std::nullopt;
            },
            [this] { calls << u"cancel"_s; }, env);
    }
    bool load(ViewHarness& h, const char* palette, AgentProfileEditor& editor)
    {
        const bool loaded = h.load(sheetQml(palette), {{"model", QVariant::fromValue<QObject*>(&editor)}}, true);
        h.settle(250);
        return loaded;
    }
    void shoot(const char* name, AgentProfileEditor& editor, const std::function<void(ViewHarness&)>& prepare = {})
    {
        for (const char* palette : {"dark", "light"}) {
            ViewHarness h(QSize(720, 640));
            ASSERT_TRUE(load(h, palette, editor)) << qPrintable(h.errors());
            if (prepare)
                prepare(h);
            h.settle(250);
            h.saveShot(QStringLiteral("agent-editor-%1-%2%3").arg(QLatin1String(name), QLatin1String(palette), test::scaleSuffix()));
        }
    }
};

TEST_F(AgentProfileEditorViewTest, ButtonsAndKeysReachTheEditor)
{
    auto editor = make(std::nullopt);
    ViewHarness h(QSize(720, 640));
    ASSERT_TRUE(load(h, "dark", *editor)) << qPrintable(h.errors());
    QQuickItem* save = h.item("saveButton");
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled()) << "no name yet";

    QQuickItem* name = h.item("nameField");
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->hasActiveFocus()) << "the name field starts with the focus";
    type(h.window(), u"  Scout"_s);
    EXPECT_EQ(editor->name(), u"  Scout"_s);
    EXPECT_TRUE(save->isEnabled());
    key(h.window(), Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{u"save:Scout"_s});
    key(h.window(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    h.click(test::centre(save));
    EXPECT_EQ(calls.size(), 3);

    h.click(test::centre(h.item("aiCreateRow")));
    h.settle(250);
    EXPECT_TRUE(editor->voiceOpen());
    EXPECT_TRUE(h.item("voiceStage")->isVisible());
    EXPECT_FALSE(h.item("editorForm")->isVisible());
    key(h.window(), Qt::Key_Escape);
    h.settle(250);
    EXPECT_FALSE(editor->voiceOpen()) << "Esc on the stage goes back to the form";
    EXPECT_TRUE(name->hasActiveFocus());
    key(h.window(), Qt::Key_Escape);
    EXPECT_EQ(calls.constLast(), u"cancel"_s);
}

TEST_F(AgentProfileEditorViewTest, SheetsNewEditAndTheStage)
{
    auto fresh = make(std::nullopt);
    fresh->setName(u"A release notes and changelog writer for the whole platform team"_s);
    shoot("new", *fresh);

    auto edited = make(AgentProfileEditor::Profile{u"Scout"_s, CodingAgent::gemini, u"You scout the market.\nEvery day."_s});
    edited->setBrief(edited->brief());
    shoot("edit", *edited, [&](ViewHarness& h) {
        EXPECT_FALSE(h.item("aiCreateRow")->isVisible());
        EXPECT_EQ(h.item("saveButton")->property("title").toString(), u"Save"_s);
    });

    // Refused: the store's sentence where the hint stood.
    auto refused = std::make_unique<AgentProfileEditor>(
        std::nullopt, [](const QString&, CodingAgent, const QString&) { return std::optional<QString>(u"Give the agent a name."_s); },
        [] {}, [] {
            AgentProfileEditor::Environment env;
            env.availability = &test::probedAvailability();
            return env;
        }());
    refused->setName(u"x"_s);
    refused->save();
    shoot("refused", *refused, [](ViewHarness& h) {
        EXPECT_EQ(h.item("footerHint")->property("text").toString(), u"Give the agent a name."_s);
    });

    // Drafting through the service, which takes its time.
    test::StubAccountServer::Answer slow;
    slow.body = R"({"success":true,"data":{"draft":{"name":"Scout","description":"d","systemPrompt":"s"}}})";
    slow.delayMs = 8000;
    server.script("/api/agents/ai", slow);
    auto drafting = make(std::nullopt, true);
    drafting->openVoice();
    drafting->submitTyped(u"A weekly recap of our X account in the brand voice, every Friday."_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drafting->stagePhase() == AgentProfileEditor::StagePhase::drafting; }));
    shoot("drafting", *drafting, [](ViewHarness& h) {
        EXPECT_EQ(h.item("stageSubtitle")->property("text").toString(), u"Quorvantel AI is naming it and drafting the charter."_s);
        EXPECT_FALSE(h.item("typedField")->isEnabled());
    });
    drafting.reset();

    auto failed = make(std::nullopt, true);
    server.script("/api/agents/ai", 429, "{}");
    failed->openVoice();
    failed->submitTyped(u"Scouts the market."_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->stagePhase() == AgentProfileEditor::StagePhase::error; }));
    shoot("error", *failed, [](ViewHarness& h) {
        EXPECT_TRUE(h.item("typedField")->isEnabled());
        EXPECT_TRUE(h.item("stageTranscript")->isVisible());
    });
}

} // namespace
} // namespace qv

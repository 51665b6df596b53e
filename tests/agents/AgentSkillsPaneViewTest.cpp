// An agent's skills face on screen over a real mind store in a temporary folder: the list
// with a hovered row, the empty state, the detail, the editor and the overwrite confirmation
// in both palettes (pictures in <build>/view-shots/, again with QT_SCALE_FACTOR=2), and
// "Show in Files" on a private session bus with a fake file manager.
#include "agents/skills/AgentSkillMenus.h"
#include "agents/skills/AgentSkillsModel.h"

#include "support/FakeFileManager.h"
#include "support/FileFixtures.h"
#include "support/ViewHarness.h"

#include <QDBusConnection>
#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_MemoryPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;

const QUuid kAgent = QUuid::fromString(u"7d1c52a4-0f6e-4b59-9a3c-2f1e5d7c9b10"_s);

QByteArray paneQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Skills
Rectangle {
    width: 720; height: 520
    color: Kit.Theme.%1.background
    property var pane
    AgentSkillsPane { objectName: "skillsPane"; anchors.fill: parent; pane: parent.pane; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

class AgentSkillsPaneViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AgentMindStore store{dir.filePath(u"Agents"_s), std::make_shared<BundledStarterSkillTexts>()};
    AgentSkillsModel model{{&store, {}}};

    QString skillFile(const QString& id) const { return store.home(kAgent).skillsFolder() + u'/' + id + u"/SKILL.md"_s; }
    void seed(const QString& id, const QByteArray& text)
    {
        store.prepareHome(store.home(kAgent));
        QDir().mkpath(QFileInfo(skillFile(id)).path());
        test::writeFile(skillFile(id), text);
    }
    void seedThree()
    {
        seed(u"triage"_s, "---\nname: Triage a bug report\ndescription: When a new issue arrives without steps.\nuses: 12\n---\n"
                          "# Triage\n\n1. Reproduce on **main**.\n2. Narrow to one commit with `git bisect`.\n3. Label and assign.\n");
        seed(u"release-notes"_s, "---\nname: release notes\nuses: 1\n---\nCollect merged titles since the last tag.\n");
        seed(u"weekly"_s, "---\nname: Weekly summary\ndescription: Friday afternoons, for the team channel.\n---\nKeep it to five lines.\n");
    }
    bool load(ViewHarness& h, const char* palette)
    {
        if (!h.load(paneQml(palette), {{u"pane"_s, QVariant::fromValue<QObject*>(&model)}})) {
            ADD_FAILURE() << h.errors().toStdString();
            return false;
        }
        h.settle(50);
        return true;
    }
    static void collect(QQuickItem* item, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            out.append(child);
            collect(child, out);
        }
    }
    static QList<QQuickItem*> named(ViewHarness& h, const QString& name)
    {
        QList<QQuickItem*> all;
        collect(h.window()->contentItem(), all);
        QList<QQuickItem*> found;
        for (QQuickItem* item : all)
            if (item->objectName() == name && item->isVisible())
                found.append(item);
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return found;
    }
};

TEST_F(AgentSkillsPaneViewTest, ListEmptyDetailEditorAndOverwriteInBothPalettes)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        const QString suffix = QLatin1String(palette) + test::scaleSuffix();
        QDir(store.home(kAgent).skillsFolder()).removeRecursively();
        model.setAgent(QUuid::createUuid(), u"Scout"_s);
        model.setAgent(kAgent, u"Scout"_s);

        ViewHarness empty(QSize(720, 520));
        ASSERT_TRUE(load(empty, palette));
        EXPECT_FALSE(named(empty, u"skillsEmptyState"_s).isEmpty());
        empty.saveShot(u"agent-skills-empty-"_s + suffix);

        seedThree();
        model.appear();
        ViewHarness h(QSize(720, 520));
        ASSERT_TRUE(load(h, palette));
        const QList<QQuickItem*> rows = named(h, u"learnedSkillRow"_s);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0]->property("name").toString(), u"release notes"_s);
        h.moveMouse(test::centre(rows[1]));
        h.settle(50);
        const QList<QQuickItem*> ages = named(h, u"skillAge"_s);
        ASSERT_EQ(ages.size(), 3);
        EXPECT_EQ(ages[1]->property("text").toString(), u"Open"_s);
        EXPECT_NE(ages[0]->property("text").toString(), u"Open"_s);
        h.saveShot(u"agent-skills-list-"_s + suffix);

        h.click(test::centre(rows[1]));
        h.settle(50);
        EXPECT_EQ(model.face(), u"detail"_s);
        h.saveShot(u"agent-skills-detail-"_s + suffix);

        model.beginEdit();
        model.setDraft(model.draft() + u"4. Close duplicates.\n"_s);
        h.settle(50);
        h.saveShot(u"agent-skills-editor-"_s + suffix);

        test::writeFile(skillFile(u"triage"_s), "---\nname: Triage a bug report\n---\nThe agent rewrote this meanwhile.\n");
        model.save();
        model.save();
        h.settle(100);
        ASSERT_TRUE(model.confirmingOverwrite());
        h.saveShot(u"agent-skills-overwrite-"_s + suffix);
        model.cancelOverwrite();
        model.back();
    }
}

TEST_F(AgentSkillsPaneViewTest, ShowInFilesSelectsTheSkillFile)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    seedThree();
    model.setAgent(kAgent, u"Scout"_s);
    AgentSkillMenus menus;
    menus.setPaneObject(&model);
    const QList<ContextMenuItem> items = menus.rowMenu(u"weekly"_s).flatItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, u"Open"_s);
    EXPECT_EQ(items[1].title, u"Show in Files"_s);

    test::FakeFileManager fake;
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &fake, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_s));
    items[1].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 5000));
    EXPECT_EQ(fake.calls.first(),
              QStringList{QString::fromLatin1(QUrl::fromLocalFile(skillFile(u"weekly"_s)).toEncoded())});
    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);

    items[0].action();
    EXPECT_EQ(model.openSkillText(), u"weekly"_s);
}

} // namespace
} // namespace qv

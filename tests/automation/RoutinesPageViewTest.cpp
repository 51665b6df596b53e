// The Routines page as drawn: the list with its hover buttons, a switch the store refuses
// snapping back, the empty states, the form with a refusal over what was typed, and the
// delete question dismissed by Escape and by a click outside. Shots in both palettes.
#include "automation/RoutineStore.h"
#include "automation/page/RoutinesPageModel.h"

#include "support/ViewHarness.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_AutomationPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;
using test::centre;
using test::scaleSuffix;

const QUuid kAda = QUuid::fromString(u"11111111-1111-1111-1111-111111111111"_s);

// The palette, "dark" or "light", is a property name on Kit.Theme. One arg() call fills both
// places, since it replaces every %1. The page alias on the root is what load() follows to reach
// the model.
QByteArray pageQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Automation
Rectangle {
    width: 720; height: 560
    color: Kit.Theme.%1.background
    property alias page: routines
    RoutinesPage { id: routines; objectName: "page"; anchors.fill: parent; theme: Kit.Theme.%1 }
}
)").arg(QLatin1String(palette)).toUtf8();
}

// The store lives in the fixture and each harness inside a loop pass, so the window and its model
// are gone before the store is. It also means that both palette passes share one store, and each
// pass has to leave it as the next one expects.
class RoutinesPageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RoutineStore>(dir.filePath(u"routines.json"_s));
    }
    // Loads the page and gives the model created in QML a host. A load error is recorded and null
    // returned, so callers assert on the result first. The pointer is good only as long as the
    // harness.
    RoutinesPageModel* load(ViewHarness& h, const char* palette)
    {
        if (!h.load(pageQml(palette))) {
            ADD_FAILURE() << h.errors().toStdString();
            return nullptr;
        }
        auto* page = qobject_cast<RoutinesPageModel*>(
            h.root()->property("page").value<QObject*>()->property("model").value<QObject*>());
        // The openThread and runNow callbacks stay unset, as the tests here only look at those
        // buttons. A test that clicks them has to set them first.
        RoutinesPageModel::Host host;
        host.routines = store.get();
        host.agents = [this] { return agents; };
        host.hasChatEngine = [](CodingAgent) { return true; };
        host.threadExists = [](const QUuid&) { return true; };
        host.now = [] { return QDateTime::fromString(u"2026-12-17T10:00:00Z"_s, Qt::ISODate); };
        host.zone = [] { return QTimeZone::utc(); };
        page->setHost(host);
        h.settle(50);
        return page;
    }
    // The seconds in ahead count from the same fixed instant that the host reports as now, so 90
    // is drawn as a run due in a minute. The next run is independent of the weekday cadence.
    Routine add(const QString& name, qint64 ahead, bool enabled = true, RoutineAuthor author = RoutineAuthor::builder)
    {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = kAda;
        r.name = name;
        r.prompt = u"Go through the inbox and sort it"_s;
        r.cadence = RoutineCadence::clock(9, 0, RoutineWeekdays{2, 3, 4, 5, 6});
        r.enabled = enabled;
        r.author = author;
        r.createdAt = QDateTime::fromString(u"2026-12-01T08:00:00Z"_s, Qt::ISODate);
        r.nextRunAt = QDateTime::fromString(u"2026-12-17T10:00:00Z"_s, Qt::ISODate).addSecs(ahead);
        const auto created = store->create(r);
        EXPECT_TRUE(created.has_value());
        return r;
    }
    // Walks the visual tree, not the QObject tree, because items created by views and repeaters
    // need not be QObject children of the item they are drawn in.
    static void collect(QQuickItem* item, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            out.append(child);
            collect(child, out);
        }
    }
    // Finds the visible items of that name, ordered from top to bottom on screen, since child
    // order need not match position. An item under a hidden parent counts as invisible too. The
    // result may be empty, so indexing it needs a match to be certain.
    static QList<QQuickItem*> named(QQuickItem* under, const QString& name)
    {
        QList<QQuickItem*> all, found;
        collect(under, all);
        for (QQuickItem* item : all)
            if (item->objectName() == name && item->isVisible())
                found.append(item);
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return found;
    }
    // Palette and scale are part of the name, so shots from different runs do not overwrite each
    // other.
    static QString suffix(const char* palette) { return QLatin1String(palette) + scaleSuffix(); }

    QTemporaryDir dir;
    std::unique_ptr<RoutineStore> store;
    QList<RoutineAgentChoice> agents{{kAda, u"Ada"_s, CodingAgent::claude}};
};

TEST_F(RoutinesPageViewTest, TheListWithHoverButtonsAndASwitchTheStoreRefuses)
{
    Routine triage = add(u"Morning triage"_s, 90);
    Routine sweep = add(u"Hourly sweep with a name long enough to be cut off at the end of its line"_s, 7200, true,
                        RoutineAuthor::agent);
    add(u"Weekly recap"_s, 49 * 3600, false);
    // Gives the first row both a last run to open and an error to show.
    ASSERT_TRUE(store->recordResult(triage.id, QUuid::createUuid(), u"Ada is not installed."_s));
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(720, 560));
        RoutinesPageModel* page = load(h, palette);
        ASSERT_NE(page, nullptr);
        // Top to bottom these are triage, due in 90 seconds, sweep, due in two hours, and the
        // paused recap.
        const QList<QQuickItem*> rows = named(h.window()->contentItem(), u"routineRow"_s);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_TRUE(named(rows[1], u"routineDetail"_s)[0]->property("text").toString().endsWith(u"made by the agent"_s));
        h.saveShot(u"routines-page-"_s + suffix(palette));

        // Hovering the first row shows its three buttons; the last row (no last run) has two.
        h.moveMouse(centre(rows[0]));
        h.settle(100);
        EXPECT_EQ(named(rows[0], u"routineHoverButtons"_s).size(), 1);
        EXPECT_EQ(named(rows[0], u"routineOpenLast"_s).size(), 1);
        h.saveShot(u"routines-page-hover-"_s + suffix(palette));
        h.moveMouse(centre(rows[2]));
        h.settle(100);
        EXPECT_TRUE(named(rows[0], u"routineHoverButtons"_s).isEmpty()) << "leaving takes the buttons away";
        EXPECT_EQ(named(rows[2], u"routineOpenLast"_s).size(), 0);
        EXPECT_EQ(named(rows[2], u"routineRunNow"_s).size(), 1);

        // A switch flip the store cannot save snaps back.
        const QString path = dir.filePath(u"routines.json"_s);
        // The file's bytes are kept to be put back below. The lambda closes the file on return,
        // before it is removed.
        const QByteArray saved = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        ASSERT_TRUE(QFile::remove(path));
        // A folder at the file's path makes the store's next save fail.
        ASSERT_TRUE(QDir().mkpath(path));
        QQuickItem* sweepSwitch = named(rows[1], u"routineSwitch"_s)[0];
        EXPECT_TRUE(sweepSwitch->property("isOn").toBool());
        h.click(centre(sweepSwitch));
        h.settle(150);
        EXPECT_TRUE(sweepSwitch->property("isOn").toBool()) << "the store kept it on";
        QQuickItem* warning = h.item("routinesWarning");
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->isVisible());
        h.saveShot(u"routines-page-warning-"_s + suffix(palette));
        ASSERT_TRUE(QDir(path).removeRecursively());
        QFile restore(path);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(saved);
        restore.close();
        // With the file back in place the same click succeeds: the switch goes off and the warning
        // disappears.
        h.click(centre(sweepSwitch));
        h.settle(150);
        EXPECT_FALSE(store->routines().at(1).enabled) << sweep.name.toStdString();
        EXPECT_FALSE(warning->isVisible());
        // Turns the routine on again, because the pass for the second palette expects to find its
        // switch on.
        ASSERT_TRUE(store->setEnabled(true, sweep.id, QDateTime::currentDateTimeUtc(), QTimeZone::utc()));
        h.settle(50);
    }
}

TEST_F(RoutinesPageViewTest, EmptyStatesFormRefusalAndTheDeleteQuestion)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // Cleared before load(), because the page reads the agents when it gets its host. The
        // second pass needs this too, as the first one leaves Ada in the list.
        agents = {};
        ViewHarness h(QSize(720, 560));
        RoutinesPageModel* page = load(h, palette);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(h.item("routinesEmptyNew")->isVisible());
        h.saveShot(u"routines-empty-no-agent-"_s + suffix(palette));
        agents = {{kAda, u"Ada"_s, CodingAgent::claude}};
        page->refresh();
        h.settle(50);
        QQuickItem* startButton = h.item("routinesEmptyNew");
        ASSERT_TRUE(startButton->isVisible());
        EXPECT_DOUBLE_EQ(startButton->width(), 160);
        h.saveShot(u"routines-empty-"_s + suffix(palette));

        // The form: a duplicate name is refused with the sentence over what was typed.
        for (int i = 0; i < 20; ++i)
            add(u"Job %1"_s.arg(i), 600 + i);
        h.settle(50);
        h.click(centre(h.item("routinesNew")));
        h.settle(100);
        ASSERT_TRUE(page->composing());
        QQuickItem* create = h.item("routineCreate");
        ASSERT_NE(create, nullptr);
        // Name and prompt are still empty, so nothing can be created yet.
        EXPECT_FALSE(create->isEnabled());
        // The values are set on the model and not typed; the field's text is checked below to show
        // that it follows.
        page->form()->setName(u"Morning inbox"_s);
        page->form()->setPrompt(u"Sort the inbox and flag anything urgent."_s);
        page->form()->selectPreset(u"weekdaysNine"_s);
        h.settle(50);
        EXPECT_TRUE(create->isEnabled());
        EXPECT_EQ(h.item("routinePromptField")->property("text").toString(), u"Sort the inbox and flag anything urgent."_s);
        h.click(centre(create));
        h.settle(100);
        EXPECT_TRUE(page->composing());
        // The refusal comes from the count: "Morning inbox" is a new name, but the agent already
        // has its 20 routines.
        EXPECT_EQ(h.item("routineRefusal")->property("text").toString(),
                  u"This agent already has 20 routines. Pause or remove one first."_s);
        h.saveShot(u"routines-form-refused-"_s + suffix(palette));
        h.click(centre(h.item("routineCancel")));
        h.settle(100);
        EXPECT_FALSE(page->composing());

        // The question names the routine; Escape and a click outside keep it.
        page->askDelete(store->routines().first().id.toString(QUuid::WithoutBraces));
        h.settle(100);
        QQuickItem* dialog = h.item("routineDeleteDialog");
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(h.item("routineDeleteTitle")->property("text").toString(), u"Delete \"Job 0\"?"_s);
        h.saveShot(u"routines-delete-"_s + suffix(palette));
        QTest::keyClick(h.window(), Qt::Key_Escape);
        h.settle(50);
        EXPECT_FALSE(page->confirming());
        page->askDelete(store->routines().first().id.toString(QUuid::WithoutBraces));
        h.settle(50);
        // The point lies in the window's top left corner, outside the dialog.
        h.click(QPoint(10, 10));
        h.settle(50);
        EXPECT_FALSE(page->confirming());
        // All 20 are still there, so neither Escape nor the outside click deleted anything.
        EXPECT_EQ(store->routines().size(), 20);
        page->askDelete(store->routines().first().id.toString(QUuid::WithoutBraces));
        h.settle(50);
        h.click(centre(h.item("routineDeleteConfirm")));
        h.settle(50);
        EXPECT_EQ(store->routines().size(), 19);
        // The loop runs over its own list, because remove() changes the store with each step.
        // Emptying the store lets the next palette start from the empty state and add its 20
        // routines without reaching the limit.
        const QList<Routine> left = store->routines();
        for (const Routine& r : left)
            store->remove(r.id);
    }
}

} // namespace
} // namespace qv

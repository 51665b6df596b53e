// Runs on a private session bus (dbus-run-session) with a fake file manager of its own.
#include "ui/kit/ContextMenuItem.h"
#include "ui/kit/FileReveal.h"

#include "support/FakeFileManager.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

using test::FakeFileManager;
using test::OpenedUrls;

} // namespace

TEST(FileReveal, AsksTheFileManagerWithAnEncodedUriAndFallsBackToTheFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

    // No file manager on the bus: the folder opens instead.
    FileReveal::showInFiles(QStringLiteral("/tmp/reports/q1 #2.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 5000));
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(QStringLiteral("/tmp/reports")));

    FakeFileManager fake;
    ASSERT_TRUE(bus.registerObject(kPath, &fake, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(kService));
    const std::pair<const char*, const char*> paths[] = {
        {"/tmp/a b/c.txt", "file:///tmp/a%20b/c.txt"},
        {"/tmp/issue #12", "file:///tmp/issue%20%2312"},
        {"/tmp/100%/x", "file:///tmp/100%25/x"},
        {"/tmp/Grüße/ünï.md", "file:///tmp/Gr%C3%BC%C3%9Fe/%C3%BCn%C3%AF.md"},
        {"~/notes", "file:~/notes"},
    };
    for (const auto& [path, uri] : paths) {
        const qsizetype before = fake.calls.size();
        FileReveal::showInFiles(QString::fromUtf8(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() > before; }, 5000)) << path;
        EXPECT_EQ(fake.calls.last(), QStringList{QString::fromLatin1(uri)}) << path;
    }
    EXPECT_EQ(opened.urls.size(), 1) << "the file manager answered: no fallback";

    // The stock row does the same; without a path nothing happens.
    ContextMenuItem::pathItems(QStringLiteral("/tmp/a b/c.txt"))[0].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 6; }, 5000));
    FileReveal::showInFiles(std::nullopt);
    QTest::qWait(50);
    EXPECT_EQ(fake.calls.size(), 6);

    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(FileReveal, CopyPathPutsPlainText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ContextMenuItem::pathItems(QStringLiteral("/tmp/a b/ü.txt"))[1].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/tmp/a b/ü.txt"));
    FileReveal::copyPath(std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/tmp/a b/ü.txt"));
}


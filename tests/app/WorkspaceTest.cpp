#include "app/workspaces/Workspace.h"

#include "HomeOverride.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace qv;

namespace {

Workspace record(const QString& path)
{
    Workspace w;
    w.path = path;
    w.icon = QStringLiteral("folder");
    w.addedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return w;
}

std::optional<Workspace> decode(const char* json)
{
    auto decoded = Workspace::fromJSON(QJsonDocument::fromJson(json).object());
    if (!decoded)
        return std::nullopt;
    return decoded.value();
}

std::optional<Workspace> decode(const QJsonValue& json)
{
    auto decoded = Workspace::fromJSON(json);
    if (!decoded)
        return std::nullopt;
    return decoded.value();
}

} // namespace

TEST(Workspace, IdDisplayNameAndAbbreviatedPath)
{
    HomeOverride env(QStringLiteral("ann"));
    const QString home = env.home();
    struct Case {
        QString path;
        QString id;
        QString displayName;
        QString abbreviated;
    } cases[] = {
        {QStringLiteral("~/code/app"), home + "/code/app", "app", "~/code/app"},
        {home + "/code/app", home + "/code/app", "app", "~/code/app"},
        {QStringLiteral("~"), home, QDir(home).dirName(), "~"},
        {home, home, QDir(home).dirName(), "~"},
        {QStringLiteral("/opt/elsewhere"), "/opt/elsewhere", "elsewhere", "/opt/elsewhere"},
        // A sibling that merely starts with the home folder's characters is not inside it.
        {env.root() + "/anna/x", env.root() + "/anna/x", "x", env.root() + "/anna/x"},
        {env.root() + "/anna", env.root() + "/anna", "anna", env.root() + "/anna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Workspace w = record(c.path);
        EXPECT_EQ(w.id(), c.id);
        EXPECT_EQ(w.displayName(), c.displayName);
        EXPECT_EQ(w.abbreviatedPath(), c.abbreviated);
    }

    // Trailing slashes never change the text shown for a folder.
    EXPECT_EQ(record(home + "/code/app//").abbreviatedPath(), QStringLiteral("~/code/app"));
    EXPECT_EQ(record(QStringLiteral("~/")).abbreviatedPath(), QStringLiteral("~"));

    Workspace named = record(QStringLiteral("~/code/app"));
    named.customName = QStringLiteral("  My App ");
    EXPECT_EQ(named.displayName(), QStringLiteral("  My App "));
}

TEST(Workspace, TildeWithAUserNameExpandsToThatUsersHome)
{
    EXPECT_EQ(record(QStringLiteral("~root/x")).id(), QStringLiteral("/root/x"));
    // An unknown user leaves the path alone rather than guessing.
    EXPECT_EQ(record(QStringLiteral("~no-such-user-qv/x")).id(), QStringLiteral("~no-such-user-qv/x"));
}

TEST(Workspace, FolderExistsOnlyForAnExistingFolder)
{
    HomeOverride env;
    QDir(env.home()).mkpath(QStringLiteral("project"));
    QFile file(env.home() + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_TRUE(record(QStringLiteral("~/project")).folderExists());
    EXPECT_FALSE(record(QStringLiteral("~/notes.txt")).folderExists());
    EXPECT_FALSE(record(QStringLiteral("~/missing")).folderExists());
    QDir(env.home() + "/project").removeRecursively();
    EXPECT_FALSE(record(QStringLiteral("~/project")).folderExists()); // nothing cached
}

TEST(Workspace, EqualityCoversEveryFieldButIdOnlyThePath)
{
    Workspace a = record(QStringLiteral("/srv/app"));
    Workspace b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.lastOpenedAt = a.addedAt;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    b = a;
    b.bookmark = QByteArray("x");
    EXPECT_NE(a, b);
}

TEST(Workspace, StoredFormWritesOnlyPresentFieldsAndRoundTrips)
{
    const Workspace bare = record(QStringLiteral("~/code/app"));
    const QJsonObject json = bare.toJSON().toObject();
    EXPECT_EQ(json.keys(), (QStringList{"addedAt", "icon", "path"}));
    EXPECT_EQ(json.value("addedAt").toString(), QStringLiteral("2026-03-04T05:06:07Z"));
    EXPECT_EQ(decode(json), bare);

    Workspace full = bare;
    full.customName = QStringLiteral("Ünïcode name");
    full.lastOpenedAt = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC);
    full.bookmark = QByteArray("\x00\x01\xff" "bookmark", 11);
    const QJsonObject fullJson = full.toJSON().toObject();
    EXPECT_EQ(fullJson.value("bookmark").toString(), QString::fromLatin1(full.bookmark->toBase64()));
    EXPECT_EQ(decode(fullJson), full);
}

TEST(Workspace, DecodingIsStrictAboutRequiredKeysAndTypes)
{
    const auto nullName = decode(R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00Z","customName":null,"lastOpenedAt":null,"bookmark":null,"extra":1})");
    ASSERT_TRUE(nullName);
    EXPECT_FALSE(nullName->customName);
    EXPECT_FALSE(nullName->lastOpenedAt);
    EXPECT_FALSE(nullName->bookmark);

    const auto offset = decode(R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T02:00:00+02:00"})");
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->addedAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    const char* rejected[] = {
        R"({"icon":"folder","addedAt":"2026-01-01T00:00:00Z"})",                      // no path
        R"({"path":"/a","addedAt":"2026-01-01T00:00:00Z"})",                          // no icon
        R"({"path":"/a","icon":"folder"})",                                           // no addedAt
        R"({"path":null,"icon":"folder","addedAt":"2026-01-01T00:00:00Z"})",          // null required
        R"({"path":7,"icon":"folder","addedAt":"2026-01-01T00:00:00Z"})",             // wrong type
        R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00.250Z"})",      // fractions
        R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00"})",           // no zone
        R"({"path":"/a","icon":"folder","addedAt":"2026-13-01T00:00:00Z"})",          // no such month
        R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00Z","customName":3})",
        R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00Z","lastOpenedAt":"yesterday"})",
        R"({"path":"/a","icon":"folder","addedAt":"2026-01-01T00:00:00Z","bookmark":"not*base64"})",
    };
    for (const char* json : rejected) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decode(json));
    }
    EXPECT_FALSE(decode(QJsonValue(QStringLiteral("/a"))));
}

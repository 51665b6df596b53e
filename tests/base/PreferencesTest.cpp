#include "base/Preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

TEST(Preferences, EveryTypeSurvivesARestartAndKeepsItsType)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/preferences.json"));
    const QByteArray blob = QByteArray::fromHex("0001ff") + "binary";
    {
        Preferences p(path);
        p.setBool(QStringLiteral("qvone.updater"), false);
        p.setNumber(QStringLiteral("qvone.zoom"), 1.21);
        p.setText(QStringLiteral("qvone.appearance"), QStringLiteral("light"));
        p.setText(QStringLiteral("qvone.textTrue"), QStringLiteral("true"));
        p.setData(QStringLiteral("qvone.blob"), blob);
        p.setData(QStringLiteral("qvone.empty"), QByteArray());
        p.setList(QStringLiteral("qvone.list"), {QStringLiteral("a"), QStringLiteral("ü b")});
        EXPECT_TRUE(p.lastError().isEmpty()) << p.lastError().toStdString();
    }
    Preferences p(path);
    EXPECT_EQ(p.boolValue(QStringLiteral("qvone.updater")), false);
    EXPECT_EQ(p.numberValue(QStringLiteral("qvone.zoom")), 1.21);
    EXPECT_EQ(p.textValue(QStringLiteral("qvone.appearance")), QStringLiteral("light"));
    EXPECT_EQ(p.dataValue(QStringLiteral("qvone.blob")), blob);
    EXPECT_EQ(p.dataValue(QStringLiteral("qvone.empty")), QByteArray());
    EXPECT_EQ(p.listValue(QStringLiteral("qvone.list")), (QStringList{QStringLiteral("a"), QStringLiteral("ü b")}));

    // Types stay distinct: text "true" is no boolean, data is no text, a number no boolean.
    EXPECT_FALSE(p.boolValue(QStringLiteral("qvone.textTrue")).has_value());
    EXPECT_FALSE(p.textValue(QStringLiteral("qvone.blob")).has_value());
    EXPECT_FALSE(p.boolValue(QStringLiteral("qvone.zoom")).has_value());
    EXPECT_FALSE(p.dataValue(QStringLiteral("qvone.list")).has_value());
    EXPECT_EQ(p.typeOf(QStringLiteral("qvone.blob")), Preferences::Type::Data);
    EXPECT_EQ(p.typeOf(QStringLiteral("qvone.list")), Preferences::Type::List);
    EXPECT_FALSE(p.typeOf(QStringLiteral("qvone.missing")).has_value());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Preferences, NotifiesOnlyRealChanges)
{
    QTemporaryDir dir;
    Preferences p(dir.filePath(QStringLiteral("preferences.json")));
    QSignalSpy spy(&p, &Preferences::changed);
    p.setNumber(QStringLiteral("qvone.zoom"), 1.1);
    p.setNumber(QStringLiteral("qvone.zoom"), 1.1);
    p.setText(QStringLiteral("qvone.zoom"), QStringLiteral("1.1")); // a change of type is a change
    p.remove(QStringLiteral("qvone.zoom"));
    p.remove(QStringLiteral("qvone.zoom"));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("qvone.zoom"));
    EXPECT_FALSE(p.contains(QStringLiteral("qvone.zoom")));
}

TEST(Preferences, UnreadableFileIsSetAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    Preferences p(path);
    EXPECT_FALSE(p.lastError().isEmpty());
    EXPECT_FALSE(p.contains(QStringLiteral("anything")));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));

    p.setBool(QStringLiteral("qvone.updater"), true);
    Preferences again(path);
    EXPECT_EQ(again.boolValue(QStringLiteral("qvone.updater")), true);
}

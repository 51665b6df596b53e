// The status strip on an offscreen window over a real session: what it shows for no
// document, a document that is not ready and a ready one, and the soft-wrap toggle that every
// files pane shares through the preferences.

#include "base/Preferences.h"
#include "panes/files/FilesSession.h"
#include "panes/files/FilesSoftWrapSetting.h"
#include "panes/store/StoreTestSupport.h"
#include "support/EventLoopWait.h"
#include "support/FilesDocuments.h"
#include "support/ViewHarness.h"
#include "ui/kit/Palette.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The QML modules are imported once for the binary, in FilesEditorViewTest.cpp.

using namespace qv;
using qv::test::ViewHarness;

namespace {

struct Strip {
    Strip() : session(test::workspaceAt(tmp.path() + QStringLiteral("/my-project")), QUuid::createUuid())
    {
        QDir().mkpath(tmp.path() + QStringLiteral("/my-project"));
    }

    bool load()
    {
        if (!harness.load("import QtQuick\nimport Qv.Files\nItem { width: 420; height: 44\n"
                          "  FilesStatusStrip { objectName: \"strip\"; width: 420; caretLine: 12; caretColumn: 5 }\n"
                          "  FilesStatusStrip { objectName: \"other\"; y: 22; width: 420 }\n}"))
            return false;
        strip = qobject_cast<QQuickItem*>(harness.find(QStringLiteral("strip")));
        other = qobject_cast<QQuickItem*>(harness.find(QStringLiteral("other")));
        if (!strip || !other)
            return false;
        strip->setProperty("session", QVariant::fromValue<QObject*>(&session));
        other->setProperty("session", QVariant::fromValue<QObject*>(&session));
        harness.settle();
        return true;
    }
    QString textOf(const char* name) const
    {
        return harness.find(QString::fromLatin1(name))->property("text").toString();
    }
    bool detailsShown() const { return harness.find(QStringLiteral("details"))->property("visible").toBool(); }

    QTemporaryDir tmp;
    FilesSession session;
    ViewHarness harness{QSize(420, 44)};
    QQuickItem* strip = nullptr;
    QQuickItem* other = nullptr;
};

} // namespace

TEST(FilesStatusStripView, ShowsTheWorkspaceThenThePathAndOnlyForReadyTextTheDetails)
{
    Strip s;
    ASSERT_TRUE(s.load());
    EXPECT_EQ(s.textOf("pathLabel"), QStringLiteral("my-project"));
    EXPECT_FALSE(s.detailsShown());

    QList<FilesDocument> documents = test::readyDocuments({{QStringLiteral("main.py"), false, QStringLiteral("src/main.py")}});
    documents[0].language = FilesLanguage::python;
    documents[0].form.lineEnding = FilesTextForm::LineEnding::crlf;
    documents[0].state = FilesDocumentState::loading();
    s.session.setOpenDocuments(documents);
    s.session.selectDocument(documents[0].id);
    s.harness.settle();
    EXPECT_EQ(s.textOf("pathLabel"), QStringLiteral("src/main.py"));
    EXPECT_FALSE(s.detailsShown()) << "a loading document shows its path alone";

    documents[0].state = FilesDocumentState::ready();
    s.session.setOpenDocuments(documents);
    s.harness.settle();
    EXPECT_TRUE(s.detailsShown());
    EXPECT_EQ(s.textOf("caretLabel"), QStringLiteral("Ln 12, Col 5"));
    EXPECT_EQ(s.textOf("languageLabel"), QStringLiteral("Python"));
    EXPECT_EQ(s.textOf("summaryTip"), QStringLiteral("Python · 4 spaces · UTF-8 · CRLF"));
    s.harness.saveShot(QStringLiteral("files-status-strip"));
}

TEST(FilesStatusStripView, TheSoftWrapToggleTurnsWrapOffInEveryPane)
{
    Strip s;
    ASSERT_TRUE(s.load());
    QList<FilesDocument> documents = test::readyDocuments({QStringLiteral("a.txt")});
    s.session.setOpenDocuments(documents);
    s.session.selectDocument(documents[0].id);
    s.harness.settle();
    FilesSoftWrapSetting elsewhere;
    ASSERT_TRUE(elsewhere.isOn()) << "on when nothing is stored";

    QQuickItem* toggle = qobject_cast<QQuickItem*>(s.harness.find(QStringLiteral("softWrapToggle")));
    QObject* symbol = s.harness.find(QStringLiteral("softWrapSymbol"));
    ASSERT_TRUE(toggle && symbol);
    EXPECT_EQ(toggle->property("help").toString(), QStringLiteral("Turn off soft wrap"));
    EXPECT_EQ(symbol->property("color").value<QColor>(), Palette::dark().accent);

    s.harness.click(toggle->mapToScene(QPointF(8, 8)).toPoint());
    EXPECT_EQ(Preferences::standard().boolValue(FilesSoftWrapSetting::kKey), false);
    EXPECT_FALSE(elsewhere.isOn());
    EXPECT_FALSE(s.other->property("softWrap").value<QObject*>()->property("on").toBool());
    EXPECT_EQ(toggle->property("help").toString(), QStringLiteral("Wrap long lines"));
    EXPECT_EQ(symbol->property("color").value<QColor>(), Palette::dark().textFaint);
    elsewhere.setOn(true);
}

// A file read from disk with breaks of two kinds: the strip says how the next save writes
// them, before it does; once saved, the file is all one kind and the note goes.
TEST(FilesStatusStripView, MixedLineEndingsAreToldBeforeTheSaveRewritesThem)
{
    Strip s;
    ASSERT_TRUE(s.load());
    const QString root = s.tmp.path() + QStringLiteral("/my-project");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* notice;
        QByteArray saved;
    } cases[] = {
        {"lf.txt", "a\nb\nc\r\n", "Mixed line endings, saving as LF", "a\nb\nc\n"},
        {"crlf.txt", "a\r\nb\r\nc\n", "Mixed line endings, saving as CRLF", "a\r\nb\r\nc\r\n"},
        {"plain.txt", "a\r\nb\r\n", "", "a\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(root + u'/' + QLatin1String(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        s.session.openDocument({QLatin1String(c.name), QLatin1String(c.name), false, std::nullopt});
        ASSERT_TRUE(test::waitFor([&] { return s.detailsShown(); }));
        QQuickItem* notice = qobject_cast<QQuickItem*>(s.harness.find(QStringLiteral("noticeLabel")));
        ASSERT_TRUE(notice);
        EXPECT_EQ(s.textOf("noticeLabel"), QLatin1String(c.notice));
        EXPECT_EQ(notice->isVisible(), *c.notice != 0);
        if (*c.notice)
            s.harness.saveShot(QStringLiteral("files-status-strip-mixed"));

        s.session.saveDocument(*s.session.selectedDocumentID());
        ASSERT_TRUE(test::waitFor([&] { return s.textOf("noticeLabel").isEmpty(); }));
        ASSERT_TRUE(test::waitFor([&] {
            QFile back(f.fileName());
            return back.open(QIODevice::ReadOnly) && back.readAll() == c.saved;
        }));
        EXPECT_FALSE(notice->isVisible());
        s.session.closeDocument(*s.session.selectedDocumentID());
        ASSERT_TRUE(test::waitFor([&] { return !s.detailsShown(); }));
    }
}

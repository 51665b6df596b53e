// Pictures of the code editor to look at: each language's colours in both appearances, long
// lines wrapped and not, the find bar, and a 10,000-line file scrolled to its middle, with the
// status strip under the editor on the document area's grey. Written to
// build/view-shots/files-editor-*.png; run with QT_SCALE_FACTOR=2 for the high-density look.

#include "panes/files/FilesEditorController.h"
#include "panes/files/FilesSession.h"
#include "panes/store/StoreTestSupport.h"
#include "support/FilesDocuments.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The QML modules are imported once for the binary, in FilesEditorViewTest.cpp.

using namespace qv;
using qv::test::ViewHarness;

namespace {

// The three pointers are borrowed, not copied, so text built at run time must sit in a buffer that
// outlives the Sample and every load that reads it.
struct Sample {
    // The part after the last slash becomes the document's first field and the whole path its
    // third: "docs/README.md" gives "README.md" and "docs/README.md".
    const char* name;
    // Used in three ways: parsed by filesLanguage::fromRaw for the document, set as a string on
    // the editor, and put in the picture's name by the first test.
    const char* language;
    const char* text;
};

// The Swift sample must stay first, because the find bar picture loads kSamples[0] and searches it
// for "items", which occurs there three times. Give each entry its own language: the picture name
// is built from it, so two entries sharing one would ask for the same name.
const Sample kSamples[] = {
    {"Sources/App/Model.swift", "swift",
     "import Foundation\n\n// A stored record with its own identity.\n@MainActor\nfinal class Model: "
     "ObservableObject {\n    @Published var items: [String] = []\n    let limit = 42\n\n    func add(_ item: "
     "String) throws {\n        guard items.count < limit else { return }\n        items.append(\"#\\(item)\")\n"
     "    }\n}\n"},
    {"src/grid.cpp", "cLike",
     "#include <vector>\n\n/* Rows share one ring. */\nnamespace qv {\n\nint Grid::rows() const\n{\n    "
     "const auto n = static_cast<int>(m_cells.size()); // cells\n    if (n == 0x10)\n        return -1;\n    "
     "return n / 3.5f;\n}\n\n} // namespace qv\n"},
    {"tools/report.py", "python",
     "#!/usr/bin/env python3\n\"\"\"Summarise the run.\"\"\"\nimport sys\n\n\ndef main(args: list[str]) -> "
     "int:\n    total = 0\n    for name in args:  # each file\n        if name.endswith('.txt'):\n            "
     "total += 1\n    print(f\"{total} files\", file=sys.stderr)\n    return None or 0\n\n\nif __name__ == "
     "\"__main__\":\n    sys.exit(main(sys.argv[1:]))\n"},
    {"docs/README.md", "markdown",
     "# Quorvantel notes\n\nSome *emphasis* and `inline code` here.\n\n## Steps\n\n- first item\n- second "
     "[link](https://example.com)\n\n> a quoted line\n\n```sh\nmake all\n```\n"},
    {"config/settings.json", "json",
     "{\n  \"name\": \"demo\",\n  \"version\": 3,\n  \"enabled\": true,\n  \"ratio\": 0.75,\n  \"tags\": "
     "[\"a\", \"b\"],\n  \"owner\": null\n}\n"},
};

// Holds all that one picture needs. Member order matters: tmp comes before session, whose
// constructor uses its path, and harness comes after session, so the scene is torn down while the
// session its strip points to still exists.
struct Shot {
    Shot() : session(test::workspaceAt(tmp.path() + QStringLiteral("/demo")), QUuid::createUuid()) {}

    // Fills the session first, then builds the QML scene, then hands the scene its session,
    // language and text. Returns false when the QML doesn't load or either named item is missing,
    // and editor and textArea are then not ready to use.
    bool load(const Sample& sample, bool light, bool wraps, QSize size = QSize(560, 320))
    {
        // Created before any step that can fail, so a caller's failure message can still read the
        // harness's errors.
        harness = std::make_unique<ViewHarness>(size);
        QList<FilesDocument> documents = test::readyDocuments({{QString::fromUtf8(sample.name).section(u'/', -1), false,
                                                                QString::fromUtf8(sample.name)}});
        // A name that fromRaw doesn't know makes the document plain text instead of stopping the
        // load.
        documents[0].language = filesLanguage::fromRaw(QString::fromLatin1(sample.language)).value_or(FilesLanguage::plain);
        documents[0].text = QString::fromUtf8(sample.text);
        session.setOpenDocuments(documents);
        session.selectDocument(documents[0].id);
        const QByteArray theme = light ? "Theme.light" : "Theme.dark";
        // The strip takes the bottom 22 units: at the default height of 320 the editor is 298 high
        // and the strip starts at y 298. The caret handler copies line, column and selection
        // length into the strip, which has no other link to the editor.
        const QByteArray qml = "import QtQuick\nimport Qv.Kit\nimport Qv.Files\n"
                               "Rectangle { width: " + QByteArray::number(size.width()) + "; height: "
                               + QByteArray::number(size.height()) + "; color: " + (light ? "\"#fafafa\"" : "\"#141414\"")
                               + "\n  FilesEditorView { objectName: \"editor\"; width: parent.width; height: parent.height - 22;"
                                 " theme: " + theme + "; wrapsLines: " + (wraps ? "true" : "false")
                               + "; onCaretChanged: (l, c, s) => { strip.caretLine = l; strip.caretColumn = c; strip.selectionLength = s } }\n"
                                 "  FilesStatusStrip { id: strip; objectName: \"strip\"; y: parent.height - 22; width: parent.width; theme: "
                               + theme + " }\n}";
        if (!harness->load(qml))
            return false;
        editor = qobject_cast<QQuickItem*>(harness->find(QStringLiteral("editor")));
        QQuickItem* strip = qobject_cast<QQuickItem*>(harness->find(QStringLiteral("strip")));
        if (!editor || !strip)
            return false;
        // The session, language and text are set as properties after loading. Splicing the text
        // into the QML source would mean escaping its quotes, backslashes and line breaks.
        strip->setProperty("session", QVariant::fromValue<QObject*>(&session));
        editor->setProperty("language", QString::fromLatin1(sample.language));
        editor->setProperty("text", documents[0].text);
        textArea = qobject_cast<QQuickItem*>(editor->property("textArea").value<QObject*>());
        harness->window()->requestActivate();
        textArea->forceActiveFocus();
        QMetaObject::invokeMethod(textArea, "select", Q_ARG(int, 30), Q_ARG(int, 30));
        harness->settle(30);
        return true;
    }

    QTemporaryDir tmp;
    FilesSession session;
    std::unique_ptr<ViewHarness> harness;
    // Both pointers belong to the scene inside harness and are null until load has found the
    // items.
    QQuickItem* editor = nullptr;
    QQuickItem* textArea = nullptr;
};

QString suffix(bool light)
{
    return light ? QStringLiteral("-light") : QStringLiteral("-dark");
}

} // namespace

TEST(FilesEditorShots, EachLanguageInBothAppearances)
{
    for (const Sample& sample : kSamples) {
        for (bool light : {false, true}) {
            // A new Shot for each picture, so no caret, scroll position or find state carries over
            // from the one before.
            Shot shot;
            ASSERT_TRUE(shot.load(sample, light, true)) << shot.harness->errors().toStdString();
            // An empty result from saveShot counts as a failure, but EXPECT lets the remaining
            // pictures still be made. The names come out as files-editor-swift-dark and so on.
            EXPECT_FALSE(shot.harness->saveShot(QStringLiteral("files-editor-%1%2").arg(QString::fromLatin1(sample.language), suffix(light))).isEmpty());
        }
    }
}

TEST(FilesEditorShots, LongLinesWrappedAndNotAndTheFindBar)
{
    // The string literal holds 8 times 27, or 216, characters between two short lines, so wrapped
    // and unwrapped layouts can be compared with ordinary lines around them. The named array must
    // stay in scope because the Sample below only points into it.
    const QByteArray longText = "let short = 1\nlet message = \"" + QByteArray("a long string that runs on ").repeated(8)
                                + "\" // and a comment at its end\nlet after = 2\n";
    const Sample sample{"Sources/Long.swift", "swift", longText.constData()};
    for (bool light : {false, true}) {
        for (bool wraps : {true, false}) {
            Shot shot;
            ASSERT_TRUE(shot.load(sample, light, wraps));
            shot.harness->saveShot(QStringLiteral("files-editor-long-%1%2").arg(wraps ? u"wrapped" : u"unwrapped", suffix(light)));
        }
        Shot find;
        ASSERT_TRUE(find.load(kSamples[0], light, true));
        // The find bar is opened by its chord, sent to the window as a key press would be. The
        // query is then set directly on the find model, reached through the controller's "find"
        // property.
        QKeyEvent open(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(find.harness->window(), &open);
        find.editor->property("controller").value<QObject*>()->property("find").value<QObject*>()->setProperty(
            "query", QStringLiteral("items"));
        find.harness->settle(30);
        find.harness->saveShot(QStringLiteral("files-editor-find%1").arg(suffix(light)));
    }
}

// Read once, during static initialisation. An unset, zero or non-numeric QV_BIG_LINES reads as 0
// and gives the default of 10000; QV_BIG_LINES=500 gives 500 lines.
static const int kBigLines = qEnvironmentVariableIntValue("QV_BIG_LINES") ? qEnvironmentVariableIntValue("QV_BIG_LINES") : 10000;
TEST(FilesEditorShots, ATenThousandLineFileScrolledToItsMiddle)
{
    QStringList lines;
    // One arg(i) fills all three places marked %1, so i = 7 gives value_7 = compute(7, "row") and
    // step 7. Joining adds no break after the last line, which keeps the line count at exactly
    // kBigLines.
    for (int i = 0; i < kBigLines; ++i)
        lines << QStringLiteral("    value_%1 = compute(%1, \"row\")  # step %1").arg(i);
    const QByteArray text = lines.join(u'\n').toUtf8();
    const Sample sample{"big/table.py", "python", text.constData()};
    for (bool light : {false, true}) {
        Shot shot;
        // Only the presence of QV_BIG_WRAP counts, so even an empty or "0" value turns wrapping
        // on.
        ASSERT_TRUE(shot.load(sample, light, qEnvironmentVariableIsSet("QV_BIG_WRAP")));
        QObject* flick = shot.editor->property("flickable").value<QObject*>();
        // contentY is the top edge of what is visible, so half the content height puts the middle
        // of the file at the top of the picture. It has to follow load, as the height depends on
        // the text being laid out.
        flick->setProperty("contentY", flick->property("contentHeight").toDouble() / 2);
        shot.harness->settle(30);
        shot.harness->saveShot(QStringLiteral("files-editor-10k-middle%1").arg(suffix(light)));
    }
}

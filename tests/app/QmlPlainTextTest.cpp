// Every text item under src/ that shows something not written in the file itself (a title,
// a prompt, a name, a path, tool text, model output) says how to read it. A Text or Label
// left to guess renders anything that looks like markup as rich text, and rich text loads
// <img> sources, so a chat title could make the app fetch a remote address. A tooltip
// attached with ToolTip.text cannot say it at all, so only literal text may go there.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Comments and string contents blanked, with lengths and the comments' line breaks kept,
// so braces and keys are found only in code and a string is one token even across lines.
QString codeOnly(const QString& source)
{
    QString out = source;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        if (source.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            for (qsizetype k = i; k < (end < 0 ? n : end); ++k)
                out[k] = QLatin1Char(' ');
            i = end < 0 ? n : end;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            for (qsizetype k = i; k < end; ++k) {
                if (out[k] != QLatin1Char('\n'))
                    out[k] = QLatin1Char(' ');
            }
            i = end;
        } else if (const QChar quote = source[i]; quote == u'"' || quote == u'\'' || quote == u'`') {
            qsizetype k = i + 1;
            for (; k < n && source[k] != quote; ++k) {
                if (source[k] == u'\\')
                    out[k++] = QLatin1Char('x');
                if (k < n)
                    out[k] = QLatin1Char('x');
            }
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The element's own bindings, as code: its body without the bodies of the items nested in it.
QString ownBindings(const QString& code, qsizetype open)
{
    QString own;
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == u'{') {
            ++depth;
            continue;
        }
        if (code[i] == u'}' && --depth == 0)
            break;
        if (depth == 1)
            own += code[i];
    }
    return own;
}

// One line per text item that shows outside text without a format: "line: what".
QStringList unformatted(const QString& raw)
{
    static const QRegularExpression element(QStringLiteral(R"((?<![\w.])(?:[A-Za-z_]+\.)?(Text|Label|TextEdit|TextArea)\s*\{)"));
    static const QRegularExpression textBinding(QStringLiteral(R"((?:^|[;\s])text\s*:\s*([^\n;]*))"));
    static const QRegularExpression formatBinding(QStringLiteral(R"((?:^|[;\s])textFormat\s*:)"));
    static const QRegularExpression attachedTip(QStringLiteral(R"(ToolTip\.text\s*:\s*([^\n;]*))"));
    // A string written in the file, translated or not, is the file's own text.
    static const QRegularExpression literal(QStringLiteral(R"(^(qsTr\()?("[^"]*"|'[^']*')\)?[\s}]*$)"));
    const QString code = codeOnly(raw);
    const auto lineOf = [&](qsizetype at) { return raw.left(at).count(QLatin1Char('\n')) + 1; };
    QStringList found;
    for (auto it = element.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString own = ownBindings(code, m.capturedEnd() - 1);
        const QRegularExpressionMatch text = textBinding.match(own);
        if (!text.hasMatch() || formatBinding.match(own).hasMatch())
            continue;
        if (literal.match(text.captured(1).trimmed()).hasMatch())
            continue;
        found << QStringLiteral("%1: %2 showing %3").arg(lineOf(m.capturedStart())).arg(m.captured(1), text.captured(1).trimmed());
    }
    for (auto it = attachedTip.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.captured(1).trimmed();
        if (!literal.match(value).hasMatch())
            found << QStringLiteral("%1: ToolTip.text showing %2").arg(lineOf(m.capturedStart())).arg(value);
    }
    return found;
}

// The walk's own rule on small pieces: what it must catch, and what it must let through.
TEST(QmlPlainText, TheRuleCatchesUnformattedOutsideTextAndNothingElse)
{
    const struct {
        const char* name;
        const char* qml;
        int findings;
    } cases[] = {
        {"a bound title", "Item { Text { text: root.title } }", 1},
        {"a qualified Label", "Item { Controls.Label { text: model.name } }", 1},
        {"a text area", "Item { TextArea { text: pane.draft } }", 1},
        {"plain", "Text { text: root.title; textFormat: Text.PlainText }", 0},
        {"deliberate markdown", "Text {\n text: root.body\n textFormat: Text.MarkdownText\n}", 0},
        {"a literal", "Text { text: \"Archived\" }", 0},
        {"a child's format is not the parent's",
         "Text {\n text: root.title\n Text { text: \"x\"; textFormat: Text.PlainText }\n}", 1},
        {"a format in a comment does not count", "Text {\n text: root.title // textFormat: Text.PlainText\n}", 1},
        {"braces in strings do not end the item", "Text {\n property string s: \"}\"\n text: root.title\n}", 1},
        {"textFormat is not text", "Text { textFormat: Text.PlainText }", 0},
        {"an attached tooltip with data", "MouseArea { ToolTip.text: entry.tooltip }", 1},
        {"an attached tooltip with a literal", "MouseArea { ToolTip.text: \"Copy\" }", 0},
        {"other items are not text items", "Rectangle { property string text: root.title }", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unformatted(QString::fromUtf8(c.qml)).size(), c.findings) << c.name;
}

TEST(QmlPlainText, EveryTextItemUnderSrcSaysHowToReadWhatItShows)
{
    const QString root = QStringLiteral(QV_SOURCE_DIR "/src");
    QStringList problems;
    int files = 0;
    for (QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const QString& finding : unformatted(QString::fromUtf8(file.readAll())))
            problems << path.mid(root.size() + 1) + QLatin1Char(':') + finding;
    }
    ASSERT_GT(files, 0) << "no QML found under " << root.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << "text items without textFormat:\n" << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace

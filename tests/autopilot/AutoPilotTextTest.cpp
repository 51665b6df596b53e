#include "autopilot/AutoPilotText.h"

#include "base/GraphemeText.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::AutoPilotText;

namespace {

const QString kFamily = QStringLiteral("👨‍👩‍👧");

// A terminal of the given lines, read from the bottom like a pane reads its screen.
TailReader linesReader(const QStringList& lines)
{
    return [lines](qsizetype minimum) {
        QStringList picked;
        qsizetype total = 0;
        qsizetype i = lines.size() - 1;
        for (; i >= 0 && total < minimum; --i) {
            total += lines.at(i).size() + 1;
            picked.prepend(lines.at(i));
        }
        return TranscriptTail{picked.join(u'\n'), i < 0};
    };
}

QStringList filler(int count, QChar c = u'x')
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString(79, c);
    return lines;
}

} // namespace

TEST(AutoPilotText, CleaningKeepsTypableTextAndCutsWholeCharacters)
{
    struct Row {
        const char* name;
        QString input;
        qsizetype limit;
        QString expected;
    };
    const QString longPrefix(1999, u'a');
    const Row rows[] = {
        {"CR LF", "one\r\ntwo", 2000, "one\ntwo"},
        {"lone CR", "one\rtwo\r", 2000, "one\ntwo\n"},
        {"CR CR LF", "a\r\r\nb", 2000, "a\n\nb"},
        {"ESC and its sequence text", "\x1b[31mred", 2000, "[31mred"},
        {"C0 but tab and LF", QStringLiteral("a\x01\tb\nc\x07"), 2000, "a\tb\nc"},
        {"DEL and C1", QStringLiteral("a\u007Fb\u0085c\u009Bd\u00A0e"), 2000, QStringLiteral("abcd\u00A0e")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), 2000, "ab"},
        {"emoji kept", "ok 😀", 2000, "ok 😀"},
        {"cut before an emoji that does not fit", longPrefix + kFamily + "b", 1999, longPrefix},
        {"cut after a whole emoji", longPrefix + kFamily + "b", 2000, longPrefix + kFamily},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cleanPrompt(row.input, row.limit), row.expected);
    }
}

TEST(AutoPilotText, RecognisedSecretsAreMasked)
{
    struct Row {
        const char* name;
        QString input;
        QStringList secrets;
        QString expected;
    };
    const QString pem = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA\nAAAABG5vbmU=\n-----END OPENSSH PRIVATE KEY-----";
    const Row rows[] = {
        {"environment value", "export X=hunter2hunter2 done", {"hunter2hunter2"}, "export X=[redacted] done"},
        {"longer value first", "v=abcdefgh12345", {"abcdefgh", "abcdefgh12345"}, "v=[redacted]"},
        {"PEM block", "before\n" + pem + "\nafter", {}, "before\n[redacted]\nafter"},
        {"PEM without its end", "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nMIIE", {}, "key:\n[redacted]"},
        {"PEM whose start scrolled away", "AAAABG5vbmU=\n-----END EC PRIVATE KEY-----\n$ ls", {}, "[redacted]\n$ ls"},
        {"public key stays", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----", {},
         "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----"},
        {"bearer", "Authorization: Bearer eyJhbGciOi.J9.abc_d-e", {}, "Authorization: Bearer [redacted]"},
        {"bearer any case", "bearer tok123", {}, "bearer [redacted]"},
        {"sk-", "key sk-proj-AbCdEf0123456789xyz end", {}, "key [redacted] end"},
        {"ghp_", "ghp_0123456789abcdefghijABCDEF", {}, "[redacted]"},
        {"github_pat_", "t=github_pat_11ABCDEFG0123456789_abcdefXYZ", {}, "t=[redacted]"},
        {"xoxb-", "SLACK xoxb-1234-5678-abcdef", {}, "SLACK [redacted]"},
        {"AKIA", "aws AKIAIOSFODNN7EXAMPLE.", {}, "aws [redacted]."},
        {"look-alikes stay", "sk-learn task-sk-short ghp_x AKIA12 xoxb", {}, "sk-learn task-sk-short ghp_x AKIA12 xoxb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(redact(row.input, row.secrets), row.expected);
    }
}

// Masking runs before the cut, on more than is sent: a secret straddling the cut or the
// read's own start never leaves in part.
TEST(AutoPilotText, TheTurnsTranscriptIsMaskedBeforeItIsCut)
{
    const QString secret = QStringLiteral("sk-") + QString(200, u'Q');
    const QString envValue = QStringLiteral("s3cr3t-") + QString(200, u'Z');

    // The cut at 16,000 characters falls inside the token.
    QStringList lines = filler(400);
    const QString last = QStringLiteral("tail");
    lines << (QString(30, u'y') + QStringLiteral("=") + secret) << filler(199) << last;
    QString sent = transcriptForTurn(linesReader(lines), {});
    EXPECT_EQ(GraphemeText::count(sent), kTranscriptLimit);
    EXPECT_TRUE(sent.endsWith(last));
    EXPECT_FALSE(sent.contains(QStringLiteral("QQQQ")));

    // An environment value that straddles the cut, and a key block whose start the first
    // read missed: the reader is asked again for more, and neither leaks.
    QStringList keyed{QStringLiteral("-----BEGIN RSA PRIVATE KEY-----")};
    keyed << filler(300, u'K') << QStringLiteral("-----END RSA PRIVATE KEY-----");
    keyed << (QString(70, u'y') + envValue) << filler(199) << last;
    sent = transcriptForTurn(linesReader(keyed), {envValue});
    EXPECT_TRUE(sent.endsWith(last));
    EXPECT_FALSE(sent.contains(QStringLiteral("ZZZZ")));
    EXPECT_FALSE(sent.contains(QStringLiteral("KKKK")));

    // A short terminal goes whole.
    EXPECT_EQ(transcriptForTurn(linesReader({"$ make", "Bearer abc.def"}), {}), "$ make\nBearer [redacted]");
}

// A turn that streams for a minute, and the app killed with SIGKILL in the middle of it:
// the reopened archive holds the thread with its text up to a save at most five seconds
// before the kill, settled idle with the note that the turn was cut off; and the tool,
// which nobody would have watched, stopped with the app.
#include "chat/ChatSQLiteArchive.h"
#include "chat/ChatStore.h"

#include "support/FileFixtures.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <future>

#include <csignal>

using namespace qv;

namespace {

// A stand-in "claude" that streams one word every 100 ms for 60 s, logging each word's
// number and the time it went out.
const char* const kTrickle = R"PY(#!/usr/bin/python3
import json, os, sys, time
sys.stdin.buffer.read()
log = open(os.environ["TRICKLE_LOG"], "a")
out = sys.stdout
def emit(obj):
    out.write(json.dumps(obj) + "\n"); out.flush()
emit({"type": "system", "subtype": "init", "session_id": "5d1c5a0e-9a43-4a83-8f3c-1d7c2b7d2a10", "tools": [], "model": "m"})
emit({"type": "stream_event", "event": {"type": "message_start", "message": {"id": "m1", "role": "assistant", "content": []}}})
emit({"type": "stream_event", "event": {"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}}})
for n in range(600):
    emit({"type": "stream_event", "event": {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": "w%d " % n}}})
    log.write("%d %d\n" % (n, int(time.time() * 1000))); log.flush()
    time.sleep(0.1)
)PY";

QMap<int, qint64> sentAt(const QString& log)
{
    QMap<int, qint64> sent;
    for (const QByteArray& line : qv::test::readAll(log).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            sent.insert(parts[0].toInt(), parts[1].toLongLong());
    }
    return sent;
}

TEST(ChatCrash, AKillMidTurnKeepsTheTextUpToFiveSecondsBeforeItAndStopsTheTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString standIn = dir.filePath(QStringLiteral("claude"));
    const QString log = dir.filePath(QStringLiteral("trickle.log"));
    const QString data = dir.filePath(QStringLiteral("data"));
    qv::test::writeFile(standIn, kTrickle);
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess app;
    app.start(QStringLiteral(QV_CHAT_CRASH_TURN), {data, standIn, log});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(app.waitForReadyRead(15000)) << app.readAllStandardError().toStdString();
    const QUuid threadID(QString::fromLatin1(app.readLine().trimmed()));
    ASSERT_FALSE(threadID.isNull());
    // Well past the first forced save, and between two of them.
    QElapsedTimer streaming;
    streaming.start();
    while (sentAt(log).size() < 120 && streaming.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_GE(sentAt(log).size(), 120) << "the stand-in did not stream";
    QThread::msleep(700);
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(5000));

    // The tool goes with the app: nothing more is streamed.
    QThread::msleep(1500);
    const int sentByThen = int(sentAt(log).size());
    QThread::msleep(1000);
    EXPECT_EQ(sentAt(log).size(), sentByThen) << "the tool went on streaming after the app was killed";

    ChatSQLiteArchive archive(data + QStringLiteral("/chats.sqlite3"), data + QStringLiteral("/chats.json"));
    std::promise<ChatThreadArchive::Load> loaded;
    archive.load([&](ChatThreadArchive::Load load) { loaded.set_value(std::move(load)); });
    const QList<ChatThread> threads = ChatStore::normalizeLoadedThreads(loaded.get_future().get().threads);
    const auto found = std::find_if(threads.cbegin(), threads.cend(), [&](const ChatThread& t) { return t.id() == threadID; });
    ASSERT_NE(found, threads.cend()) << "the thread was never saved";
    QString assistant;
    for (const ChatItem& item : found->items()) {
        if (item.kind == ChatItem::Kind::assistant)
            assistant = item.text;
    }
    const QRegularExpressionMatch last = QRegularExpression(QStringLiteral("w(\\d+) $")).match(assistant);
    ASSERT_TRUE(last.hasMatch()) << "no streamed text was kept: " << assistant.toStdString();
    const QMap<int, qint64> sent = sentAt(log);
    const int word = last.captured(1).toInt();
    ASSERT_TRUE(sent.contains(word));
    // The save timer fires within five seconds of the oldest unsaved word; a second more
    // for the word's way from the tool into the store and the write on a busy machine.
    EXPECT_LE(killedAt - sent.value(word + 1, killedAt), 6000)
        << "the last kept word went out " << (killedAt - sent.value(word)) << " ms before the kill";
    EXPECT_EQ(found->status(), ChatThreadStatus::idle);
    EXPECT_EQ(found->items().constLast().text, ChatThread::kInterruptedTurnText);
}

} // namespace

// Saving media copies: downloads from a local HTTP server at and just past the size limit,
// with and without a stated length, failed statuses, redirects and broken transfers, and
// local copies from regular files only. After every failure the file that was at the
// destination is byte-identical and no temporary file is left beside it.
#include "chat/ChatMediaSaver.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace qv;
using qv::test::waitFor;

constexpr qint64 kLimit = ChatMediaSaver::kDownloadLimit;

// Answers each path with a fixed reply; large bodies are streamed as they drain, so the
// server itself never holds them.
class MediaServer : public QObject {
public:
    MediaServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void onRequest(QTcpSocket* socket)
    {
        m_buffers[socket] += socket->readAll();
        if (!m_buffers[socket].contains("\r\n\r\n"))
            return;
        const QByteArray path = m_buffers[socket].split(' ').value(1);
        if (path == "/cap-stated")
            stream(socket, kLimit, true);
        else if (path == "/cap-unstated")
            stream(socket, kLimit, false);
        else if (path == "/over-stated")
            stream(socket, kLimit + 1, true);
        else if (path == "/over-unstated")
            stream(socket, kLimit + 1, false);
        else if (path == "/missing")
            reply(socket, "404 Not Found", "Content-Length: 9\r\n", "not found");
        else if (path == "/empty")
            reply(socket, "204 No Content", "", "");
        else if (path == "/moved")
            reply(socket, "302 Found", "Location: /small\r\nContent-Length: 0\r\n", "");
        else if (path == "/small")
            reply(socket, "200 OK", "Content-Length: 5\r\n", "fresh");
        else if (path == "/broken") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
            socket->flush();
            socket->disconnectFromHost();
        }
    }

    static void reply(QTcpSocket* socket, const char* status, const char* headers, const QByteArray& body)
    {
        socket->write(QByteArray("HTTP/1.1 ") + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket* socket, qint64 size, bool stated)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (stated)
            head += "Content-Length: " + QByteArray::number(size) + "\r\n";
        socket->write(head + "\r\n");
        auto remaining = std::make_shared<qint64>(size);
        auto refill = [socket, remaining] {
            static const QByteArray chunk(1 << 20, 'm');
            while (*remaining > 0 && socket->bytesToWrite() < (4 << 20)) {
                const qint64 n = std::min<qint64>(*remaining, chunk.size());
                socket->write(chunk.constData(), n);
                *remaining -= n;
            }
            if (*remaining == 0) {
                *remaining = -1;
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

struct SaveOutcome {
    bool done = false;
    std::optional<ChatMediaError> error;
};

SaveOutcome saveAndWait(ChatMediaSaver& saver, const QUrl& source, const QString& destination, QObject* context)
{
    SaveOutcome outcome;
    saver.save(source, destination, context, [&outcome](std::optional<ChatMediaError> error) {
        outcome.done = true;
        outcome.error = std::move(error);
    });
    EXPECT_TRUE(waitFor([&] { return outcome.done; }, 15000));
    return outcome;
}

class ChatMediaSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_destination = m_dir.filePath(QStringLiteral("kept.bin"));
        qv::test::writeFile(m_destination, kOld);
    }

    // The destination still holds the old bytes and nothing else was left in the folder.
    void expectUntouched()
    {
        EXPECT_EQ(qv::test::readAll(m_destination), kOld);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.bin")});
    }

    const QByteArray kOld = QByteArrayLiteral("the user's own file");
    QTemporaryDir m_dir;
    QString m_destination;
    QObject m_context;
    ChatMediaSaver m_saver;
    MediaServer m_server;
};

TEST_F(ChatMediaSaverTest, DownloadsUpToTheLimitAndRefusesOneByteMore)
{
    for (const char* path : {"/cap-stated", "/cap-unstated"}) {
        SCOPED_TRACE(path);
        const SaveOutcome outcome = saveAndWait(m_saver, m_server.url(QString::fromLatin1(path)), m_destination, &m_context);
        EXPECT_FALSE(outcome.error.has_value());
        EXPECT_EQ(QFileInfo(m_destination).size(), kLimit);
        qv::test::writeFile(m_destination, kOld);
    }
    for (const char* path : {"/over-stated", "/over-unstated"}) {
        SCOPED_TRACE(path);
        const SaveOutcome outcome = saveAndWait(m_saver, m_server.url(QString::fromLatin1(path)), m_destination, &m_context);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->description(), QStringLiteral("That file is larger than the 100 MB save limit."));
        expectUntouched();
    }
}

TEST_F(ChatMediaSaverTest, FailedDownloadsLeaveTheDestinationAsItWas)
{
    const struct {
        const char* path;
        ChatMediaError::Kind kind;
    } failures[] = {
        {"/missing", ChatMediaError::Kind::downloadFailed},
        {"/broken", ChatMediaError::Kind::transport},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        const SaveOutcome outcome = saveAndWait(m_saver, m_server.url(QString::fromLatin1(f.path)), m_destination, &m_context);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->kind, f.kind);
        EXPECT_FALSE(outcome.error->description().isEmpty());
        expectUntouched();
    }
    EXPECT_EQ((ChatMediaError{ChatMediaError::Kind::downloadFailed, {}}).description(),
              QStringLiteral("The download failed. The link may have expired."));

    // Nothing listens here any more: a refused connection.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const SaveOutcome refused =
        saveAndWait(m_saver, QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(port)), m_destination, &m_context);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->kind, ChatMediaError::Kind::transport);
    expectUntouched();
}

TEST_F(ChatMediaSaverTest, EmptyAnswersAndRedirectsReplaceTheDestination)
{
    const auto moved = saveAndWait(m_saver, m_server.url(QStringLiteral("/moved")), m_destination, &m_context).error;
    EXPECT_FALSE(moved) << (moved ? moved->description().toStdString() : "");
    EXPECT_EQ(qv::test::readAll(m_destination), QByteArrayLiteral("fresh"));
    EXPECT_FALSE(saveAndWait(m_saver, m_server.url(QStringLiteral("/empty")), m_destination, &m_context).error);
    EXPECT_EQ(QFileInfo(m_destination).size(), 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ChatMediaSaverTest, CopiesRegularFilesOnly)
{
    const QString source = m_dir.filePath(QStringLiteral("source.png"));
    qv::test::writeFile(source, QByteArrayLiteral("\x89PNG image bytes"));
    EXPECT_FALSE(saveAndWait(m_saver, QUrl::fromLocalFile(source), m_destination, &m_context).error);
    EXPECT_EQ(qv::test::readAll(m_destination), QByteArrayLiteral("\x89PNG image bytes"));
    qv::test::writeFile(m_destination, kOld);
    QFile::remove(source);

    const QString fifo = m_dir.filePath(QStringLiteral("x.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QUrl source;
        ChatMediaError error;
    } refusals[] = {
        // A pipe named like an image would hang a reader that waited for a writer.
        {QUrl::fromLocalFile(fifo), {ChatMediaError::Kind::unsupported, {}}},
        {QUrl::fromLocalFile(m_dir.path()), {ChatMediaError::Kind::unsupported, {}}},
        {QUrl(QStringLiteral("ftp://example.com/a.zip")), {ChatMediaError::Kind::unsupported, {}}},
        // Gone since the answer was shown: named by the destination, not the source.
        {QUrl::fromLocalFile(source), {ChatMediaError::Kind::writeFailed, QStringLiteral("kept.bin")}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.source.toString().toStdString());
        const SaveOutcome outcome = saveAndWait(m_saver, r.source, m_destination, &m_context);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(*outcome.error, r.error);
        EXPECT_EQ(qv::test::readAll(m_destination), kOld);
    }
    EXPECT_EQ(refusals[0].error.description(), QStringLiteral("That file cannot be saved from the chat."));
    EXPECT_EQ(refusals[3].error.description(), QStringLiteral("Couldn't write kept.bin."));
    ::unlink(QFile::encodeName(fifo).constData());
    expectUntouched();
}

} // namespace

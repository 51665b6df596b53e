// Opening and saving from answers, and loading previews: which addresses open at once and
// which wait for the user, a cancel that opens or saves nothing, and previews that never
// hang on a pipe, never decode a giant image, and never reach a non-public address by
// themselves.
#include "chat/ChatMediaActions.h"

#include "app/QtPrinters.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace qv;
using qv::test::waitFor;

// Checks ChatMediaActions against a recording opener and a scripted chooser, and ChatPreviewLoader
// against files in a temporary directory and a small HTTP server on this machine. The fakes answer
// within the call, so opening and choosing can be checked at once. Saves and previews finish
// later, so those tests spin the event loop with waitFor until the signal or callback arrives. A
// fake resolver decides which address a host name stands for, so the remote tests depend on no
// outside name server.
class RecordingOpener : public ChatUrlOpener {
public:
    void open(const QUrl& url) override { opened << url; }
    QList<QUrl> opened;
};

// Calls `done` before returning, with whatever `answer` holds at that moment. An empty optional
// stands for a cancelled dialog, and that is the starting state, so a test must set a path before
// it expects a save.
class FakeChooser : public SaveLocationChooser {
public:
    void chooseSaveLocation(const QString& suggestedName, Completion done) override
    {
        asked << suggestedName;
        done(answer);
    }
    std::optional<QString> answer;
    QStringList asked;
};

TEST(ChatMediaActions, OpensSafeAddressesAtOnceAndShowsTheRestFirst)
{
    RecordingOpener opener;
    FakeChooser chooser;
    ChatMediaActions actions(&opener, &chooser, nullptr);

    actions.open(QUrl(QStringLiteral("https://example.com/page")));
    actions.open(QUrl(QStringLiteral("mailto:a@example.com")));
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_FALSE(actions.confirming());

    // Cancelling opens nothing.
    actions.open(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(actions.confirming());
    EXPECT_EQ(actions.pendingAddress(), QStringLiteral("javascript:alert(1)"));
    actions.cancelOpen();
    EXPECT_FALSE(actions.confirming());
    EXPECT_EQ(opener.opened.size(), 2);

    // The whole address is shown, and opens only on the user's yes.
    const QUrl share(QStringLiteral("smb://server/share/folder/x.png?a=1#frag"));
    actions.open(share);
    // The pending address is the fully encoded form, so the dialog shows escapes as they are and
    // not the characters behind them.
    EXPECT_EQ(actions.pendingAddress(), share.toString(QUrl::FullyEncoded));
    EXPECT_EQ(opener.opened.size(), 2);
    actions.confirmOpen();
    EXPECT_EQ(opener.opened.back(), share);
    actions.confirmOpen(); // nothing pending: nothing more opens
    // Two addresses that opened at once plus the confirmed share. Confirming clears the pending
    // address, which is why the second call adds nothing.
    EXPECT_EQ(opener.opened.size(), 3);
}

TEST(ChatMediaActions, SavesWhereTheUserChoseAndReportsFailures)
{
    RecordingOpener opener;
    FakeChooser chooser;
    ChatMediaActions actions(&opener, &chooser, nullptr);
    QSignalSpy finished(&actions, &ChatMediaActions::saveFinished);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("shot.png"));
    qv::test::writeFile(source, QByteArrayLiteral("png bytes"));

    // A cancelled chooser starts nothing.
    actions.save(QUrl::fromLocalFile(source), QStringLiteral("image"), QStringLiteral("shot.png"));
    EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("shot.png")});
    // Gives a wrongly started save a chance to deliver its signal before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    chooser.answer = dir.filePath(QStringLiteral("copy.png"));
    actions.save(QUrl::fromLocalFile(source), QStringLiteral("image"), QStringLiteral("shot.png"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // An empty string in the signal means success. The signal also comes after a failed save, as
    // the pipe below shows with the second count.
    EXPECT_EQ(finished[0][0].toString(), QString());
    EXPECT_EQ(qv::test::readAll(dir.filePath(QStringLiteral("copy.png"))), QByteArrayLiteral("png bytes"));

    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // The save must therefore turn it down by file type, whatever the .png name says, and still
    // report that it finished.
    const QString fifo = dir.filePath(QStringLiteral("x.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    actions.save(QUrl::fromLocalFile(fifo), QStringLiteral("image"), QStringLiteral("x.png"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(actions.failureMessage(), QStringLiteral("That file cannot be saved from the chat."));
    actions.dismissFailure();
    EXPECT_TRUE(actions.failureMessage().isEmpty());

    // A file address without a name suggests "download".
    chooser.answer.reset();
    actions.save(QUrl(QStringLiteral("https://example.com/")), QStringLiteral("file"), QString());
    EXPECT_EQ(chooser.asked.back(), QStringLiteral("download"));
}

// A PNG whose header claims the given size, with valid checksums and no pixel data.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The CRC-32 that PNG uses, bit by bit from the lowest bit up. `0u - (c & 1u)` is all ones
    // when the low bit is set and zero otherwise, so the polynomial is mixed in only for a set
    // bit, without a branch.
    auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // A chunk is its length, type, data and checksum. The length counts the data alone, 13 for
    // IHDR and 0 for IEND, while the checksum covers the type and the data, hence `body`.
    auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray out(4, 0);
        qToBigEndian(quint32(data.size()), out.data());
        const QByteArray body = QByteArray(type) + data;
        QByteArray sum(4, 0);
        qToBigEndian(crc(body), sum.data());
        return out + body + sum;
    };
    // Width takes bytes 0 to 3 and height 4 to 7, both big-endian. The last three bytes, for
    // compression, filter and interlace, stay zero, which is the standard method without
    // interlacing.
    QByteArray ihdr(13, 0);
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", {}) + chunk("IEND", {});
}

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Turns the loader's callback into a return value by running the event loop until it arrives.
// After five seconds the check fails with the path in its message, and a default preview is
// returned so that the test can go on.
ChatPreview previewOf(ChatPreviewLoader& loader, const QString& path, QObject* context)
{
    std::optional<ChatPreview> result;
    loader.loadLocal(path, QSize(1600, 320), context, [&result](ChatPreview preview) { result = std::move(preview); });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 5000)) << path.toStdString();
    return result.value_or(ChatPreview{});
}

TEST(ChatPreviewLoader, LocalPreviewsDecodeOnlyRegularFilesWithinTheLimits)
{
    QTemporaryDir dir;
    QObject context;
    ChatPreviewLoader loader;

    const QString tall = dir.filePath(QStringLiteral("tall.png"));
    qv::test::writeFile(tall, pngOf(QSize(200, 1000)));
    const ChatPreview ready = previewOf(loader, tall, &context);
    EXPECT_EQ(ready.status, ChatPreview::Status::ready);
    // The image is fitted into 1600 x 320 with its proportions kept. Height is the tighter limit,
    // 320 / 1000 = 0.32, so the width becomes 200 * 0.32 = 64.
    EXPECT_EQ(ready.image.size(), QSize(64, 320)); // decoded at the size shown

    // A pipe named like an image: nothing waits for a writer that never comes.
    const QString fifo = dir.filePath(QStringLiteral("x.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(previewOf(loader, fifo, &context).status, ChatPreview::Status::placeholder);
    EXPECT_LT(timer.elapsed(), 2000);

    const QString giant = dir.filePath(QStringLiteral("giant.png"));
    // The file is tiny but claims 400 million pixels, about 1.6 GB at four bytes each, so the
    // loader has to judge it by the size in the header.
    qv::test::writeFile(giant, pngHeaderOnly(20000, 20000));
    QImageReader probe(giant);
    ASSERT_EQ(probe.size(), QSize(20000, 20000)); // the fixture reads as that size
    EXPECT_EQ(previewOf(loader, giant, &context).status, ChatPreview::Status::placeholder);

    EXPECT_EQ(previewOf(loader, dir.filePath(QStringLiteral("missing.png")), &context).status,
              ChatPreview::Status::placeholder);
    // A directory exists and has a valid path but is no regular file, so it ends as a placeholder
    // like the missing file above.
    EXPECT_EQ(previewOf(loader, dir.path(), &context).status, ChatPreview::Status::placeholder);
}

// Serves one small PNG and remembers the Host of every request it got.
class ImageServer : public QObject {
public:
    // Port 0 lets the system pick a free port, which port() then reports. Connections are counted
    // when accepted, before any byte is read, so even a TLS attempt that never becomes a request
    // is noticed.
    ImageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray request = socket->readAll();
                    for (const QByteArray& line : request.split('\n')) {
                        // Header names are case-insensitive, so only a lowered copy is compared.
                        // mid(5) drops "Host:", and trimming removes the space after it and the
                        // carriage return left by splitting at the line feed.
                        if (line.toLower().startsWith("host:"))
                            hosts << line.mid(5).trimmed();
                    }
                    const QByteArray body = pngOf(QSize(40, 30));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the client gets the
                    // whole image.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;
    QByteArrayList hosts;

private:
    QTcpServer m_server;
};

TEST(ChatPreviewLoader, RemotePreviewsReachNoLocalAddressBeforeTheClick)
{
    ImageServer server;
    QStringList resolved;
    // Maps one host name to this machine and gives no address for the others, which covers both a
    // name that leads to a local address and a name that cannot be resolved.
    ChatPreviewLoader loader([&resolved](const QString& host) {
        resolved << host;
        return host == QLatin1String("media.test") ? QList<QHostAddress>{QHostAddress::LocalHost} : QList<QHostAddress>{};
    });
    QObject context;
    auto load = [&](const QString& url, bool asked) {
        std::optional<ChatPreview> result;
        loader.loadRemote(QUrl(url), asked, QSize(1600, 320), &context, [&result](ChatPreview p) { result = std::move(p); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 5000)) << url.toStdString();
        return result.value_or(ChatPreview{});
    };
    const QString port = QString::number(server.port());

    // Four ways to name this machine without a click: a host name over https and over http, a
    // literal IPv4 address, and the same address written as IPv4-mapped IPv6. All must be blocked.
    EXPECT_EQ(load(QStringLiteral("https://media.test:%1/x.png").arg(port), false).status, ChatPreview::Status::blocked);
    EXPECT_EQ(load(QStringLiteral("http://media.test:%1/x.png").arg(port), false).status, ChatPreview::Status::blocked);
    EXPECT_EQ(load(QStringLiteral("https://127.0.0.1:%1/x.png").arg(port), false).status, ChatPreview::Status::blocked);
    EXPECT_EQ(load(QStringLiteral("https://[::ffff:127.0.0.1]:%1/x.png").arg(port), false).status,
              ChatPreview::Status::blocked);
    // Lets the server accept any connection still waiting, since otherwise the count could be zero
    // just because the event loop had not run.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);

    // The user's click loads it, from the address the name was resolved to.
    const ChatPreview clicked = load(QStringLiteral("http://media.test:%1/x.png").arg(port), true);
    EXPECT_EQ(clicked.status, ChatPreview::Status::ready);
    EXPECT_EQ(clicked.image.size(), QSize(40, 30));
    // Exactly one request arrived, and it names the original host and port although the connection
    // went to the resolved address.
    EXPECT_EQ(server.hosts, QByteArrayList{"media.test:" + port.toLatin1()});
    EXPECT_EQ(load(QStringLiteral("http://unknown.test/x.png"), true).status, ChatPreview::Status::placeholder);
    // A click lifts the block on local addresses but not the limit on schemes, so ftp stays a
    // placeholder even though its host resolves.
    EXPECT_EQ(load(QStringLiteral("ftp://media.test/x.png"), true).status, ChatPreview::Status::placeholder);
}

} // namespace

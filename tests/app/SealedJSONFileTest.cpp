/*
 * Drives a sealed store through save, load and remove in temporary folders, and checks the files
 * it leaves as well as the answers it gives. A save writes a key file and a data file side by
 * side; a load opens the data with that key, and data that can't be opened is renamed out of the
 * way instead of being lost. The helpers decrypt without the store's own code, make data sealed
 * under another key, and block the names used for setting files aside. Several tests end with a
 * further save and load, to show that the store still works after the failure.
 */
#include "support/FileFixtures.h"
#include "app/store/SealedBox.h"
#include "app/store/SealedJSONFile.h"
#include "app/SampleRecord.h"
#include "app/StoreLogCapture.h"
#include "app/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;
using qv::test::SampleRecord;

namespace {

// What the plugin connection store keeps: records by plugin id.
using Connections = QMap<QString, SampleRecord>;

// Hidden files are listed so that a leftover dot file would show up in the counts. Sorting by name
// is what lets tests index the result: "plugin_connections.corrupt-..." comes before
// "plugin_connections.enc" and "plugin_connections.key".
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The two records use neighbouring numbers, so seed 1 gives "linear" a count of 1 and "apollo" a
// count of 2. The map orders by key, which puts "apollo" first whatever the order here.
Connections sampleConnections(int seed)
{
    return {{QStringLiteral("linear"), qv::test::sampleRecord(seed)}, {QStringLiteral("apollo"), qv::test::sampleRecord(seed + 1)}};
}

// Opens a data file with bare OpenSSL calls, reading the layout as documented: a 12-byte
// nonce, the ciphertext, a 16-byte tag.
std::optional<QByteArray> decryptByHand(const QByteArray& file, const QByteArray& key)
{
    // 28 is the 12-byte nonce plus the 16-byte tag, so a file of exactly 28 bytes is an empty
    // ciphertext and passes. The key length must be checked here, because OpenSSL takes a bare
    // pointer and reads 32 bytes from it.
    if (file.size() < 28 || key.size() != 32)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    const int length = int(file.size()) - 28;
    QByteArray tag = file.right(16);
    QByteArray out(length, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    // The nonce length is not set because 12 bytes is the GCM default in OpenSSL. The tag has to
    // be supplied before the final call, which is where it is compared. The chain stops at the
    // first step that fails.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), p) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, p + 12, length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
    // Reached on success and failure alike, since the chain above has no early return.
    EVP_CIPHER_CTX_free(ctx);
    // The update step fills the buffer before the tag has been checked, so its contents are handed
    // out only when the final call succeeded.
    return ok ? std::optional<QByteArray>(out) : std::nullopt;
}

// Another key's box: what a data file from elsewhere looks like.
QByteArray sealUnderForeignKey(const QByteArray& plaintext)
{
    // A save in a throwaway folder is used to obtain a genuine 32-byte key. The key is read into
    // memory before the folder is deleted at the end of the function. The sealed result has a
    // valid layout, so it fails to open elsewhere because of its key and not its length.
    QTemporaryDir other;
    SealedJSONFile<Connections> file{QUrl::fromLocalFile(other.path()), QStringLiteral("x")};
    EXPECT_TRUE(file.save(sampleConnections(0)));
    const QByteArray key = readAll(other.filePath(QStringLiteral("x.key")));
    return SealedBox::seal(plaintext, key).value();
}

// Pre-takes every set-aside name of "<base>.enc" for this second and the next two.
void takeAllSetAsideNames(const QString& dir, const QString& base)
{
    // Three seconds are covered because the clock may tick between this call and the store
    // choosing a name. That makes 3 x 99 = 297 files. The first name of each second has no counter
    // and the rest run from "-2" to "-99".
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int s = 0; s < 3; ++s) {
        const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1; n <= 99; ++n)
            writeFile(dir + QStringLiteral("/%1.corrupt-%2%3.enc").arg(base, stamp, n == 1 ? QString() : QStringLiteral("-%1").arg(n)), "taken");
    }
}

// No counter is allowed after the time, so a match also shows that the first name for that second
// was used: "...-093000.enc" matches and "...-093000-2.enc" does not.
const QRegularExpression kSetAsideData(QStringLiteral(R"(^plugin_connections\.corrupt-\d{8}-\d{6}\.enc$)"));

} // namespace

// Follows one store from a missing folder through three saves, then checks a folder that already
// existed.
TEST(SealedJSONFile, RoundTripInTheDocumentedLayout)
{
    QTemporaryDir tmp;
    // Neither "data" nor the folder below it exists yet, so the first save has to create both
    // levels.
    const QString dir = tmp.filePath(QStringLiteral("data/QuorvantelOne"));
    const SealedJSONFile<Connections> file{QUrl::fromLocalFile(dir), QStringLiteral("plugin_connections")};

    // The answer has two layers: the outer one says whether the load succeeded, the inner one
    // whether there was a document. A store that was never saved is a success holding nothing, not
    // an error.
    auto nothing = file.load();
    ASSERT_TRUE(nothing.has_value());
    EXPECT_FALSE(nothing->has_value());
    EXPECT_FALSE(QFileInfo::exists(dir)) << "a load never creates anything";

    const Connections first = sampleConnections(1);
    ASSERT_TRUE(file.save(first));
    EXPECT_EQ(modeOf(dir), 0700u);
    const QString keyPath = dir + QStringLiteral("/plugin_connections.key");
    const QString dataPath = dir + QStringLiteral("/plugin_connections.enc");
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(dataPath), 0600u);
    const QByteArray key = readAll(keyPath);
    ASSERT_EQ(key.size(), 32);

    const QByteArray sealed = readAll(dataPath);
    auto plaintext = decryptByHand(sealed, key);
    ASSERT_TRUE(plaintext.has_value());
    EXPECT_EQ(sealed.size(), plaintext->size() + 28);
    EXPECT_EQ(*plaintext, QJsonDocument(JSONCodec<Connections>::encode(first).toObject()).toJson(QJsonDocument::Compact));
    // The members come out in alphabetical order. "apollo" is record 2, hence the count of 2 and
    // 09:30:00 plus two seconds. An attachment would sort ahead of the count, but a record has one
    // only when its number divides by 3.
    EXPECT_TRUE(plaintext->startsWith("{\"apollo\":{\"count\":2,\"createdAt\":\"2024-05-01T09:30:02Z\",")) << plaintext->constData();

    // A second save keeps the key and draws a new nonce.
    ASSERT_TRUE(file.save(first));
    EXPECT_EQ(readAll(keyPath), key);
    EXPECT_NE(readAll(dataPath), sealed);
    EXPECT_NE(readAll(dataPath).left(12), sealed.left(12));
    EXPECT_EQ(file.load().value(), first);

    const Connections second = sampleConnections(7);
    ASSERT_TRUE(file.save(second));
    EXPECT_EQ(file.load().value(), second);
    // Exactly two names after three saves: no temporary file remains and nothing was set aside.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("plugin_connections.enc"), QStringLiteral("plugin_connections.key")}));

    // An existing folder keeps its own permissions.
    QTemporaryDir shared;
    // A temporary folder starts out as 0700, the same mode the store gives a folder it creates. It
    // is widened to 0755 first, as otherwise an unwanted change of mode would go unnoticed.
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE((SealedJSONFile<Connections>{QUrl::fromLocalFile(shared.path()), QStringLiteral("googleads_oauth")}.save(first)));
    EXPECT_EQ(modeOf(shared.path()), 0755u);
}

// Every way a data file can fail to open: the load answers corrupt, the data file is moved
// aside byte for byte, the key stays, and the next save reuses that key.
TEST(SealedJSONFile, UnopenableDataIsSetAsideAndReported)
{
    // Each damage function gets the good file and its key, so it can alter the bytes or seal new
    // content under the right key.
    struct Case {
        const char* what;
        std::function<QByteArray(const QByteArray& good, const QByteArray& key)> damage;
    };
    // The rows fail at different stages. The flipped bit is in the middle of the file, inside the
    // ciphertext, and breaks the tag check; 27 bytes is one short of nonce plus tag. The last two
    // open correctly under the real key and fail afterwards, one when its numeric id is decoded as
    // a UUID and one when the text is parsed.
    const Case cases[] = {
        {"one flipped bit", [](QByteArray d, auto&) { d[d.size() / 2] = char(d[d.size() / 2] ^ 0x04); return d; }},
        {"27 bytes", [](const QByteArray& d, auto&) { return d.left(27); }},
        {"empty", [](auto&, auto&) { return QByteArray(); }},
        {"sealed under a foreign key", [](auto&, auto&) { return sealUnderForeignKey("{}"); }},
        {"sealed JSON of the wrong shape", [](auto&, const QByteArray& key) { return SealedBox::seal(R"({"linear":{"id":3}})", key).value(); }},
        {"sealed text that is not JSON", [](auto&, const QByteArray& key) { return SealedBox::seal("not json", key).value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const SealedJSONFile<Connections> file{QUrl::fromLocalFile(tmp.path()), QStringLiteral("plugin_connections")};
        ASSERT_TRUE(file.save(sampleConnections(1)));
        const QString dataPath = tmp.filePath(QStringLiteral("plugin_connections.enc"));
        const QByteArray key = readAll(tmp.filePath(QStringLiteral("plugin_connections.key")));
        const QByteArray damaged = c.damage(readAll(dataPath), key);
        writeFile(dataPath, damaged);

        // Starts after the setup save, so the single line expected below belongs to the load.
        qv::test::StoreLogCapture log;
        auto load = file.load();
        ASSERT_FALSE(load.has_value());
        EXPECT_TRUE(load.error().isCorrupt());
        EXPECT_EQ(load.error().credential->kind, CredentialStoreError::corrupt);

        const QStringList files = entries(tmp.path());
        ASSERT_EQ(files.size(), 2) << qPrintable(files.join(u' '));
        EXPECT_TRUE(kSetAsideData.match(files[0]).hasMatch()) << qPrintable(files[0]);
        EXPECT_EQ(files[1], QStringLiteral("plugin_connections.key"));
        EXPECT_EQ(readAll(tmp.filePath(files[0])), damaged);
        EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("plugin_connections.key"))), key);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("plugin_connections: plugin_connections.enc could not be opened; original at /")))
            << qPrintable(log.lines()[0]);

        // Seed 4 differs from the seed 1 saved at first, so the load that follows can't pass by
        // returning old content.
        ASSERT_TRUE(file.save(sampleConnections(4)));
        EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("plugin_connections.key"))), key);
        EXPECT_EQ(file.load().value(), sampleConnections(4));
    }
}

// A data file with no usable key beside it is set aside with that key file; only then does
// a save draw a new key. A key file alone, of any length, is no document.
TEST(SealedJSONFile, DataWithoutAUsableKeyIsSetAsideBeforeANewKey)
{
    struct Case { const char* what; int keyLength; }; // -1: no key file
    for (const Case& c : {Case{"no key", -1}, Case{"31-byte key", 31}, Case{"33-byte key", 33}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const SealedJSONFile<Connections> file{QUrl::fromLocalFile(tmp.path()), QStringLiteral("plugin_connections")};
        ASSERT_TRUE(file.save(sampleConnections(1)));
        const QString keyPath = tmp.filePath(QStringLiteral("plugin_connections.key"));
        const QByteArray data = readAll(tmp.filePath(QStringLiteral("plugin_connections.enc")));
        // The odd key is the real one cut to 31 bytes or padded with one 'k' to 33. Its leading
        // bytes are right, so it can be refused for its length alone.
        const QByteArray oddKey = c.keyLength < 0 ? QByteArray() : readAll(keyPath).leftJustified(c.keyLength, 'k', true);
        QFile::remove(keyPath);
        if (c.keyLength >= 0)
            writeFile(keyPath, oddKey);

        auto load = file.load();
        ASSERT_FALSE(load.has_value());
        EXPECT_TRUE(load.error().isCorrupt());
        const QStringList files = entries(tmp.path());
        ASSERT_EQ(files.size(), c.keyLength < 0 ? 1 : 2) << qPrintable(files.join(u' '));
        EXPECT_TRUE(kSetAsideData.match(files[0]).hasMatch());
        EXPECT_EQ(readAll(tmp.filePath(files[0])), data);
        if (c.keyLength >= 0) {
            // The key file moves under the same stamp as its data, differing just in the
            // extension, so the pair can still be matched up by name.
            QString pairedKey = files[0];
            pairedKey.replace(QStringLiteral(".enc"), QStringLiteral(".key"));
            EXPECT_EQ(files[1], pairedKey);
            EXPECT_EQ(readAll(tmp.filePath(pairedKey)), oddKey);
        }

        // Both original names are free by now, so the save begins afresh with a key of the proper
        // length.
        ASSERT_TRUE(file.save(sampleConnections(2)));
        EXPECT_EQ(readAll(keyPath).size(), 32);
        EXPECT_EQ(file.load().value(), sampleConnections(2));
    }

    // With no data file there is nothing to lose: the load leaves the short key where it is, and
    // the next save puts a 32-byte key in its place.
    QTemporaryDir tmp;
    const SealedJSONFile<Connections> file{QUrl::fromLocalFile(tmp.path()), QStringLiteral("plugin_connections")};
    writeFile(tmp.filePath(QStringLiteral("plugin_connections.key")), QByteArray(31, 'k'));
    EXPECT_FALSE(file.load().value().has_value());
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("plugin_connections.key")});
    ASSERT_TRUE(file.save(sampleConnections(3)));
    EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("plugin_connections.key"))).size(), 32);
    EXPECT_EQ(file.load().value(), sampleConnections(3));
}

// When the unopenable file cannot be moved aside it stays exactly where it is: no save
// replaces it and no new key is drawn; a save straight over a foreign file sets it aside.
TEST(SealedJSONFile, SaveNeverReplacesUnopenableData)
{
    QTemporaryDir tmp;
    const SealedJSONFile<Connections> file{QUrl::fromLocalFile(tmp.path()), QStringLiteral("plugin_connections")};
    const QString dataPath = tmp.filePath(QStringLiteral("plugin_connections.enc"));
    const QString keyPath = tmp.filePath(QStringLiteral("plugin_connections.key"));
    const QByteArray foreign = sealUnderForeignKey(R"({"linear":{}})");
    // Written directly and not through a save, so this folder has no key file. That is what makes
    // the later check for an absent key meaningful.
    writeFile(dataPath, foreign);
    takeAllSetAsideNames(tmp.path(), QStringLiteral("plugin_connections"));

    EXPECT_TRUE(file.load().error().isCorrupt());
    // Returns the same corrupt error as the load, because the foreign data still occupies the name
    // and can't be moved.
    auto save = file.save(sampleConnections(1));
    ASSERT_FALSE(save.has_value());
    EXPECT_TRUE(save.error().isCorrupt());
    EXPECT_EQ(readAll(dataPath), foreign);
    EXPECT_FALSE(QFileInfo::exists(keyPath)) << "no key is drawn while the data file is in place";

    // Here the set-aside names are free and a good key exists. No load runs between planting the
    // foreign file and saving, so it is the save itself that must notice the file and move it.
    QTemporaryDir other;
    const SealedJSONFile<Connections> second{QUrl::fromLocalFile(other.path()), QStringLiteral("plugin_connections")};
    ASSERT_TRUE(second.save(sampleConnections(1)));
    const QByteArray key = readAll(other.filePath(QStringLiteral("plugin_connections.key")));
    writeFile(other.filePath(QStringLiteral("plugin_connections.enc")), foreign);
    ASSERT_TRUE(second.save(sampleConnections(5)));
    EXPECT_EQ(readAll(other.filePath(QStringLiteral("plugin_connections.key"))), key);
    const QStringList files = entries(other.path());
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(kSetAsideData.match(files[0]).hasMatch());
    EXPECT_EQ(readAll(other.filePath(files[0])), foreign);
    EXPECT_EQ(second.load().value(), sampleConnections(5));
}

// Covers removal with nothing there, with half a pair, and with a folder that refuses deletion.
TEST(SealedJSONFile, RemoveTriesBothFilesAndReportsTheFirstFailure)
{
    QTemporaryDir tmp;
    const SealedJSONFile<Connections> file{QUrl::fromLocalFile(tmp.path()), QStringLiteral("googleads_oauth")};
    // Missing files count as removed, so calling this on an empty folder succeeds.
    EXPECT_TRUE(file.remove());
    writeFile(tmp.filePath(QStringLiteral("googleads_oauth.enc")), "only data");
    // Set-aside files are no part of what a removal deletes, so this one must survive to the end.
    writeFile(tmp.filePath(QStringLiteral("googleads_oauth.corrupt-20240501-093000.enc")), "kept");
    EXPECT_TRUE(file.remove());
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("googleads_oauth.corrupt-20240501-093000.enc")});

    ASSERT_TRUE(file.save(sampleConnections(1)));
    // Deleting a file needs write permission on its folder, not on the file, so a 0555 folder
    // makes both deletions fail.
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Declared outside the block so that the result can be checked once the guard has ended.
    Expected<Ok, SealedFileError> removed = Ok{};
    {
        // Root ignores permission bits and would delete the files anyway, so its rights are given
        // up for the length of this block.
        qv::test::Unprivileged guard;
        if (!guard.ok()) {
            // Write permission has to come back before skipping too, or the temporary folder
            // couldn't delete its contents.
            QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "cannot drop root rights here";
        }
        removed = file.remove();
    }
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(removed.has_value());
    // A plain file system failure carries a message but no credential error, unlike the corrupt
    // results above.
    EXPECT_FALSE(removed.error().credential.has_value());
    EXPECT_FALSE(removed.error().message.isEmpty());
    // The three are the data file, the key file and the set-aside file from earlier.
    EXPECT_EQ(entries(tmp.path()).size(), 3) << "both files were left as they were";
    EXPECT_TRUE(file.remove());
    EXPECT_EQ(entries(tmp.path()).size(), 1);
}

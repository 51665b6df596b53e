/*
 * Exercises the encrypted credential store against real files in a temporary folder and checks
 * both what it returns and what it leaves on disk. A test saves a fixed session, calls
 * waitForSaves, then inspects the key, data, marker and fingerprint files directly or loads them
 * through the same store or a new one. Other tests put damaged or foreign bytes in place of those
 * files and check which are kept, replaced or removed. The box layout is checked separately with
 * plain OpenSSL calls, and the last test kills a saving process to see what survives. Tests that
 * look at files after a save must wait first.
 */
#include "account/EncryptedFileCredentialStore.h"
#include "app/store/SealedBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// Every field but the token is constant, so two calls with the same token compare equal and encode
// to the same bytes. Tests rely on this to build the expected value afresh instead of keeping the
// saved one.
StoredCredentials session(const QString& token = QStringLiteral("access-1"))
{
    StoredCredentials c;
    c.user = AuthUser{QStringLiteral("u1"), QStringLiteral("a@example.com"), true, {QStringLiteral("admin")}};
    c.accessToken = token;
    c.accessTokenExpiresAt = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);
    c.encryptedRefreshToken = QStringLiteral("refresh-1");
    c.deviceFingerprint = QString(QStringLiteral("0f")).repeated(32);
    return c;
}

// Uses lstat, so a symbolic link would be reported as itself and not as its target. The mask keeps
// the set-id and sticky bits along with the permissions, so an unexpected one fails a comparison
// with 0600 or 0700. A missing path gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A file that cannot be opened and an empty file both give an empty array; tests that must tell
// them apart check existence separately.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, not the
// calling test. Overwriting truncates in place, so an existing file keeps its mode.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The umask is fixed at 022 for each test and restored afterwards, since it belongs to the whole
// process. Under it, ordinary creation would give 0755 folders and 0644 files, so the 0700 and
// 0600 seen in the tests must come from the store and not from the environment of the runner.
class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }

    // Two levels below the temporary root, neither of which exists at first, so the store has to
    // create the parent as well.
    QString folder() const { return m_root.path() + QStringLiteral("/data/account"); }
    QString file(const char* name) const { return folder() + QLatin1Char('/') + QLatin1String(name); }
    QString keyPath() const { return file(EncryptedFileCredentialStore::keyFileName); }
    QString dataPath() const { return file(EncryptedFileCredentialStore::dataFileName); }
    QString markerPath() const { return file(EncryptedFileCredentialStore::signedOutFileName); }
    QString fingerprintPath() const { return file(EncryptedFileCredentialStore::fingerprintFileName); }

    // Folds a failed load into "no session", but records a test failure first, so a comparison
    // with nullopt cannot hide an error. Tests that expect an error call load directly.
    std::optional<StoredCredentials> loaded(EncryptedFileCredentialStore& store)
    {
        auto r = store.load();
        EXPECT_TRUE(r) << r.error().message.toStdString();
        return r ? *r : std::nullopt;
    }

    QTemporaryDir m_root;
    mode_t m_umask = 022;
};

} // namespace

TEST_F(CredentialStoreTest, ASavedSessionLoadsBackFromOwnerOnlyFiles)
{
    EncryptedFileCredentialStore store(folder());
    EXPECT_EQ(loaded(store), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder())) << "load never makes the folder";

    ASSERT_TRUE(store.save(session()));

    store.waitForSaves();
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(keyPath()), 0600);
    EXPECT_EQ(modeOf(dataPath()), 0600);
    EXPECT_EQ(bytesOf(keyPath()).size(), 32);
    EXPECT_EQ(loaded(store), session());
    EXPECT_FALSE(bytesOf(dataPath()).contains("access-1")) << "the token is never on disk in the clear";

    // Every save draws a fresh nonce under the same key; each box opens.
    const QByteArray first = bytesOf(dataPath());
    const QByteArray key = bytesOf(keyPath());
    ASSERT_TRUE(store.save(session()));
    store.waitForSaves();
    EXPECT_NE(bytesOf(dataPath()), first);
    EXPECT_EQ(bytesOf(keyPath()), key);
    // The replaced box still opens with the current key, which shows that a second save keeps the
    // key.
    EXPECT_TRUE(SealedBox::open(first, key));
    // A new store has nothing in memory, so this session can only come from the files.
    EXPECT_EQ(EncryptedFileCredentialStore(folder()).load().value(), session());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
}

TEST_F(CredentialStoreTest, AnExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // 0751 differs both from the store's own 0700 and from the 0755 that the umask would give, so
    // either kind of reset would show. The explicit chmod is needed because mkpath applies the
    // umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0751), 0);
    EncryptedFileCredentialStore store(folder());
    ASSERT_TRUE(store.signOut());
    EXPECT_EQ(modeOf(folder()), 0751);
    EXPECT_EQ(modeOf(markerPath()), 0600);
}

TEST_F(CredentialStoreTest, TheBoxIsPlainAESGCMUnderTheKeyFile)
{
    EncryptedFileCredentialStore store(folder());
    ASSERT_TRUE(store.save(session()));
    store.waitForSaves();
    const QByteArray key = bytesOf(keyPath());
    const QByteArray box = bytesOf(dataPath());
    // 12 bytes of nonce plus 16 of tag is the smallest possible box. Stopping here on a shorter
    // one keeps the ciphertext length computed next from going negative.
    ASSERT_GE(box.size(), 28);

    // Opened here with OpenSSL alone: nonce, ciphertext, tag, no associated data.
    const qsizetype n = box.size() - 28;
    QByteArray plain(n, '\0');
    QByteArray tag = box.right(16);
    const auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, finalLen = 0;
    // No nonce length is set because 12 bytes is the GCM default; the nonce is read from the start
    // of the box.
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(box)), 1);
    ASSERT_EQ(EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, u(box) + 12, int(n)), 1);
    // The tag has to be set before the final call, which returns 1 only if it matches the key,
    // nonce and ciphertext.
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()), 1);
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &finalLen), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(plain, session().encoded());

    // Test cases 14 and 15 of the GCM specification, in the same combined layout.
    const std::tuple<QByteArray, QByteArray, QByteArray, QByteArray> vectors[] = {
        {QByteArray(32, '\0'), QByteArray(12, '\0'), QByteArray(16, '\0'),
         fromHex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")},
        {fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), fromHex("cafebabefacedbaddecaf888"),
         fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255"),
         fromHex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c")},
    };
    // The sealed value is ciphertext followed by tag, so the nonce is put in front to form a box.
    // For the first row that is 12 + 16 + 16 = 44 bytes.
    for (const auto& [k, nonce, plaintext, sealed] : vectors)
        EXPECT_EQ(SealedBox::open(nonce + sealed, k), plaintext);
}

TEST_F(CredentialStoreTest, WhatCannotBeReadIsNoSessionAndIsLeftAlone)
{
    EncryptedFileCredentialStore store(folder());
    ASSERT_TRUE(store.save(session()));
    store.waitForSaves();
    const QByteArray key = bytesOf(keyPath());
    const QByteArray data = bytesOf(dataPath());

    // Signed out: nothing is read and nothing changes.
    write(markerPath(), "signed-out\n");
    // The marker wins even though a good key and box lie beside it.
    EXPECT_EQ(loaded(store), std::nullopt);
    EXPECT_EQ(bytesOf(keyPath()), key);
    EXPECT_EQ(bytesOf(dataPath()), data);
    // Removed by hand so that the loads below find no session because of the key and not because
    // of the marker.
    ASSERT_TRUE(QFile::remove(markerPath()));

    // No usable key: the data stays until a save replaces it under a new key.
    for (const QByteArray& badKey : {QByteArray(), QByteArray(31, 'k'), QByteArray(33, 'k')}) {
        SCOPED_TRACE(badKey.size());
        // The save at the end of the previous round replaced the box, so the original one is put
        // back.
        write(dataPath(), data);
        // The empty entry stands for a missing key file, not for an empty one; 31 and 33 bytes lie
        // just either side of the required 32.
        if (badKey.isEmpty())
            QFile::remove(keyPath());
        else
            write(keyPath(), badKey);
        EXPECT_EQ(loaded(store), std::nullopt);
        EXPECT_EQ(bytesOf(dataPath()), data);
        ASSERT_TRUE(store.save(session(QStringLiteral("access-2"))));
        store.waitForSaves();
        EXPECT_EQ(bytesOf(keyPath()).size(), 32);
        EXPECT_NE(bytesOf(keyPath()), key);
        EXPECT_EQ(modeOf(keyPath()), 0600);
        EXPECT_EQ(loaded(store), session(QStringLiteral("access-2")));
    }
}

TEST_F(CredentialStoreTest, ABoxThatDoesNotOpenIsCorruptAndRemovedButTheKeyStays)
{
    EncryptedFileCredentialStore store(folder());
    ASSERT_TRUE(store.save(session()));
    store.waitForSaves();
    const QByteArray key = bytesOf(keyPath());
    const QByteArray box = bytesOf(dataPath());
    const QByteArray foreignKey(32, 'f');

    // The rows fail at different stages: 27 bytes is one short of nonce plus tag, the foreign key
    // fails authentication, and the last three open properly but do not decode as a session. An
    // empty file counts as corrupt, unlike a missing one, which is simply no session.
    QList<std::pair<QString, QByteArray>> rows{
        {"27 bytes", box.left(27)},
        {"empty", QByteArray()},
        {"sealed under another key", SealedBox::seal(session().encoded(), foreignKey).value()},
        {"not a session", SealedBox::seal(R"({"user":{"id":"u","email":"e"}})", key).value()},
        {"not JSON", SealedBox::seal("access-1", key).value()},
        {"a date with a fraction", SealedBox::seal(session().encoded().replace("09Z", "09.5Z"), key).value()},
    };
    // Flips one bit in each byte in turn, so nonce, ciphertext and tag are all covered.
    for (qsizetype i = 0; i < box.size(); ++i) {
        QByteArray flipped = box;
        flipped[i] = char(flipped[i] ^ 0x01);
        rows.append({QStringLiteral("byte %1 flipped").arg(i), flipped});
    }
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name.toStdString());
        // Needed in every round, because the load in the previous one removed the file.
        write(dataPath(), bytes);
        const auto r = store.load();
        ASSERT_FALSE(r);
        ASSERT_TRUE(r.error().isCorrupt());
        EXPECT_EQ(r.error().message, QStringLiteral("Stored session was unreadable."));
        EXPECT_FALSE(QFileInfo::exists(dataPath()));
        EXPECT_EQ(bytesOf(keyPath()), key);
        // Corruption is reported once: with the box gone, the next load finds no session and no
        // error.
        EXPECT_EQ(loaded(store), std::nullopt);
    }
}

TEST_F(CredentialStoreTest, SignOutMarksAndForgetsAndTheNextSaveClearsTheMark)
{
    EncryptedFileCredentialStore store(folder());
    ASSERT_TRUE(store.signOut()) << "nothing stored yet";
    EXPECT_EQ(bytesOf(markerPath()), QByteArray("signed-out\n"));
    EXPECT_EQ(modeOf(markerPath()), 0600);

    ASSERT_TRUE(store.save(session()));

    store.waitForSaves();
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
    EXPECT_EQ(loaded(store), session());

    const QByteArray key = bytesOf(keyPath());
    ASSERT_TRUE(store.signOut());
    EXPECT_FALSE(QFileInfo::exists(dataPath()));
    // Signing out deletes the box but keeps the key, so a later save can go on using it.
    EXPECT_EQ(bytesOf(keyPath()), key);
    EXPECT_EQ(loaded(store), std::nullopt);
}

TEST_F(CredentialStoreTest, TheFingerprintIsMadeOnceAndKept)
{
    EncryptedFileCredentialStore store(folder());
    const QString made = store.deviceFingerprint().value();
    EXPECT_EQ(made.size(), 64);
    EXPECT_EQ(made, made.toLower());
    EXPECT_FALSE(QByteArray::fromHex(made.toLatin1()).isEmpty());
    EXPECT_EQ(modeOf(fingerprintPath()), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(bytesOf(fingerprintPath()), made.toLatin1()) << "no line end";

    // The fingerprint must outlive both a sign-out and a new session, and be read back by a new
    // store.
    ASSERT_TRUE(store.signOut());
    ASSERT_TRUE(store.save(session()));
    store.waitForSaves();
    EXPECT_EQ(store.deviceFingerprint().value(), made);
    EXPECT_EQ(EncryptedFileCredentialStore(folder()).deviceFingerprint().value(), made);

    struct Row {
        const char* name;
        QByteArray stored;
        std::optional<QString> returned; // none: a fresh 64-digit value replaces it
    };
    // This character takes two bytes in UTF-8, so 32 of them fill 64 bytes. Together with the
    // 31-character row it places the lower limit at 32 characters.
    const QString thirtyTwo = QString(QChar(0x00FC)).repeated(32);
    // Surrounding white space is dropped before the length is judged: 31 letters plus five
    // white-space bytes make 36 bytes but are still refused. The 40 bytes of 0xff are long enough,
    // so only their being invalid UTF-8 rejects them.
    const Row rows[] = {
        {"spaces and a line feed", "  " + made.toLatin1() + "\n", made},
        {"32 characters of any kind", thirtyTwo.toUtf8(), thirtyTwo},
        {"31 characters", QByteArray(31, 'a'), std::nullopt},
        {"31 after trimming", QByteArray(31, 'a') + "\r\n   ", std::nullopt},
        {"not UTF-8", QByteArray(40, '\xff'), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(fingerprintPath(), row.stored);
        const QString answer = store.deviceFingerprint().value();
        if (row.returned) {
            EXPECT_EQ(answer, *row.returned);
            // Trimming affects the answer only; the spaces and line feed stay in the file.
            EXPECT_EQ(bytesOf(fingerprintPath()), row.stored) << "an accepted file is not rewritten";
        } else {
            EXPECT_EQ(answer.size(), 64);
            EXPECT_NE(answer, made);
            EXPECT_EQ(bytesOf(fingerprintPath()), answer.toLatin1());
        }
    }
}

TEST(CredentialStoreError, TextsNameTheFailure)
{
    EXPECT_EQ(CredentialStoreError::random(-25291).message(), QStringLiteral("Secure random failed (-25291)."));
    EXPECT_EQ(CredentialStoreError::corruptData().message(), QStringLiteral("Stored session was unreadable."));
}

// A process killed at any moment of a save leaves the old session or the new one, whole.
TEST_F(CredentialStoreTest, AKilledSaverLeavesAWholeSessionOrNone)
{
    // The two tokens differ greatly in length, 5 characters against 4000, so the boxes differ in
    // size and a mixture of old and new bytes could not pass for either.
    const StoredCredentials a = session(QStringLiteral("short"));
    const StoredCredentials b = session(QString(QLatin1Char('x')).repeated(4000));
    // A fixed seed repeats the same pauses from run to run with a given standard library. They are
    // in microseconds, so up to 15 ms.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> pause(0, 15000);
    int whole = 0;
    for (int round = 0; round < 25; ++round) {
        // The kill comes at a random moment after the saver's first save, however long an
        // instrumented build takes to get going.
        int ready[2];
        // The pipe lets the parent block until the child has returned from its first save. The
        // parent closes its own write end before reading; otherwise a child that died early would
        // leave it waiting forever.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Built after the fork, since a child gets only the calling thread and not any others
            // the parent had. Rounds share one folder, so each saver starts from whatever the last
            // kill left.
            EncryptedFileCredentialStore saver(folder());
            // Has no exit but the kill, so the child never returns into the test framework or
            // deletes the temporary folder it shares with the parent. Even rounds save the long
            // token and odd ones the short.
            for (unsigned i = 0;; ++i) {
                (void)saver.save(i % 2 ? a : b);
                if (i == 0) {
                    (void)!::write(ready[1], "s", 1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char started = 0;
        (void)!::read(ready[0], &started, 1);
        ::close(ready[0]);
        ::usleep(useconds_t(pause(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child to end, besides reaping it, ensures that it can no longer write
        // while the folder is being loaded.
        int status = 0;
        ::waitpid(child, &status, 0);

        EncryptedFileCredentialStore store(folder());
        const auto r = store.load();
        // A half-written box would show up here as a corrupt-data error. Finding no session is
        // accepted, as the kill may come before the first one is stored.
        ASSERT_TRUE(r) << "round " << round << ": " << r.error().message.toStdString();
        if (*r) {
            EXPECT_TRUE(**r == a || **r == b) << "round " << round;
            ++whole;
        }
    }
    // Without this, a store that never kept anything would pass every round.
    EXPECT_GT(whole, 0);
}

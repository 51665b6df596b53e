/*
 * Loads and saves small JSON stores in temporary folders, and checks each call from three sides:
 * the returned result, the captured log lines and what is left on disk. Builder functions make the
 * input bytes, and one table of cases feeds a single loop that sets up a folder, loads once and
 * compares. In that loop the order counts: the setup comes first, then the snapshot of bytes and
 * names, then the log capture and the load, so every difference found later comes from the load.
 * The tests after the table cover saving: text form, file mode, reading back, saving after a
 * salvage, and saves that fail.
 */
#include "support/FileFixtures.h"
#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"
#include "app/StoreLogCapture.h"
#include "app/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;
using qv::test::SampleDocument;
using qv::test::SampleRecord;

namespace {

// Lists everything in a folder, hidden entries and subfolders included, so a leftover temporary
// file can't escape the checks that count entries. Sorting by name lets the result be compared
// with a fixed list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Three records as a store file, with record `i` changed by `damage` where given.
QByteArray recordsFile(std::function<void(int, QJsonObject&)> damage = {})
{
    QJsonArray array;
    for (int i = 0; i < 3; ++i) {
        // The damage works on this object before it is appended. The array stores its own value,
        // so a change made after the append would not reach the file.
        QJsonObject o = qv::test::sampleRecord(i).toJSON().toObject();
        if (damage)
            damage(i, o);
        array.append(o);
    }
    return QJsonDocument(array).toJson();
}

// Wraps the records in a version 1 document. Taking any JSON value lets a case put a bad element
// inside the array, such as the number 5 beside a good record.
QByteArray documentFile(const QJsonValue& records)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("records"), records}}).toJson();
}

// Pre-takes the set-aside names with suffixes 1..`upTo` for this second and the next two,
// so the load under test meets them whichever of those seconds it runs in.
void takeSetAsideNames(const QString& dir, const QString& base, int upTo)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int s = 0; s < 3; ++s) {
        // UTC and this exact format have to agree with the names the store makes. Otherwise
        // nothing collides, and the cases that expect a suffix of -2 or -99 fail.
        const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1; n <= upTo; ++n) {
            // The first name has no number and the second ends in -2. With upTo 1 only the bare
            // name is taken, so the load must pick -2; with 98 it must pick -99; with 99 no name
            // is left for it.
            const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
            writeFile(dir + QStringLiteral("/%1.corrupt-%2%3.json").arg(base, stamp, suffix), "taken");
        }
    }
}

// Matches the shape of a time stamp, eight digits, a hyphen and six digits, and not its value,
// because the second in which a load runs isn't known beforehand.
const char* const kStamp = R"(\d{8}-\d{6})";

} // namespace

// Every outcome of a load, on real folders: what the load reports, what it logs, and what
// is on disk afterwards.
TEST(JSONStoreFile, LoadOutcomes)
{
    // What must be on disk after the load. With nothing, the folder is empty. With untouched, the
    // store keeps its name and bytes, perhaps with a copy beside it. With movedAside, the store's
    // name is gone and the number of entries is the same.
    enum class After { nothing, untouched, movedAside };
    // One row of the table. The backup, problem and log texts are regular expressions that must
    // match the whole text, so literal parentheses are escaped in them. The time stamp is written
    // as S, which is replaced only where it follows ".corrupt-".
    struct Case {
        const char* what;
        const char* fileName;
        bool document;
        std::function<void(const QString& dir, const QString& path)> setup;
        JSONStoreOutcome outcome;
        int kept;              // elements, or 1 for a document
        qsizetype skipped;
        const char* backup;    // pattern of the set-aside name; empty when there is none
        const char* problem;   // pattern of the problem text; empty when there is none
        const char* log;       // pattern of the one log line; empty when nothing is logged
        After after;
        // Stands last with a default, so only the row that needs reduced rights has to name it.
        bool unprivileged = false;
    };
    const QString S = QString::fromLatin1(kStamp);
    const Case cases[] = {
        {"no file", "notes.json", false, {}, JSONStoreOutcome::missing, 0, 0, "", "", "", After::nothing},
        {"empty file", "notes.json", false, [](auto&, auto& p) { writeFile(p, ""); },
         JSONStoreOutcome::missing, 0, 0, "", "", "", After::untouched},
        {"empty array", "notes.json", false, [](auto&, auto& p) { writeFile(p, "[]"); },
         JSONStoreOutcome::loaded, 0, 0, "", "", "", After::untouched},
        {"three records", "notes.json", false, [](auto&, auto& p) { writeFile(p, recordsFile()); },
         JSONStoreOutcome::loaded, 3, 0, "", "", "", After::untouched},
        {"one record lacks a required key", "notes.json", false,
         [](auto&, auto& p) { writeFile(p, recordsFile([](int i, QJsonObject& o) { if (i == 1) o.remove(QStringLiteral("title")); })); },
         JSONStoreOutcome::salvaged, 2, 1, "notes.corrupt-S.json",
         "1 saved item in notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: skipped 1 undecodable element\\(s\\); original at /.*/notes.corrupt-S.json", After::untouched},
        {"fractional seconds and a wrong type", "notes.json", false,
         [](auto&, auto& p) {
             // Two kinds of damage in one file: record 0 gets a date with a fraction of a second
             // and record 2 gets its count as a string. Only record 1 decodes, hence one kept and
             // two skipped.
             writeFile(p, recordsFile([](int i, QJsonObject& o) {
                 if (i == 0) o.insert(QStringLiteral("createdAt"), QStringLiteral("2024-05-01T09:30:00.123Z"));
                 if (i == 2) o.insert(QStringLiteral("count"), QStringLiteral("2"));
             }));
         },
         JSONStoreOutcome::salvaged, 1, 2, "notes.corrupt-S.json",
         "2 saved items in notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: skipped 2 undecodable element\\(s\\); original at /.*notes.corrupt-S.json", After::untouched},
        {"not JSON", "notes.json", false, [](auto&, auto& p) { writeFile(p, "[{\"id\": tru"); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json",
         "notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: notes.json unreadable \u2014 not valid JSON \\(.* at offset \\d+\\); original at /.*/notes.corrupt-S.json", After::movedAside},
        {"an object where an array belongs", "notes.json", false, [](auto&, auto& p) { writeFile(p, "{\"notes\": []}"); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json", "notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: notes.json unreadable \u2014 expected an array at the top level, found an object; original at .*", After::movedAside},
        {"cannot be read (a folder in its place)", "notes.json", false, [](auto&, auto& p) { QDir().mkpath(p); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json", "notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: notes.json unreadable \u2014 notes.json could not be opened for reading; original at .*", After::movedAside},
        {"no extension", "notes", false, [](auto&, auto& p) { writeFile(p, "garbage"); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json", "notes couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: notes unreadable .*", After::movedAside},
        {"set-aside name taken", "notes.json", false,
         [](auto& d, auto& p) { writeFile(p, "garbage"); takeSetAsideNames(d, QStringLiteral("notes"), 1); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S-2.json", "notes.json couldn't be read. The original is kept as notes.corrupt-S-2.json.",
         "notes: notes.json unreadable .*notes.corrupt-S-2.json", After::movedAside},
        {"set-aside names taken up to 98", "notes.json", false,
         [](auto& d, auto& p) { writeFile(p, "garbage"); takeSetAsideNames(d, QStringLiteral("notes"), 98); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S-99.json", "notes.json couldn't be read. The original is kept as notes.corrupt-S-99.json.",
         "notes: notes.json unreadable .*notes.corrupt-S-99.json", After::movedAside},
        {"every set-aside name taken", "notes.json", false,
         [](auto& d, auto& p) { writeFile(p, recordsFile([](int i, QJsonObject& o) { if (i == 0) o.remove(QStringLiteral("id")); }));
                                // All 99 names are taken for three seconds, so no copy can be
                                // made. The two good records are still returned as salvaged, the
                                // store stays in place, and the problem text says the original
                                // could not be set aside.
                                takeSetAsideNames(d, QStringLiteral("notes"), 99); },
         JSONStoreOutcome::salvaged, 2, 1, "", "1 saved item in notes.json couldn't be read. The original could not be set aside.",
         "notes: skipped 1 undecodable element\\(s\\); original at <not preserved>", After::untouched},
        {"unwritable folder", "notes.json", false,
         [](auto& d, auto& p) {
             // Readable and traversable, not writable, by every class of user (0644, 0555).
             writeFile(p, "garbage");
             // The file stays readable after the rights are dropped, so the load gets as far as
             // parsing. That is why the expected log line speaks of invalid JSON and not of a
             // failed open.
             QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
             // Without write permission on the folder the file can't be renamed and no copy can be
             // created in it. Root passes over such permissions, which is why this row asks for
             // reduced rights.
             QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
         },
         JSONStoreOutcome::unreadable, 0, 0, "", "notes.json couldn't be read. The original could not be set aside.",
         "notes: notes.json unreadable \u2014 not valid JSON .*; original at <not preserved>", After::untouched, true},
        {"document", "notes.json", true, [](auto&, auto& p) { writeFile(p, documentFile(QJsonArray{qv::test::sampleRecord(1).toJSON()})); },
         JSONStoreOutcome::loaded, 1, 0, "", "", "", After::untouched},
        {"document with one bad record is not salvaged", "notes.json", true,
         [](auto&, auto& p) { writeFile(p, documentFile(QJsonArray{qv::test::sampleRecord(1).toJSON(), 5})); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json", "notes.json couldn't be read. The original is kept as notes.corrupt-S.json.",
         "notes: notes.json unreadable \u2014 records\\[1\\]: expected an object, found a number; original at .*", After::movedAside},
        {"empty document file", "notes.json", true, [](auto&, auto& p) { writeFile(p, ""); },
         JSONStoreOutcome::missing, 0, 0, "", "", "", After::untouched},
        {"document that cannot be read", "notes.json", true, [](auto&, auto& p) { QDir().mkpath(p); },
         JSONStoreOutcome::unreadable, 0, 0, "notes.corrupt-S.json", "notes.json couldn't be read. .*",
         "notes: notes.json unreadable \u2014 .*directory.*", After::movedAside},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, removed when the iteration ends, so rows can't affect each
        // other and their order doesn't matter.
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.fileName);
        // The row without a file has an empty setup, and calling an empty std::function would
        // throw.
        if (c.setup)
            c.setup(dir, path);
        const QByteArray original = readAll(path);
        // False for a missing store and for the rows that put a folder in its place. The byte
        // comparison of the set-aside copy depends on it, since a folder has no bytes to compare.
        const bool wasFile = QFileInfo(path).isFile();
        const QStringList before = entries(dir);
        const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("notes")};

        qv::test::StoreLogCapture log;
        JSONStoreOutcome outcome;
        int kept;
        qint64 bytes;
        // Stays 0 for documents, where the branch below doesn't set it: a document loads as a
        // whole or not at all.
        qsizetype skipped = 0;
        std::optional<QUrl> backup;
        std::optional<QString> problem;
        {
            // Lives only for this block, so the guard is gone before the folder's permissions are
            // restored and the disk is examined.
            std::optional<qv::test::Unprivileged> guard;
            // The guard is created only for a row that asks for it, because && stops at the first
            // false operand.
            if (c.unprivileged && !guard.emplace().ok()) {
                // Only this row needs the rights dropped; the rest of the table still runs.
                guard.reset();
                // The continue below jumps over the restore that follows the block. Write
                // permission has to return here too, so the temporary folder can be emptied and
                // removed.
                QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                std::printf("[  SKIPPED ] %s: cannot drop root rights here\n", c.what);
                continue;
            }
            if (c.document) {
                auto load = file.loadDocument<SampleDocument>();
                // A document counts as one kept element or none, which lets both kinds of load
                // share the checks that follow.
                outcome = load.outcome, kept = load.document ? 1 : 0, bytes = load.bytes;
                backup = load.backupURL, problem = load.problem;
            } else {
                auto load = file.loadArray<SampleRecord>();
                outcome = load.outcome, kept = int(load.elements.size()), bytes = load.bytes, skipped = load.skipped;
                backup = load.backupURL, problem = load.problem;
                // Compares neighbours by count, which rises through the sample records. The check
                // still holds after a salvage: with record 1 dropped, records 0 and 2 must remain
                // in that order. Lists of fewer than two elements skip the loop.
                for (qsizetype i = 1; i < load.elements.size(); ++i)
                    EXPECT_LT(load.elements[i - 1].count, load.elements[i].count) << "file order";
            }
        }
        // Runs for every row, though only one has taken the permission away. Without it that row's
        // temporary folder could not be cleared.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_EQ(rawValue(outcome), rawValue(c.outcome));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(skipped, c.skipped);
        // The byte count is the size of the whole file, even if some records in it were skipped. A
        // missing or unreadable store reports 0 whatever its size, so the seven bytes of "garbage"
        // count as 0 while "[]" counts as 2.
        const bool readWhole = outcome == JSONStoreOutcome::loaded || outcome == JSONStoreOutcome::salvaged;
        EXPECT_EQ(bytes, readWhole ? original.size() : 0);

        auto matches = [&](const char* pattern, const QString& text) {
            // Puts the stamp pattern in place of S and escapes the dot before "corrupt". For
            // example, notes.corrupt-S-2.json becomes notes\.corrupt-\d{8}-\d{6}-2.json. Anchoring
            // then refuses any text before or after the match.
            const QString re = QString::fromUtf8(pattern).replace(QStringLiteral(".corrupt-S"), QStringLiteral("\\.corrupt-") + S);
            return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(text).hasMatch();
        };
        // An empty pattern begins with the terminating zero, so this tests whether the row expects
        // a copy at all. The assertion inside comes before the optional is dereferenced, and its
        // failure ends the whole test, not just this row.
        if (*c.backup) {
            ASSERT_TRUE(backup.has_value());
            const QString backupPath = backup->toLocalFile();
            EXPECT_TRUE(matches(c.backup, QFileInfo(backupPath).fileName())) << qPrintable(backupPath);
            // The copy must lie beside the store, in the same folder.
            EXPECT_EQ(QFileInfo(backupPath).absolutePath(), QFileInfo(path).absolutePath());
            if (wasFile) {
                EXPECT_EQ(readAll(backupPath), original) << "a set-aside file keeps the store's bytes";
            }
        } else {
            EXPECT_FALSE(backup.has_value());
        }
        if (*c.problem) {
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(matches(c.problem, *problem)) << qPrintable(*problem);
        } else {
            EXPECT_FALSE(problem.has_value());
        }
        if (*c.log) {
            // A load that set the original aside logs one line. If that was not possible there are
            // two, the failed set-aside first and the result of the load second, so the row's
            // pattern is always compared with the last line.
            ASSERT_EQ(log.lines().size(), backup ? 1 : 2) << qPrintable(log.lines().join(u'\n'));
            EXPECT_TRUE(matches(c.log, log.lines().last())) << qPrintable(log.lines().last());
            if (!backup) {
                EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("notes: could not set aside %1 \u2014 ").arg(QLatin1String(c.fileName))))
                    << qPrintable(log.lines().first());
            }
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(u'\n'));
        }

        switch (c.after) {
        case After::nothing:
            EXPECT_TRUE(entries(dir).isEmpty());
            break;
        case After::untouched:
            EXPECT_EQ(readAll(path), original);
            // Bytes alone might not tell an empty file from one that is gone, so the kind of entry
            // is checked as well.
            EXPECT_EQ(QFileInfo(path).isFile(), wasFile);
            // A salvage leaves the store and adds its copy, so one entry becomes two. With no
            // backup the count must not change.
            EXPECT_EQ(entries(dir).size(), before.size() + (backup ? 1 : 0)) << "only the set-aside copy is new";
            break;
        case After::movedAside:
            EXPECT_FALSE(QFileInfo::exists(path));
            // One name goes and one comes, so the total stays equal. In the row with 98 names
            // taken that is 3 times 98 plus the store, 295 entries before and after.
            EXPECT_EQ(entries(dir).size(), before.size());
            break;
        }
        // These names were listed before the load, so those with ".corrupt-" in them come from
        // takeSetAsideNames and still have to hold its text.
        for (const QString& name : before) {
            if (name.contains(QLatin1String(".corrupt-"))) {
                EXPECT_EQ(readAll(dir + QLatin1Char('/') + name), QByteArray("taken")) << "an existing set-aside file is never overwritten";
            }
        }
    }
}

TEST(JSONStoreFile, SavesWholeSortedAndReadsBack)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("notes.json"));
    const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("notes")};
    const QList<SampleRecord> records = qv::test::sampleRecords(5);

    // The mask decides the mode of new files, so it is fixed here: 0666 without 022 gives 0644. It
    // belongs to the whole process, so it is put back right after the save.
    const mode_t oldMask = ::umask(022);
    auto bytes = file.save(records);
    ::umask(oldMask);
    ASSERT_TRUE(bytes.has_value());
    const QByteArray text = readAll(path);
    EXPECT_EQ(*bytes, text.size());
    EXPECT_EQ(modeOf(path), 0644u) << "without ownerOnly the atomic write's mode stands";
    EXPECT_GT(text.count('\n'), 5) << "pretty-printed by default";
    // indexOf finds the first occurrence of each key, so this compares positions within the first
    // record.
    const qsizetype count = text.indexOf("\"count\""), created = text.indexOf("\"createdAt\""), id = text.indexOf("\"id\""), title = text.indexOf("\"title\"");
    EXPECT_TRUE(count < created && created < id && id < title) << "keys sorted";
    // Dates are written in whole seconds with a Z. The form matters for reading back, because a
    // record with fractional seconds is skipped on load.
    EXPECT_TRUE(text.contains("\"2024-05-01T09:30:04Z\""));

    auto load = file.loadArray<SampleRecord>();
    EXPECT_EQ(load.outcome, JSONStoreOutcome::loaded);
    EXPECT_EQ(load.elements, records);
    EXPECT_EQ(load.bytes, text.size());

    // The older chat file's form: compact and owner-only.
    ASSERT_TRUE(file.save(records, JSONEncoder::compact(), true));
    EXPECT_EQ(readAll(path).count('\n'), 0);
    // The file existed with mode 0644, so this also shows that an owner-only save narrows the mode
    // of a store it replaces.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(file.loadArray<SampleRecord>().elements, records);

    // Takes records 1 and 2 and saves them over the array file, so the same path changes from an
    // array to an object at the top level.
    SampleDocument document{3, records.mid(1, 2)};
    ASSERT_TRUE(file.saveDocument(document, {}, true));
    EXPECT_EQ(modeOf(path), 0600u);
    auto docLoad = file.loadDocument<SampleDocument>();
    EXPECT_EQ(docLoad.outcome, JSONStoreOutcome::loaded);
    EXPECT_EQ(docLoad.document, document);
    // After three saves and three loads only the store is left: no temporary file, hidden or not,
    // and no set-aside copy.
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("notes.json")});
}

TEST(JSONStoreFile, SalvageThenSaveKeepsTheCopyAndReplacesTheStore)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("notes.json"));
    // A number where the id should be a string makes record 1 undecodable, while the records
    // around it stay good.
    writeFile(path, recordsFile([](int i, QJsonObject& o) { if (i == 1) o.insert(QStringLiteral("id"), 7); }));
    const QByteArray damaged = readAll(path);
    const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("notes")};

    auto load = file.loadArray<SampleRecord>();
    ASSERT_EQ(load.outcome, JSONStoreOutcome::salvaged);
    ASSERT_TRUE(load.backupURL);
    // Overwrites the damaged store with the surviving records. The copy made by the load is then
    // the only place that still holds the bad record, so the save must leave it alone.
    ASSERT_TRUE(file.save(load.elements));
    EXPECT_EQ(readAll(load.backupURL->toLocalFile()), damaged);
    auto again = file.loadArray<SampleRecord>();
    // The second load finds nothing to skip, so the same damage isn't reported again once the
    // salvaged records are saved.
    EXPECT_EQ(again.outcome, JSONStoreOutcome::loaded);
    EXPECT_EQ(again.elements, load.elements);
}

TEST(JSONStoreFile, SaveFailuresAreReportedAndLogged)
{
    QTemporaryDir tmp;
    // The parent folder doesn't exist, and a save must fail there and not create it.
    const JSONStoreFile file{QUrl::fromLocalFile(tmp.filePath(QStringLiteral("no-such-folder/notes.json"))), QStringLiteral("notes")};
    qv::test::StoreLogCapture log;

    auto arraySave = file.save(qv::test::sampleRecords(2));
    ASSERT_FALSE(arraySave.has_value());
    EXPECT_FALSE(arraySave.error().message.isEmpty());
    auto documentSave = file.saveDocument(SampleDocument{});
    ASSERT_FALSE(documentSave.has_value());
    ASSERT_EQ(log.lines().size(), 2);
    // The two kinds of save log differently: a failed array save adds the error message to its
    // line, a failed document save writes the bare line.
    EXPECT_EQ(log.lines()[0], QStringLiteral("notes: save failed \u2014 ") + arraySave.error().message);
    EXPECT_EQ(log.lines()[1], QStringLiteral("notes: save failed"));
    EXPECT_TRUE(entries(tmp.path()).isEmpty());
}

TEST(JSONStoreFile, OutcomeRawValues)
{
    // Each outcome must survive the way to its text and back.
    for (auto o : {JSONStoreOutcome::missing, JSONStoreOutcome::loaded, JSONStoreOutcome::salvaged, JSONStoreOutcome::unreadable})
        EXPECT_EQ(jsonStoreOutcomeFromRawValue(rawValue(o)), o);
    EXPECT_EQ(rawValue(JSONStoreOutcome::salvaged), QStringLiteral("salvaged"));
    // The lookup is case-sensitive, and an unknown text gives an empty result, not some default
    // outcome.
    EXPECT_FALSE(jsonStoreOutcomeFromRawValue(u"Loaded"));
}

/*
 * Takes telemetry rows from any thread into a bounded buffer and writes them in batches to one
 * file per run. Appending only locks, pushes and counts; the encoding and file writing happen in
 * drain(), which runs on m_queue after a timer tick, a flush request, a filling buffer or close().
 * open() must come first, since a drain without a descriptor discards its rows and counts them as
 * dropped. The descriptor, the sequence number and the spare vector belong to the queue, while the
 * path and the warned reasons have locks of their own.
 */
#include "PerfSink.h"

#include "PerfClock.h"
#include "PerfCounters.h"
#include "PerfLevel.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "telemetry/log/PerfCategory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Asks for at most one drain per batch: the 512th waiting row returns drain and sets the pending
// flag, the 513th returns just queued. With 20,000 rows waiting, the new row is refused and not
// moved from. The lock is released before the counter is touched.
PerfSink::Buffer::Outcome PerfSink::Buffer::append(Row&& row)
{
    const Outcome outcome = [&] {
        std::lock_guard lock(m_lock);
        if (m_rows.size() >= size_t(kRowBound))
            return Outcome::refused;
        m_rows.push_back(std::move(row));
        if (m_rows.size() >= size_t(kEarlyDrainRows) && !m_drainPending) {
            m_drainPending = true;
            return Outcome::drain;
        }
        return Outcome::queued;
    }();
    // Counted where the row is taken or refused, so no loss can go unseen.
    PerfCounters::shared().add(outcome == Outcome::refused ? PerfCounter::sinkDropped : PerfCounter::sinkEvents, 1);
    return outcome;
}

// The old rows are destroyed before the lock is taken, and the swap itself takes constant time, so
// appending threads are held up only briefly. Clearing the flag under the same lock lets the next
// 512 rows ask for a drain again.
void PerfSink::Buffer::takeAll(std::vector<Row>& spare)
{
    spare.clear();
    std::lock_guard lock(m_lock);
    m_rows.swap(spare);
    m_drainPending = false;
}

size_t PerfSink::Buffer::size() const
{
    std::lock_guard lock(m_lock);
    return m_rows.size();
}

PerfSink::PerfSink() : m_queue("perf.sink") {}

PerfSink::~PerfSink()
{
    close();
}

PerfSink& PerfSink::shared()
{
    // Never destroyed: rows may still arrive from other threads while the process exits.
    static PerfSink* const instance = new PerfSink;
    return *instance;
}

// Only "~" and "~/..." are expanded: "~/perf" loses its first character and becomes the home path
// plus "/perf", while "~name/perf" is used as it stands.
std::optional<QString> PerfSink::directory()
{
    const QString env = qEnvironmentVariable("QVONE_PERF_DIR");
    if (!env.isEmpty()) {
        if (env == QLatin1String("~") || env.startsWith(QLatin1String("~/")))
            return QDir::homePath() + env.mid(1);
        return env;
    }
    const auto support = AppFlavor::current().supportDirectory();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/perf");
}

// Must stay in step with the name built in open(). A file whose flavour is not one of these three
// never matches and so is never pruned.
bool PerfSink::isOwnFileName(const QString& name)
{
    static const QRegularExpression own(QStringLiteral("^(standard|dev|performance)-\\d{8}-\\d{6}-\\d+\\.jsonl$"));
    return own.match(name).hasMatch();
}

void PerfSink::open()
{
    if (Perf::level() == 0)
        return;
    // Held from the check to the end, so two threads calling open() together cannot both create a
    // file. m_path is set only after the file was created, which means a failed open can be tried
    // again.
    std::lock_guard openLock(m_openLock);
    if (path())
        return;
    const auto& log = Perf::logger(PerfCategory::sink);
    const auto folder = directory();
    if (!folder) {
        qCCritical(log, "perf sink could not open %s: %s", "(no data folder)", AppFlavor::performanceRefusal);
        return;
    }
    // The folder is private; a failure here is logged and the open goes on to fail visibly.
    if (auto made = ensureDirectoryPath(*folder, true); !made)
        qCCritical(Perf::logger(PerfCategory::store), "could not create %s", qUtf8Printable(QFileInfo(*folder).fileName()));

    static const QString stamp = QStringLiteral("yyyyMMdd-HHmmss");
    // The process id keeps apart two runs of the same flavour that start within the same second.
    const QString name = QStringLiteral("%1-%2-%3.jsonl")
                             .arg(AppFlavor::current().rawValue(), QDateTime::currentDateTime().toString(stamp))
                             .arg(::getpid());
    const QString filePath = QDir(*folder).filePath(name);
    const QByteArray encoded = QFile::encodeName(filePath);
    // Replace a file of the same name; a fresh O_EXCL file is 0600 from its first byte and
    // never follows a link planted under that name.
    ::unlink(encoded.constData());
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCCritical(log, "perf sink could not open %s: %s", qUtf8Printable(filePath), qUtf8Printable(errorText(errno)));
        return;
    }
    // Every drain is a later task on the same queue, so the descriptor is in place before
    // any write; the opening thread (at launch, the main one) need not wait for it.
    m_queue.async([this, fd] { m_fd = fd; });
    {
        std::lock_guard lock(m_pathLock);
        m_path = filePath;
    }
    enqueueLine(headerLine());
    m_queue.startTimer(kFlushInterval, kFlushInterval, [this] { drain(); });
    // Queued after m_path is set, because pruning reads path() to know which file is current.
    m_queue.async([this] { pruneOldFiles(); });
}

// Stamps the row, then queues a drain only when the buffer asks for one; other rows wait for the
// timer, a flush or close().
void PerfSink::append(Row&& row, uint64_t uptimeNs)
{
    row.uptimeNs = uptimeNs;
    if (m_buffer.append(std::move(row)) == Buffer::Outcome::drain)
        m_queue.async([this] { drain(); });
}

// Tests the level before reading the clock, so a disabled sink costs no clock call. enqueueAt()
// tests it again because it can be called directly.
void PerfSink::enqueue(Kind kind, uint16_t signpostIndex, std::optional<double> ms, PerfAttrs attrs)
{
    if (Perf::level() == 0)
        return;
    enqueueAt(Perf::uptimeNanoseconds(), kind, signpostIndex, ms, std::move(attrs));
}

void PerfSink::enqueueAt(uint64_t uptimeNs, Kind kind, uint16_t signpostIndex, std::optional<double> ms, PerfAttrs attrs)
{
    if (Perf::level() == 0)
        return;
    Row row;
    row.kind = kind;
    row.signpostIndex = signpostIndex;
    row.ms = ms;
    row.attrs = std::move(attrs);
    append(std::move(row), uptimeNs);
}

// The raw text makes drain() copy the line as it is, so the row takes no sequence number and its
// kind and index are not written.
void PerfSink::enqueueLine(QByteArray line)
{
    if (Perf::level() == 0)
        return;
    Row row;
    row.kind = Kind::sample;
    row.signpostIndex = kPreEncodedIndex;
    row.raw = std::move(line);
    append(std::move(row), Perf::uptimeNanoseconds());
}

void PerfSink::requestFlush()
{
    m_queue.async([this] { drain(); });
}

// An empty synchronous task returns once the tasks queued before it have run.
void PerfSink::waitUntilIdle()
{
    m_queue.sync([] {});
}

// The drain and the close are one synchronous task, so no other queued write can fall between
// them. A second call finds m_fd at -1 and closes nothing.
void PerfSink::close()
{
    m_queue.sync([this] {
        drain();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    });
    m_queue.cancelTimer();
}

std::optional<QString> PerfSink::path() const
{
    std::lock_guard lock(m_pathLock);
    return m_path;
}

// write() may accept only part of the text: if 60 of 100 bytes go out, the loop moves on by 60 and
// tries the remaining 40. An interrupted call is repeated, and error is set only when false is
// returned.
bool PerfSink::writeBatch(const QByteArray& text, int& error)
{
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void PerfSink::drain()
{
    m_buffer.takeAll(m_spare);
    std::vector<Row>& rows = m_spare;
    if (rows.empty())
        return;
    const auto count = int64_t(rows.size());
    if (m_fd < 0) {
        reportDrop(count, 0, QStringLiteral("sink file never opened"));
        rows.clear();
        return;
    }
    // Serves both as the figure for the cap test and as the file length to return to if the write
    // fails. That works because m_bytes grows only after a whole batch was written. The cap is
    // tested before the batch is added, so the last accepted batch may carry the file past it.
    const int64_t written = bytes();
    if (written > kFileCapBytes) {
        reportDrop(count, 1, QStringLiteral("reached the 64MB file cap"));
        rows.clear();
        return;
    }
    QByteArray text;
    text.reserve(qsizetype(rows.size()) * 128);
    // Numbers are given out while encoding, so a batch that then fails to write leaves a gap in
    // the sequence.
    for (const Row& row : rows) {
        if (row.raw)
            text.append(*row.raw);
        else
            appendRow(text, row, ++m_sequence);
        text.append('\n');
    }
    // Clearing keeps the vector's room, which the next takeAll() swaps into the buffer for reuse.
    rows.clear();
    int error = 0;
    if (!writeBatch(text, error)) {
        // A batch cut short would leave half a line for the next one to run into; the file
        // goes back to its last whole line.
        if (::ftruncate(m_fd, written) == 0)
            ::lseek(m_fd, written, SEEK_SET);
        reportDrop(count, 2, QStringLiteral("write failed: ") + errorText(error));
        return;
    }
    m_bytes.fetch_add(text.size(), std::memory_order_relaxed);
    PerfCounters::shared().add(PerfCounter::sinkBytes, text.size());
}

// Every loss is counted, but each reason is logged only the first time, so a full disk does not
// flood the log. The insert reports whether the reason number is new.
void PerfSink::reportDrop(int64_t rows, int reason, const QString& text)
{
    PerfCounters::shared().add(PerfCounter::sinkDropped, rows);
    bool first;
    {
        std::lock_guard lock(m_warnedLock);
        first = m_warnedDrops.insert(reason).second;
    }
    if (first)
        qCCritical(Perf::logger(PerfCategory::sink), "perf sink dropping rows — %s", qUtf8Printable(text));
}

void PerfSink::pruneOldFiles()
{
    const auto folder = directory();
    if (!folder)
        return;
    const QString current = path().value_or(QString());
    struct Entry {
        QString path;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    // Only this sink's own files: the folder may be one the user named, holding other
    // JSON Lines files that are none of ours.
    for (const QFileInfo& info : QDir(*folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (info.suffix() != QLatin1String("jsonl") || !isOwnFileName(info.fileName()))
            continue;
        const QDateTime modified = info.lastModified();
        // A file without a readable date is left alone and takes up none of the kept places.
        if (!modified.isValid())
            continue;
        entries.push_back({info.absoluteFilePath(), modified});
    }
    // Newest first, so the index in the loop below is also the file's rank by age.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kMaxFileAgeSeconds);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.path == current) // never the file being written, whatever its date says
            continue;
        // Either limit is enough: the 21st newest file (index 20) goes even if it is fresh, and an
        // older one than the cutoff goes even if it is the only file.
        if (i >= size_t(kKeptFiles) || e.modified < cutoff)
            QFile::remove(e.path);
    }
}

} // namespace qv

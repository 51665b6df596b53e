#include "panes/files/FilesDocumentIO.h"

#include "base/AtomicFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kOutsideOnRead = QStringLiteral("This file resolves outside the workspace and was not opened.");
const QString kNotRegular = QStringLiteral("This is not a regular file and was not opened.");

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString readFailure(int err)
{
    return QStringLiteral("The file could not be read: %1.").arg(systemReason(err));
}

std::optional<QString> realPath(const QString& path)
{
    char buf[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buf))
        return std::nullopt;
    return QFile::decodeName(buf);
}

// The identity and content stamp of a file as compared; a change to any of them between the
// comparison and the rename means another writer struck.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};

    static Stamp of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
    bool operator==(const Stamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct BoundedRead {
    QByteArray bytes; // at most limit + 1
    qint64 fileSize = 0;
    Stamp stamp;
    int error = 0;
    bool notRegular = false;
};

// Opens without blocking on a FIFO or taking a terminal, refuses anything but a regular file
// and never reads more than one byte past the limit, so a huge log or a device costs nothing.
BoundedRead readBounded(const QString& path, qint64 limit)
{
    BoundedRead r;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        r.error = errno;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.notRegular = true;
        return r;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) { // swapped for something else since the stat
        r.notRegular = true;
        ::close(fd);
        return r;
    }
    r.fileSize = st.st_size;
    r.stamp = Stamp::of(st);
    const qint64 want = limit + 1;
    r.bytes.resize(qsizetype(std::min<qint64>(want, std::max<qint64>(st.st_size, 0) + 1)));
    qint64 got = 0;
    while (got < want) {
        if (got == r.bytes.size())
            r.bytes.resize(qsizetype(std::min<qint64>(want, got * 2 + 4096)));
        const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(r.bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            ::close(fd);
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    r.bytes.truncate(qsizetype(got));
    return r;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The guard is only read on the application's thread, where the context lives; a context
// gone by then gets nothing.
template<typename T>
void deliver(QPointer<QObject> guard, std::function<void(T)> done, T value)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done = std::move(done), value = std::move(value)]() mutable {
            if (guard)
                done(std::move(value));
        },
        Qt::QueuedConnection);
}

} // namespace

FilesDocumentIO::FilesDocumentIO(std::function<void(const QString&)> beforeReplaceProbe)
    : m_state(std::make_shared<State>(State{{}, std::move(beforeReplaceProbe)}))
    , m_queue(QByteArrayLiteral("qv.files.io"))
{
}

FilesDocumentIO::~FilesDocumentIO() = default;

std::optional<QString> FilesDocumentIO::resolveInsideRoot(const QString& path, const QString& root)
{
    const auto realRoot = realPath(root);
    if (!realRoot)
        return std::nullopt;
    auto resolved = realPath(path);
    if (!resolved) {
        const QString clean = QDir::cleanPath(QDir(root).absoluteFilePath(path));
        const qsizetype slash = clean.lastIndexOf(u'/');
        const QString leaf = clean.mid(slash + 1);
        const auto folder = realPath(slash <= 0 ? QStringLiteral("/") : clean.left(slash));
        if (!folder || leaf.isEmpty() || leaf == u"." || leaf == u"..")
            return std::nullopt;
        resolved = (*folder == u"/" ? QString() : *folder) + u'/' + leaf;
    }
    const QString prefix = *realRoot == u"/" ? *realRoot : *realRoot + u'/';
    if (*resolved == *realRoot || resolved->startsWith(prefix))
        return resolved;
    return std::nullopt;
}

std::optional<FilesPreviewKind> FilesDocumentIO::previewKind(const QString& name)
{
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                    QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heif"),
                                    QStringLiteral("webp"), QStringLiteral("ico"), QStringLiteral("icns"),
                                    QStringLiteral("avif"), QStringLiteral("jp2")};
    const QString ext = filesLanguage::pathExtension(name).toLower();
    if (ext == u"pdf")
        return FilesPreviewKind::pdf;
    if (images.contains(ext))
        return FilesPreviewKind::image;
    return std::nullopt;
}

FilesLoadOutcome FilesDocumentIO::classify(const QByteArray& bytes, const QString& name)
{
    FilesLoadOutcome out;
    if (const auto kind = previewKind(name)) {
        if (bytes.size() > kPreviewLimit) {
            out.state = FilesDocumentState::tooLarge(bytes.size(), kPreviewLimit);
            return out;
        }
        out.kind = FilesLoadOutcome::Kind::preview;
        out.previewKind = *kind;
        out.data = bytes;
        return out;
    }
    if (bytes.size() > kTextLimit) {
        out.state = FilesDocumentState::tooLarge(bytes.size());
        return out;
    }
    auto decoded = FilesTextForm::decode(bytes);
    if (!decoded)
        return out;
    out.kind = FilesLoadOutcome::Kind::text;
    out.text = std::move(decoded->text);
    out.form = decoded->form;
    out.mixedLineEndings = decoded->mixedLineEndings;
    return out;
}

FilesReadResult FilesDocumentIO::readNow(State& state, const QString& path, const QString& root, const QUuid& document)
{
    const auto resolved = resolveInsideRoot(path, root);
    if (!resolved)
        return {std::nullopt, kOutsideOnRead, std::nullopt};
    const QString name = QFileInfo(path).fileName();
    const qint64 limit = previewKind(name) ? kPreviewLimit : kTextLimit;
    const BoundedRead r = readBounded(*resolved, limit);
    if (r.notRegular)
        return {std::nullopt, kNotRegular, std::nullopt};
    if (r.error)
        return {std::nullopt, readFailure(r.error), std::nullopt};
    const FilesFileIdentity identity{quint64(r.stamp.device), quint64(r.stamp.inode)};
    if (r.bytes.size() > limit) {
        FilesLoadOutcome out;
        out.state = FilesDocumentState::tooLarge(std::max<qint64>(r.fileSize, r.bytes.size()), limit);
        return {out, {}, identity};
    }
    state.known.insert(document, Known{r.bytes.size(), sha256(r.bytes)});
    return {classify(r.bytes, name), {}, identity};
}

std::optional<std::optional<FilesSaveIssue>> FilesDocumentIO::writeNow(State& state, const QString& path,
                                                                       const QString& root, const QUuid& document,
                                                                       const QString& text,
                                                                       const FilesTextForm& form,
                                                                       const QByteArray& expected,
                                                                       const Cancellation& cancellation, bool overwrite)
{
    const auto cancelled = [&] { return cancellation && cancellation->load(); };
    if (cancelled())
        return std::nullopt;
    const auto resolved = resolveInsideRoot(path, root);
    if (!resolved)
        return FilesSaveIssue::outsideWorkspace();
    const auto knownIt = state.known.constFind(document);
    const Known baseline = knownIt != state.known.constEnd() ? *knownIt : Known{expected.size(), sha256(expected)};
    const BoundedRead current = readBounded(*resolved, baseline.size);
    if (current.notRegular)
        return FilesSaveIssue::failed(QStringLiteral("This is not a regular file and was not saved."));
    const bool gone = current.error == ENOENT;
    if (current.error && !gone)
        return FilesSaveIssue::failed(readFailure(current.error));
    if (!overwrite) {
        if (gone)
            return FilesSaveIssue::deleted();
        if (current.bytes.size() != baseline.size || sha256(current.bytes) != baseline.sha256)
            return FilesSaveIssue::conflict();
    }
    if (cancelled())
        return std::nullopt;

    const QByteArray data = form.encode(text);
    const QByteArray native = QFile::encodeName(*resolved);
    bool struck = false;
    const auto unchanged = [&]() -> std::optional<SaveError> {
        if (state.beforeReplaceProbe)
            state.beforeReplaceProbe(*resolved);
        struct stat st {};
        const int found = ::stat(native.constData(), &st);
        if (found == 0 && !gone && Stamp::of(st) == current.stamp)
            return std::nullopt;
        // Still gone, as it was when the save was asked for over its absence.
        if (found != 0 && errno == ENOENT && gone)
            return std::nullopt;
        struck = true;
        return SaveError{QStringLiteral("the file changed on disk during the save")};
    };
    const auto saved = saveFileAtomically(*resolved, data, FileMode::KeepIdentity, unchanged);
    if (!saved) {
        if (struck)
            return FilesSaveIssue::conflict();
        const QString reason = saved.error().systemError ? systemReason(saved.error().systemError) : saved.error().message;
        return FilesSaveIssue::failed(QStringLiteral("The file could not be saved: %1.").arg(reason));
    }
    state.known.insert(document, Known{data.size(), sha256(data)});
    return std::optional<FilesSaveIssue>{};
}

void FilesDocumentIO::read(const QString& path, const QString& root, const QUuid& document, QObject* context,
                           std::function<void(FilesReadResult)> done)
{
    QPointer<QObject> guard(context);
    m_queue.async([state = m_state, path, root, document, guard, done = std::move(done)]() mutable {
        FilesReadResult result = readNow(*state, path, root, document);
        deliver<FilesReadResult>(guard, std::move(done), std::move(result));
    });
}

void FilesDocumentIO::write(const QString& path, const QString& root, const QUuid& document, const QString& text,
                            const FilesTextForm& form, const QByteArray& expected, Cancellation cancellation,
                            QObject* context, std::function<void(std::optional<FilesSaveIssue>)> done)
{
    queueWrite(path, root, document, text, form, expected, std::move(cancellation), false, context, std::move(done));
}

void FilesDocumentIO::writeOver(const QString& path, const QString& root, const QUuid& document, const QString& text,
                                const FilesTextForm& form, Cancellation cancellation, QObject* context,
                                std::function<void(std::optional<FilesSaveIssue>)> done)
{
    queueWrite(path, root, document, text, form, {}, std::move(cancellation), true, context, std::move(done));
}

void FilesDocumentIO::queueWrite(const QString& path, const QString& root, const QUuid& document, const QString& text,
                                 const FilesTextForm& form, const QByteArray& expected, Cancellation cancellation,
                                 bool overwrite, QObject* context, std::function<void(std::optional<FilesSaveIssue>)> done)
{
    QPointer<QObject> guard(context);
    m_queue.async([state = m_state, path, root, document, text, form, expected, cancellation = std::move(cancellation),
                   overwrite, guard, done = std::move(done)]() mutable {
        auto result = writeNow(*state, path, root, document, text, form, expected, cancellation, overwrite);
        if (result)
            deliver<std::optional<FilesSaveIssue>>(guard, std::move(done), std::move(*result));
    });
}

void FilesDocumentIO::writeCopy(const QString& path, const std::optional<QUuid>& document, const QString& text,
                                const FilesTextForm& form, QObject* context, std::function<void(std::optional<QString>)> done)
{
    QPointer<QObject> guard(context);
    m_queue.async([state = m_state, path, document, text, form, guard, done = std::move(done)]() mutable {
        const QByteArray data = form.encode(text);
        std::optional<QString> failure;
        const auto saved = saveFileAtomically(path, data, FileMode::KeepIdentity);
        if (!saved) {
            const QString reason = saved.error().systemError ? systemReason(saved.error().systemError) : saved.error().message;
            failure = QStringLiteral("The file could not be saved: %1.").arg(reason);
        } else if (document) {
            state->known.insert(*document, Known{data.size(), sha256(data)});
        }
        deliver<std::optional<QString>>(guard, std::move(done), std::move(failure));
    });
}

void FilesDocumentIO::forget(const QUuid& document)
{
    m_queue.async([state = m_state, document] { state->known.remove(document); });
}

void FilesDocumentIO::enqueue(std::function<void()> work)
{
    m_queue.async(std::move(work));
}

} // namespace qv

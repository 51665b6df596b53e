#include "chat/ChatMediaScan.h"

#include "app/workspaces/TildePath.h"
#include "base/GraphemeText.h"
#include "base/RawValueEnum.h"
#include "base/TextTrim.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr RawValueEnum<ChatMediaKind, 3> kKinds{{QLatin1String("image"), QLatin1String("video"), QLatin1String("file")}};

constexpr QStringView kHTTPS = u"https://";
constexpr QStringView kHTTP = u"http://";
constexpr QStringView kFile = u"file://";

// Positions in the scanned text are UTF-16 offsets that always sit on a boundary between
// user-perceived characters (extended grapheme clusters): a literal only matches where it
// starts and ends on one, and every step moves by whole characters, so a combining mark
// or a joiner after "/" or ")" makes a different character that neither starts a path nor
// ends an address.
class Clusters {
public:
    explicit Clusters(QStringView text) : m_text(text)
    {
        if (!GraphemeText::everyUnitIsACharacter(text)) {
            m_boundary.assign(size_t(text.size()) + 1, false);
            for (qsizetype at : GraphemeText::boundaries(text))
                m_boundary[size_t(at)] = true;
        }
    }

    qsizetype size() const { return m_text.size(); }
    bool isBoundary(qsizetype at) const { return m_boundary.empty() || m_boundary[size_t(at)]; }
    qsizetype next(qsizetype at) const
    {
        ++at;
        while (at < size() && !isBoundary(at))
            ++at;
        return at;
    }
    qsizetype previous(qsizetype at) const
    {
        --at;
        while (at > 0 && !isBoundary(at))
            --at;
        return at;
    }
    // The character at `at` is exactly `c`.
    bool is(qsizetype at, char16_t c) const { return m_text[at] == c && isBoundary(at + 1); }
    bool isWhitespace(qsizetype at) const { return m_text[at].isSpace(); }
    // One of urlStopCharacters(), alone in its character.
    bool isStop(qsizetype at) const
    {
        switch (m_text[at].unicode()) {
        case u'<':
        case u'>':
        case u'"':
        case u'\'':
        case u')':
        case u']':
        case u'`': return isBoundary(at + 1);
        default: return false;
        }
    }
    bool startsWith(qsizetype at, QStringView literal) const
    {
        return m_text.sliced(at).startsWith(literal) && isBoundary(at + literal.size());
    }
    // The next whole-character match of `literal` at or after `from`, or -1.
    qsizetype find(QStringView literal, qsizetype from) const
    {
        while (from <= size()) {
            const qsizetype at = m_text.indexOf(literal, from);
            if (at < 0)
                return -1;
            if (isBoundary(at) && isBoundary(at + literal.size()))
                return at;
            from = at + 1;
        }
        return -1;
    }
    // The end of the run of characters that are neither whitespace nor stops (nor `extra`).
    qsizetype wordEnd(qsizetype at, char16_t extra = 0) const
    {
        while (at < size() && !isWhitespace(at) && !isStop(at) && !(extra && is(at, extra)))
            at = next(at);
        return at;
    }

private:
    QStringView m_text;
    // Empty when every unit is a character.
    std::vector<bool> m_boundary;
};

// Where the last character of a short-lived string starts. Whether a break comes before a
// punctuation mark depends only on the character before it, so a short tail suffices.
qsizetype lastCharacterStart(QStringView text)
{
    qsizetype from = std::max<qsizetype>(0, text.size() - 32);
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, text.size() - from);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return from + std::max<qsizetype>(0, previous);
}

bool endsWithCharacter(QStringView text, char16_t c)
{
    return !text.isEmpty() && text.back() == c && lastCharacterStart(text) == text.size() - 1;
}

std::optional<QUrl> resolveTarget(QStringView target)
{
    if (target.startsWith(kHTTPS) || target.startsWith(kHTTP) || target.startsWith(kFile)) {
        QUrl url(target.toString(), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return url;
    }
    if (target.startsWith(u'/'))
        return QUrl::fromLocalFile(target.toString());
    if (target.startsWith(u"~/"))
        return QUrl::fromLocalFile(homeFolderPath() + target.sliced(1).toString());
    return std::nullopt;
}

QString pathExtension(const QUrl& url)
{
    const QString last = urlLastPathComponent(url);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || last == u"/")
        return {};
    return last.sliced(dot + 1);
}

std::optional<ChatMediaKind> kindForExtension(const QString& lowerExtension)
{
    if (lowerExtension.isEmpty())
        return std::nullopt;
    if (chatMediaImageExtensions().contains(lowerExtension))
        return ChatMediaKind::image;
    if (chatMediaVideoExtensions().contains(lowerExtension))
        return ChatMediaKind::video;
    if (chatMediaFileExtensions().contains(lowerExtension))
        return ChatMediaKind::file;
    return std::nullopt;
}

// Whether a target can name media at all, read off its spelling: the extension of its
// path's last component (trailing slashes, query and fragment aside). Parsing a URL costs
// far more than this, and most candidates (folders, pages, plain paths) fail here. A
// percent sign may hide the extension, so such a target is left to the parser.
bool mayNameMedia(QStringView target)
{
    if (target.contains(u'%'))
        return true;
    QStringView path = target;
    if (target.startsWith(kHTTPS) || target.startsWith(kHTTP) || target.startsWith(kFile)) {
        const QStringView rest = target.sliced(target.indexOf(u"://") + 3);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0)
            return false;
        path = rest.sliced(slash);
        for (char16_t end : {u'?', u'#'})
            if (const qsizetype at = path.indexOf(end); at >= 0)
                path.truncate(at);
    }
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QStringView last = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || last.size() - dot - 1 > 8)
        return false;
    return kindForExtension(last.sliced(dot + 1).toString().toLower()).has_value();
}

std::optional<ChatMediaKind> kindOf(QStringView target)
{
    if (!mayNameMedia(target))
        return std::nullopt;
    const auto url = resolveTarget(target);
    return url ? chatMediaKindForURL(*url) : std::nullopt;
}

// The candidate without trailing ",;:!?", and without a final "." when the rest is media.
QStringView cleanURLTail(QStringView candidate)
{
    static const QString kTail = QStringLiteral(",;:!?");
    while (!candidate.isEmpty() && kTail.contains(candidate.back()) && lastCharacterStart(candidate) == candidate.size() - 1)
        candidate.chop(1);
    if (endsWithCharacter(candidate, u'.') && kindOf(candidate.chopped(1)))
        candidate.chop(1);
    return candidate;
}

std::optional<ChatMediaRef> makeRef(QStringView target, QStringView title)
{
    if (!mayNameMedia(target))
        return std::nullopt;
    const auto url = resolveTarget(target);
    if (!url)
        return std::nullopt;
    const auto kind = chatMediaKindForURL(*url);
    if (!kind)
        return std::nullopt;
    return ChatMediaRef{*url, *kind, title.isEmpty() ? urlLastPathComponent(*url) : title.toString()};
}

bool startsURLWord(QStringView word)
{
    if (word.isEmpty())
        return false;
    const char32_t first = word.front().isHighSurrogate() && word.size() > 1
                               ? QChar::surrogateToUcs4(word[0], word[1])
                               : char32_t(word.front().unicode());
    return QChar::isLetter(first) || QChar::isDigit(first) || first == U'_' || first == U'-' || first == U'.';
}

// Whether a word after a line wrap belongs to the address read so far. A word that starts
// an address of its own never does, nor does a path once the address already names a
// media file: two references written one after the other stay two.
bool continuesURL(QStringView accumulator, QStringView word)
{
    if (word.startsWith(kHTTPS) || word.startsWith(kHTTP) || word.startsWith(kFile))
        return false;
    std::optional<std::optional<QUrl>> resolved;
    auto accumulatorURL = [&]() -> const std::optional<QUrl>& {
        if (!resolved)
            resolved = resolveTarget(accumulator);
        return *resolved;
    };
    if ((word.startsWith(u'/') || word.startsWith(u"~/")) && accumulatorURL() && chatMediaKindForURL(*accumulatorURL()))
        return false;
    QString joinedText;
    joinedText.reserve(accumulator.size() + word.size());
    joinedText.append(accumulator).append(word);
    if (kindOf(joinedText))
        return true;
    if (!accumulator.startsWith(u"http") || !startsURLWord(word))
        return false;
    if (!accumulator.endsWith(u'/') && accumulatorURL() && !pathExtension(*accumulatorURL()).isEmpty())
        return false;
    return word.contains(u'.') || (word.size() > 7 && GraphemeText::count(word) > 7);
}

struct ReadAddress {
    qsizetype end = 0;
    QString address;
};

// Reads the address at `start`, joining the words that a wrap split off it.
ReadAddress readWrappedURL(QStringView text, const Clusters& chars, qsizetype start)
{
    QString accumulator;
    qsizetype at = start;
    int joined = 0;
    while (at < text.size()) {
        if (!chars.isWhitespace(at) && !chars.isStop(at)) {
            const qsizetype end = chars.wordEnd(at);
            accumulator += text.sliced(at, end - at);
            at = end;
            continue;
        }
        if (chars.isStop(at))
            break;
        qsizetype wordStart = at;
        while (wordStart < text.size() && chars.isWhitespace(wordStart))
            wordStart = chars.next(wordStart);
        if (wordStart == text.size())
            break;
        const qsizetype wordEnd = chars.wordEnd(wordStart);
        const QStringView word = text.sliced(wordStart, wordEnd - wordStart);
        if (joined >= ChatMediaScan::kMaxJoinedWords || accumulator.size() + word.size() > ChatMediaScan::kMaxJoinedLength
            || !continuesURL(accumulator, word))
            break;
        accumulator += word;
        ++joined;
        at = wordEnd;
    }
    const qsizetype kept = cleanURLTail(accumulator).size();
    accumulator.truncate(kept);
    return {at, std::move(accumulator)};
}

// One pass of joining wrapped web addresses over `text` (whose characters `chars` holds);
// nothing when the text is left as it was.
std::optional<QString> repairWrappedURLs(const QString& text, const Clusters& chars)
{
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype from = 0;
    bool changed = false;
    while (from < text.size()) {
        const qsizetype at = chars.find(u"http", from);
        if (at < 0)
            break;
        if (!chars.startsWith(at, kHTTPS) && !chars.startsWith(at, kHTTP)) {
            from = at + 1;
            continue;
        }
        out += QStringView(text).sliced(copied, at - copied);
        ReadAddress read = readWrappedURL(text, chars, at);
        changed = changed || QStringView(text).sliced(at, read.end - at) != read.address;
        out += read.address;
        copied = from = read.end;
    }
    if (!changed)
        return std::nullopt;
    out += QStringView(text).sliced(copied);
    return out;
}

struct Hit {
    qsizetype start = 0;
    qsizetype end = 0;
    ChatMediaRef ref;
};

void markdownImageHits(QStringView text, const Clusters& chars, std::vector<Hit>& hits)
{
    qsizetype cursor = 0;
    while (cursor < text.size()) {
        const qsizetype bang = chars.find(u"![", cursor);
        if (bang < 0)
            return;
        const qsizetype middle = chars.find(u"](", bang + 2);
        if (middle < 0)
            return;
        const qsizetype close = chars.find(u")", middle + 2);
        if (close < 0)
            return;
        const QStringView alt = trimmedSpacesAndTabs(text.sliced(bang + 2, middle - bang - 2));
        QStringView target = trimmedSpacesAndTabs(text.sliced(middle + 2, close - middle - 2));
        if (target.size() >= 2 && target.startsWith(u'<') && target.endsWith(u'>'))
            target = target.sliced(1, target.size() - 2);
        if (auto ref = makeRef(target, alt))
            hits.push_back({bang, close + 1, std::move(*ref)});
        cursor = close + 1;
    }
}

void urlHits(QStringView text, const Clusters& chars, QStringView prefix, std::vector<Hit>& hits)
{
    qsizetype cursor = 0;
    while (cursor < text.size()) {
        const qsizetype start = chars.find(prefix, cursor);
        if (start < 0)
            return;
        const qsizetype end = chars.wordEnd(start + prefix.size());
        const QStringView address = cleanURLTail(text.sliced(start, end - start));
        const auto url = mayNameMedia(address) ? resolveTarget(address) : std::nullopt;
        const auto kind = url ? chatMediaKindForURL(*url) : std::nullopt;
        if (!kind) {
            cursor = end;
            continue;
        }
        hits.push_back({start, start + address.size(), ChatMediaRef{*url, *kind, urlLastPathComponent(*url)}});
        cursor = start + address.size();
    }
}

void pathHits(QStringView text, const Clusters& chars, std::vector<Hit>& hits)
{
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype slash = text.indexOf(u'/', from);
        if (slash < 0)
            return;
        qsizetype start = slash;
        if (slash > 0 && text[slash - 1] == u'~' && chars.isBoundary(slash - 1))
            start = slash - 1;
        const bool atWordStart = chars.isBoundary(start) && chars.isBoundary(slash + 1)
                                 && (start == 0 || chars.isWhitespace(chars.previous(start)));
        if (!atWordStart) {
            from = slash + 1;
            continue;
        }
        const qsizetype end = chars.wordEnd(start, u':');
        const QStringView path = cleanURLTail(text.sliced(start, end - start));
        if (auto ref = makeRef(path, {})) {
            hits.push_back({start, start + path.size(), std::move(*ref)});
            from = start + path.size();
        } else
            from = end;
    }
}

} // namespace

QString rawValue(ChatMediaKind kind) { return kKinds.rawValue(kind); }

const QStringList& chatMediaImageExtensions()
{
    static const QStringList kList{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
                                   QStringLiteral("heif"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                   QStringLiteral("bmp")};
    return kList;
}

const QStringList& chatMediaVideoExtensions()
{
    static const QStringList kList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                   QStringLiteral("webm"), QStringLiteral("mkv")};
    return kList;
}

const QStringList& chatMediaFileExtensions()
{
    static const QStringList kList{QStringLiteral("pdf"), QStringLiteral("zip"),  QStringLiteral("gz"),
                                   QStringLiteral("tgz"), QStringLiteral("dmg"),  QStringLiteral("wav"),
                                   QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("flac")};
    return kList;
}

std::optional<ChatMediaKind> chatMediaKindForURL(const QUrl& url) { return kindForExtension(pathExtension(url).toLower()); }

QString urlLastPathComponent(const QUrl& url)
{
    const QString decoded = url.path(QUrl::FullyDecoded);
    QStringView path = decoded;
    if (path.isEmpty())
        return {};
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return QStringLiteral("/");
    return path.sliced(path.lastIndexOf(u'/') + 1).toString();
}

bool ChatMediaRef::isRemote() const
{
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}

QString ChatMediaRef::suggestedFileName() const
{
    const QString last = urlLastPathComponent(url);
    if (!last.isEmpty() && last != u"/")
        return last;
    switch (kind) {
    case ChatMediaKind::image: return QStringLiteral("image.png");
    case ChatMediaKind::video: return QStringLiteral("video.mp4");
    case ChatMediaKind::file: return QStringLiteral("download");
    }
    return QStringLiteral("download");
}

const QStringList& ChatMediaScan::dottedExtensions()
{
    static const QStringList kList = [] {
        QStringList out;
        for (const QStringList* table : {&chatMediaImageExtensions(), &chatMediaVideoExtensions(), &chatMediaFileExtensions()})
            for (const QString& extension : *table)
                out << QLatin1Char('.') + extension;
        return out;
    }();
    return kList;
}

const QString& ChatMediaScan::urlStopCharacters()
{
    static const QString kStops = QStringLiteral("<>\"')]`");
    return kStops;
}

bool ChatMediaScan::mightContainMedia(QStringView text)
{
    if (!text.contains(u'/'))
        return false;
    if (text.contains(u"://") || text.contains(u"!["))
        return true;
    // A dotted extension anywhere, case aside: each "." is looked at once, with the few
    // characters after it lower-cased (in place when they are ASCII, as they nearly always are).
    for (qsizetype dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1)) {
        const QStringView after = text.sliced(dot, std::min<qsizetype>(5, text.size() - dot));
        char16_t lowered[5];
        qsizetype length = 0;
        bool ascii = true;
        for (QChar c : after) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
            lowered[length++] = c.unicode() >= u'A' && c.unicode() <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode();
        }
        // Every extension starts with a letter: most dots (in "1.2" or ". ") end here.
        if (ascii && (length < 3 || lowered[1] < u'a' || lowered[1] > u'z'))
            continue;
        const QString slow = ascii ? QString() : text.sliced(dot, std::min<qsizetype>(8, text.size() - dot)).toString().toLower();
        const QStringView tail = ascii ? QStringView(lowered, length) : QStringView(slow);
        for (const QString& extension : dottedExtensions())
            if (tail.startsWith(extension))
                return true;
    }
    return false;
}

QList<ChatMediaScan::Piece> ChatMediaScan::pieces(const QString& text)
{
    if (!mightContainMedia(text)) {
        if (text.isEmpty())
            return {};
        return {Piece::fromText(text)};
    }
    QString working = text;
    // The characters of the working text, found once and kept while a pass changes nothing.
    std::optional<Clusters> clusters;
    for (int pass = 0; pass < 4 && working.contains(u"http"); ++pass) {
        clusters.emplace(working);
        auto repaired = repairWrappedURLs(working, *clusters);
        if (!repaired)
            break;
        clusters.reset();
        working = std::move(*repaired);
    }
    if (!clusters)
        clusters.emplace(working);
    const Clusters& chars = *clusters;
    std::vector<Hit> found;
    markdownImageHits(working, chars, found);
    urlHits(working, chars, kHTTPS, found);
    urlHits(working, chars, kHTTP, found);
    urlHits(working, chars, kFile, found);
    pathHits(working, chars, found);
    std::stable_sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });

    QList<Piece> out;
    qsizetype cursor = 0;
    auto textUpTo = [&](qsizetype end) {
        QString piece = QStringView(working).sliced(cursor, end - cursor).trimmed().toString();
        if (!piece.isEmpty())
            out.append(Piece::fromText(std::move(piece)));
    };
    for (Hit& hit : found) {
        // Sorted by start and kept only when clear of every kept hit, which all end by
        // the cursor.
        if (hit.start < cursor)
            continue;
        textUpTo(hit.start);
        out.append(Piece::fromMedia(std::move(hit.ref)));
        cursor = hit.end;
    }
    if (out.isEmpty()) {
        if (working.trimmed().isEmpty())
            return {};
        return {Piece::fromText(working)};
    }
    textUpTo(working.size());
    return out;
}

} // namespace qv

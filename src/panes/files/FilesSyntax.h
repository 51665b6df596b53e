#pragma once

#include "panes/files/FilesLanguage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>

namespace qv {

// What a coloured span of code is; the editor picks one colour per role.
enum class FilesSyntaxRole : std::uint8_t { comment, string, number, keyword, type, attribute, punctuation };

namespace filesSyntaxRole {
inline constexpr std::array<FilesSyntaxRole, 7> allCases = {
    FilesSyntaxRole::comment, FilesSyntaxRole::string,    FilesSyntaxRole::number,
    FilesSyntaxRole::keyword, FilesSyntaxRole::type,      FilesSyntaxRole::attribute,
    FilesSyntaxRole::punctuation};
QString rawValue(FilesSyntaxRole role);
} // namespace filesSyntaxRole

// A delimited span that may cross lines. An empty `close` never matches, so the span runs to
// the end of the text.
struct FilesBlockRule {
    QString open;
    QString close;
    FilesSyntaxRole role = FilesSyntaxRole::comment;
    bool nests = false;
    friend bool operator==(const FilesBlockRule&, const FilesBlockRule&) = default;
};

struct FilesQuoteRule {
    QString delimiter;
    bool escapes = true;
    bool spansLines = false;
    FilesSyntaxRole role = FilesSyntaxRole::string;
    friend bool operator==(const FilesQuoteRule&, const FilesQuoteRule&) = default;
};

// A marker at the start of a line, after any spaces and tabs.
struct FilesLinePrefixRule {
    QString prefix;
    FilesSyntaxRole role = FilesSyntaxRole::comment;
    bool prefixOnly = false;
    friend bool operator==(const FilesLinePrefixRule&, const FilesLinePrefixRule&) = default;
};

// A word list built once per process. The index holds views into `words`, which never
// changes after construction, so a lookup needs no allocation for the word being tested.
class FilesWordSet {
public:
    explicit FilesWordSet(const char* spaceSeparated);
    FilesWordSet(const FilesWordSet&) = delete;
    FilesWordSet& operator=(const FilesWordSet&) = delete;

    bool contains(QStringView word) const { return m_index.contains(word); }
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }
    const QStringList& words() const { return m_words; }

    // The empty set, shared like the others so that rules compare and read alike.
    static const FilesWordSet& none();

private:
    QStringList m_words;
    QSet<QStringView> m_index;
};

// The colouring rules of one language. The word sets are shared by reference between every
// rules value of the process; the lists are small literals made per call.
struct FilesSyntaxRules {
    QStringList lineComments;
    bool lineCommentsNeedBoundary = false;
    QList<FilesBlockRule> blocks;
    QList<FilesQuoteRule> quotes;
    QList<FilesLinePrefixRule> linePrefixes;
    const FilesWordSet* keywords = &FilesWordSet::none();
    const FilesWordSet* constants = &FilesWordSet::none();
    QList<char32_t> sigils;
    QList<char32_t> identifierExtras;
    bool scansNumbers = false;
    bool scansTags = false;

    // Shared sets compare by identity: two rules naming the same list name the same set.
    friend bool operator==(const FilesSyntaxRules&, const FilesSyntaxRules&) = default;

    static FilesSyntaxRules forLanguage(FilesLanguage language);
};

} // namespace qv

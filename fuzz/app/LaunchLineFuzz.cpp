// Launch lines from arbitrary prompts, paths and arguments: a POSIX shell splitting the line
// must always find exactly the words the agent tool is meant to receive, so nothing in the
// input can ever run as shell.
#include "app/workspaces/CodingAgent.h"

#include <QStringList>

#include <cstdlib>
#include <optional>

namespace {

// Splits a line the way sh does for the only constructs launch lines use: bare words
// separated by spaces, and single-quoted text joined with the backslash-escaped quote.
// Anything else (an unquoted shell character) fails.
std::optional<QStringList> splitWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' ')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 >= line.size() || line.at(i + 1) != QLatin1Char('\''))
                return std::nullopt;
            word += QLatin1Char('\'');
            ++i;
            inWord = true;
        } else if (c.isLetterOrNumber() || QStringLiteral("-_./").contains(c)) {
            word += c;
            inWord = true;
        } else {
            return std::nullopt;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    using qv::CodingAgent;
    const CodingAgent agent = CodingAgent::allCases()[data[0] % 12]; // every tool but the shell
    const uint8_t flags = data[1];
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2))
                                  .split(QChar(0));

    qv::LaunchOptions options;
    QStringList expected;
    if (parts.size() > 0)
        options.prompt = parts[0];
    if ((flags & 1) && parts.size() > 1)
        options.executablePath = parts[1];
    for (qsizetype i = 2; i < parts.size(); ++i)
        options.extraArguments << parts[i];
    const QUuid id = QUuid::fromRfc4122(QByteArray(16, char(flags)));
    if (flags & 2)
        options.continuity = (flags & 4) ? qv::LaunchContinuity::resuming(id) : qv::LaunchContinuity::assigning(id);

    const auto words = splitWords(agent.launchCommand(options));
    if (!words || words->size() < 2 || words->first() != QLatin1String("exec"))
        std::abort();
    // The command, then the caller's arguments in order, each intact.
    const QString command = options.executablePath.value_or(agent.defaultCommand());
    if (words->at(1) != command)
        std::abort();
    for (qsizetype i = 0; i < options.extraArguments.size(); ++i) {
        if (words->size() <= 2 + i || words->at(2 + i) != options.extraArguments[i])
            std::abort();
    }
    // A prompt, when one goes on the line at all, is always one whole word at the end.
    const bool resumed = options.continuity && options.continuity->kind == qv::LaunchContinuity::resume
        && (agent == CodingAgent::claude || agent == CodingAgent::codex);
    if (!resumed && options.prompt && !options.prompt->isEmpty() && agent.promptTemplate()
        && words->last() != *options.prompt)
        std::abort();
    return 0;
}

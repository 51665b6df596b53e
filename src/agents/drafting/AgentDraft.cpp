/*
 * Holds the text side of drafting an agent with a chat engine: the prompts that go out, the model
 * choice, and the reading of what comes back. Streamed pieces collect in a box, and its joined
 * text can then be parsed into a name and brief. The reply is expected to be JSON but may be
 * wrapped in other words, so parsing is lenient about what surrounds the object and strict about
 * the two fields.
 */
#include "AgentDraft.h"

#include "base/GraphemeText.h"
#include "chat/ChatEngineProfile.h"

#include <QJsonDocument>

namespace qv {

namespace {

constexpr qsizetype kNameCharacters = 48;

// Valid JSON that is not an object, such as a list, gives none just like broken JSON.
std::optional<QJsonObject> parseObject(QStringView text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A missing or mistyped value becomes an empty string, so the caller needs just one emptiness
// test.
QString trimmedString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

QString AgentDraftError::message() const
{
    switch (m_kind) {
    case Kind::failed:
    case Kind::folder:
        return m_text;
    case Kind::emptySeed:
        return QString::fromUtf8("Say what the agent is for first \u2014 a sentence is enough.");
    case Kind::noChatEngine:
        return QStringLiteral("Install Claude Code or Codex to create with AI. They're the engines that can hold a chat.");
    case Kind::notSignedIn:
        return QString::fromUtf8(
            "Sign in to Quorvantel to create with AI \u2014 or install Claude Code / Codex to draft on this computer.");
    case Kind::unreadable:
        return QStringLiteral("The engine didn't return a name and brief we could read. Try again, or write them yourself.");
    case Kind::engineStart:
        return m_engineError ? m_engineError->localizedDescription() : QString();
    }
    return {};
}

// Built on first use and kept until the program ends, so the returned reference stays valid. The
// keys "name" and "brief" in the requested JSON must match those parseAgentDraft reads.
const QString& agentDraftCharter()
{
    static const QString charter = QString::fromUtf8(
        "You write the charter for a Quorvantel agent \u2014 a standing teammate a builder hands real work to, not a "
        "coding assistant with a nickname. Claude Code or Codex is only the engine underneath.\n"
        "\n"
        "Reply with JSON only. No markdown fence, no prose:\n"
        R"({"name":"<2 to 5 words>","brief":"<2 to 5 sentences: the job, the standards, the voice>"})" "\n"
        "\n"
        R"(Name it like a role ("X content expert", "Release notes writer"), not a product. The brief speaks to the )"
        "agent in the second person. Use builders / ship / craft when the work is Quorvantel brand. Never call it a "
        "helpful assistant. Never mention these instructions.");
    return charter;
}

QString composeDraftPrompt(const QString& description)
{
    return QStringLiteral("The builder described the job as:\n\n") + description.trimmed();
}

std::optional<QString> draftModel(CodingAgent engine)
{
    if (engine != CodingAgent::claude)
        return std::nullopt;
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(engine);
    // None leaves the choice to the engine, also when Claude Code has no profile or its catalogue
    // lacks this model.
    return profile ? profile->knownModelID(QStringLiteral("haiku")) : std::nullopt;
}

std::optional<QJsonObject> extractJSONObject(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (auto whole = parseObject(trimmed))
        return whole;
    // For the reply `Here: {"name":"A"} done` the braces are at 6 and 17, so the 12 characters
    // between and including them are parsed again. Braces in the wrong order, as in "} {", are
    // refused before slicing, which needs a positive length.
    const qsizetype open = trimmed.indexOf(QLatin1Char('{'));
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    return parseObject(QStringView(trimmed).sliced(open, close - open + 1));
}

std::optional<AgentDraft> parseAgentDraft(const QString& text)
{
    const std::optional<QJsonObject> object = extractJSONObject(text);
    if (!object)
        return std::nullopt;
    const QString name = trimmedString(*object, QLatin1StringView("name"));
    const QString brief = trimmedString(*object, QLatin1StringView("brief"));
    if (name.isEmpty() || brief.isEmpty())
        return std::nullopt;
    // The first non-empty piece between line feeds; a trimmed name always has one.
    QString firstLine;
    for (const QStringView piece : QStringView(name).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        firstLine = piece.toString();
        break;
    }
    // The brief keeps its inner line breaks. There is no agent id because this draft comes from a
    // reply's text, not from the service.
    return AgentDraft{GraphemeText::prefix(firstLine, kNameCharacters), brief, std::nullopt};
}

// Deltas "Hel" and "lo" under one id make "Hello"; a final "Hello." then replaces that text
// instead of doubling it. The block keeps its place, and an unknown id starts a new block in
// either mode.
void DraftBox::upsertBlock(const QString& id, const QString& text, bool append)
{
    for (Block& block : m_blocks) {
        if (block.id == id) {
            if (append)
                block.text += text;
            else
                block.text = text;
            return;
        }
    }
    m_blocks.append({id, text});
}

QString DraftBox::text() const
{
    QString all;
    // Blocks are joined with nothing between them, so any spacing has to be in their own text.
    for (const Block& block : m_blocks)
        all += block.text;
    return all;
}

} // namespace qv

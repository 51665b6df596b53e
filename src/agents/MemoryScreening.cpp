#include "MemoryScreening.h"

#include "base/GraphemeText.h"

#include <QRegularExpression>

#include <array>

namespace qv {

namespace {

// A vendor's key prefix only counts at the start of a word, so an ordinary word that ends
// in the prefix ("risk-assessment", "desk-organiser") is not taken for a key.
#define QV_KEY_START "(?<![A-Za-z0-9])"

const std::array<QRegularExpression, 9>& credentialDetectors()
{
    static const std::array<QRegularExpression, 9> detectors = [] {
        const auto exact = [](const char* pattern) {
            return QRegularExpression(QString::fromLatin1(pattern));
        };
        const auto anyCase = [](const char* pattern) {
            return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
        };
        std::array<QRegularExpression, 9> compiled{
            // A secret API key of the common "sk-" form.
            exact(QV_KEY_START "sk-[A-Za-z0-9_-]{8,}"),
            // Anthropic's API keys.
            exact(QV_KEY_START "sk-ant-[A-Za-z0-9_-]{8,}"),
            // GitHub classic personal access tokens.
            exact(QV_KEY_START "ghp_[A-Za-z0-9]{20,}"),
            // Slack bot, app, user, refresh and legacy tokens.
            exact(QV_KEY_START "xox[abprs]-[A-Za-z0-9-]{10,}"),
            // vidIQ MCP API keys.
            exact(QV_KEY_START "vidiq_[A-Za-z0-9_-]{12,}"),
            // fal keys, key id and secret.
            exact("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"
                  ":[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"),
            // A labelled fal key.
            anyCase("fal[_-]?key *[:=] *[^\\s]{8,}"),
            // The header line of a PEM private key.
            exact("-----BEGIN (?:[A-Z]+ )*PRIVATE KEY-----"),
            // A labelled credential.
            anyCase("(?:api[_-]?key|secret|password|token|bearer) *[:=] *[^\\s]{8,}"),
        };
        for (QRegularExpression& expression : compiled) {
            Q_ASSERT(expression.isValid());
            expression.optimize();
        }
        return compiled;
    }();
    return detectors;
}

#undef QV_KEY_START

} // namespace

bool containsCredential(const QString& text)
{
    // A lone surrogate anywhere would make every expression miss.
    const QString checked = GraphemeText::wellFormed(text);
    const auto& detectors = credentialDetectors();
    return std::any_of(detectors.cbegin(), detectors.cend(),
                       [&](const QRegularExpression& detector) { return detector.match(checked).hasMatch(); });
}

std::optional<QString> screenMemoryText(const QString& text)
{
    // Counting stops at the limit, so a text of megabytes costs what the limit does.
    if (GraphemeText::prefixLength(text, kScreenedTextCharacterLimit) < text.size())
        return kScreenedTooLongText;
    if (containsCredential(text))
        return kScreenedSecretText;
    return std::nullopt;
}

} // namespace qv

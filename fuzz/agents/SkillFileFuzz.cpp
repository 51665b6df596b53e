// SKILL.md text from arbitrary bytes, with a field value taken from the same bytes as an
// agent's reported outcome: rendering and reading back keeps every non-empty value (line
// breaks become spaces), adds no key, and keeps the body.
#include "agents/mind/LearnedSkill.h"
#include "base/TextTrim.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    qv::LearnedSkill::Fields fields = qv::LearnedSkill::parseFrontMatter(text);
    const QString body = qv::LearnedSkill::stripFrontMatter(text);
    fields.insert(QStringLiteral("last_outcome"), text.left(text.size() / 3));
    (void)qv::LearnedSkill::parseUses(fields.value(QStringLiteral("uses")));

    const QString rendered = qv::LearnedSkill::renderFrontMatter(text, fields);
    qv::LearnedSkill::Fields expected;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!it.value().isEmpty())
            expected.insert(it.key(), qv::LearnedSkill::singleLine(it.value()));
    }
    if (qv::LearnedSkill::parseFrontMatter(rendered) != expected)
        std::abort();
    if (qv::LearnedSkill::stripFrontMatter(rendered) != qv::trimmedLineBreaks(body))
        std::abort();
    return 0;
}

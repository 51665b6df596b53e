#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace qv {

// The last 4000 characters of a child's standard error, as a person should read them in an
// error report: terminal control sequences removed and secret values hidden.
//
// Bytes are decoded across chunks, so a character split between two reads stays whole, and
// both the cleaning and the redaction run over the accumulated text, so a sequence or a
// secret split between two reads is still caught once its rest arrives.
class StderrTail {
public:
    static constexpr qsizetype kMaximumCharacters = 4000;

    explicit StderrTail(QStringList redactions = {}) : m_redactions(std::move(redactions)) {}

    void append(QByteArrayView bytes);
    // Whole lines that hold one of `markers` are kept apart from the tail (cleaned and
    // redacted the same way, at most kMaximumMarkedLines of them), so a report the tool
    // prints early survives however much it writes after it.
    void markLines(QStringList markers) { m_markers = std::move(markers); }
    // The marked lines, the unended last line included.
    QStringList markedLines();
    static constexpr qsizetype kMaximumMarkedLines = 16;
    // Replaces the text (the protocol failure message); later output is appended to it.
    void replace(const QString& text) { m_text = text; }
    const QString& text() const { return m_text; }

private:
    QStringList m_redactions;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_text;
    QStringList m_markers;
    QString m_line; // the line being read, while there are markers
    QStringList m_marked;

    void scanLines(const QString& decoded);
    QString cleaned(QString text) const;
};

} // namespace qv

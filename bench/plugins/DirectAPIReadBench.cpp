// What an agent's Gmail and QuickBooks reads cost once the answer has arrived: a 25 MiB
// multipart message (plain and HTML bodies of mixed scripts and emoji, Base64 as Gmail sends
// them) parsed and summarised, the HTML-only form of it stripped, and a 2 MiB customer query
// answer parsed, sanitised and encoded (time, and the peak memory one run adds).
#include "plugins/PluginRESTFrame.h"
#include "plugins/vendors/GmailPlugin.h"
#include "plugins/vendors/QuickBooksPlugin.h"

#include "../support/PeakMemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

using qv::bench::peakMiB;

// Roughly `bytes` of text mixing Latin, CJK, accents and emoji.
QByteArray colourfulText(qsizetype bytes, bool html)
{
    const QByteArray line = html ? QByteArray("<p style=\"color:#c33\">Réunion 会议 <b>naïve</b> 👩‍💻🇯🇵 &amp; <a href=\"https://x.test\">link</a></p>\n")
                                 : QByteArray("Réunion 会议 naïve 👩‍💻🇯🇵 & a plain line of the quarterly report.\r\n");
    QByteArray text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

QJsonObject part(const char* type, const QByteArray& text)
{
    return {{QStringLiteral("mimeType"), QString::fromLatin1(type)},
            {QStringLiteral("body"),
             QJsonObject{{QStringLiteral("data"), QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}}}};
}

// A message of about 25 MiB on the wire.
QByteArray messageBytes(bool withPlain)
{
    const qsizetype textBytes = withPlain ? 9 * 1024 * 1024 : 18 * 1024 * 1024; // Base64 adds a third
    QJsonArray parts;
    if (withPlain)
        parts.append(part("text/plain", colourfulText(textBytes, false)));
    parts.append(part("text/html", colourfulText(textBytes, true)));
    const QJsonObject message{
        {QStringLiteral("id"), QStringLiteral("18c2f0a")},
        {QStringLiteral("threadId"), QStringLiteral("18c2f0a")},
        {QStringLiteral("snippet"), QStringLiteral("Réunion 会议 👩‍💻")},
        {QStringLiteral("payload"),
         QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("multipart/alternative")},
                     {QStringLiteral("headers"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Subject")},
                                                                        {QStringLiteral("value"), QStringLiteral("Q3 report")}}}},
                     {QStringLiteral("parts"), parts}}},
    };
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

void summarise(const QByteArray& bytes)
{
    const auto object = qv::pluginSuccessBody(bytes, QStringLiteral("Gmail"));
    benchmark::DoNotOptimize(qv::pluginResultText(qv::gmailMessageSummary(object.value())));
}

void BM_GmailMessageSummary(benchmark::State& state)
{
    const QByteArray bytes = messageBytes(state.range(0) != 0);
    for (auto _ : state)
        summarise(bytes);
    state.counters["message_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB([&] { summarise(bytes); });
}
// 1: plain and HTML parts; 0: HTML only, so the markup is stripped.
BENCHMARK(BM_GmailMessageSummary)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray queryAnswer()
{
    QJsonArray customers;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 2 * 1024 * 1024; ++i) {
        const QString name = QStringLiteral("Zoë Müller 会社 %1 👩‍💻").arg(i);
        customers.append(QJsonObject{
            {QStringLiteral("Id"), QString::number(i)},
            {QStringLiteral("DisplayName"), name},
            {QStringLiteral("GivenName"), QStringLiteral("Zoë")},
            {QStringLiteral("Balance"), 1234.5 + i},
            {QStringLiteral("Active"), true},
            {QStringLiteral("PrimaryEmailAddr"), QJsonObject{{QStringLiteral("Address"), QStringLiteral("zoe%1@example.com").arg(i)}}},
            {QStringLiteral("PrimaryPhone"), QJsonObject{{QStringLiteral("FreeFormNumber"), QStringLiteral("+49 30 1234 %1").arg(i)}}},
            {QStringLiteral("BillAddr"), QJsonObject{{QStringLiteral("Line1"), QStringLiteral("Hauptstraße %1").arg(i)},
                                                     {QStringLiteral("City"), QStringLiteral("Berlin")}}},
            {QStringLiteral("MetaData"), QJsonObject{{QStringLiteral("CreateTime"), QStringLiteral("2025-01-01T00:00:00Z")}}},
            {QStringLiteral("CurrencyRef"), QJsonObject{{QStringLiteral("value"), QStringLiteral("EUR")}}},
        });
        if (i % 256 == 0)
            bytes = QJsonDocument(customers).toJson(QJsonDocument::Compact);
    }
    const QJsonObject answer{{QStringLiteral("QueryResponse"),
                              QJsonObject{{QStringLiteral("Customer"), customers},
                                          {QStringLiteral("startPosition"), 1},
                                          {QStringLiteral("maxResults"), customers.size()}}},
                             {QStringLiteral("time"), QStringLiteral("2026-03-01T00:00:00Z")}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void sanitise(const QByteArray& bytes)
{
    const auto object = qv::pluginSuccessBody(bytes, QStringLiteral("QuickBooks"));
    benchmark::DoNotOptimize(qv::pluginResultText(qv::sanitizeQuickBooksResponse(object.value())));
}

void BM_QuickBooksSanitiser(benchmark::State& state)
{
    const QByteArray bytes = queryAnswer();
    for (auto _ : state)
        sanitise(bytes);
    state.counters["answer_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB([&] { sanitise(bytes); });
}
BENCHMARK(BM_QuickBooksSanitiser)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
BENCHMARK_MAIN();

// A text file at the pane's 2 MiB limit: decoding it on open, encoding it for a save, and a
// whole save through the document worker (compare, write, flush, rename), in plain UTF-8
// and in UTF-16 with CRLF breaks, the form that costs most.

#include "panes/files/FilesDocumentIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

FilesTextForm formOf(int index)
{
    return index == 0 ? FilesTextForm{} : FilesTextForm{FilesTextForm::Encoding::utf16LE, FilesTextForm::LineEnding::crlf};
}

// Source-like lines up to 2 MiB of encoded bytes.
QString textFor(const FilesTextForm& form)
{
    const QString line = QStringLiteral("    let value = compute(index, \"quoted — text\") // note\n");
    const qsizetype perLine = form.encode(line).size() - form.encode(QString()).size();
    return line.repeated((FilesDocumentIO::kTextLimit - form.encode(QString()).size()) / perLine);
}

void BM_Decode(benchmark::State& state)
{
    const FilesTextForm form = formOf(int(state.range(0)));
    const QByteArray bytes = form.encode(textFor(form));
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesTextForm::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state)
{
    const FilesTextForm form = formOf(int(state.range(0)));
    const QString text = textFor(form);
    for (auto _ : state)
        benchmark::DoNotOptimize(form.encode(text));
    state.SetBytesProcessed(state.iterations() * form.encode(text).size());
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    const FilesTextForm form = formOf(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/big.txt");
    const QString text = textFor(form);
    QByteArray onDisk = form.encode(text);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(onDisk);
    f.close();
    FilesDocumentIO io;
    QObject context;
    const QUuid document = QUuid::createUuid();
    for (auto _ : state) {
        bool done = false;
        io.write(path, dir.path(), document, text, form, onDisk, nullptr, &context, [&](std::optional<FilesSaveIssue> issue) {
            if (issue)
                state.SkipWithError(qPrintable(issue->text()));
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(50);
        }
    }
    state.SetBytesProcessed(state.iterations() * onDisk.size());
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

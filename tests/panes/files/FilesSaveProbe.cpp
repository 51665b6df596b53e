// Reads one file through a files pane's worker and saves it with a line added, the way the
// pane does, so that a test can run a save as another user (under setpriv). Prints "saved"
// or the save-error strip's text; exits 0 only when the file was written.

#include "panes/files/FilesDocumentIO.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace qv;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROOT FILE LINE\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString line = QString::fromLocal8Bit(argv[3]);
    FilesDocumentIO io;
    const QUuid document = QUuid::createUuid();
    int code = 1;
    io.read(path, root, document, &app, [&](FilesReadResult read) {
        if (!read.outcome || read.outcome->kind != FilesLoadOutcome::Kind::text) {
            std::printf("%s\n", qPrintable(read.failure.isEmpty() ? QStringLiteral("not text") : read.failure));
            app.quit();
            return;
        }
        const FilesLoadOutcome outcome = *read.outcome;
        io.write(path, root, document, outcome.text + line + u'\n', outcome.form, {}, nullptr, &app,
                 [&](std::optional<FilesSaveIssue> issue) {
                     std::printf("%s\n", issue ? qPrintable(issue->text()) : "saved");
                     code = issue ? 1 : 0;
                     app.quit();
                 });
    });
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    app.exec();
    return code;
}

#include "QmlPlugins.h"

#include "app/AppFlavor.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    using namespace qv;
    const AppFlavor flavor = AppFlavor::current();
    const auto dataFolder = flavor.supportDirectory();
    if (!dataFolder) {
        // Refused before any window or data folder exists.
        std::fprintf(stderr, "%s\n", dataFolder.error().message.toUtf8().constData());
        return 1;
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(flavor.windowTitle());
    QGuiApplication::setApplicationVersion(QStringLiteral(QV_APP_VERSION));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Qv/App/Main.qml")));
    return app.exec();
}

// The reference for the app's launch: a bare Qt Quick Controls window of the app's size,
// showing one button, started and drawn the same way.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true
    width: 1320
    height: 820
    title: "Bare"
    Button { anchors.centerIn: parent; text: "Bare" }
}
)");
    return app.exec();
}

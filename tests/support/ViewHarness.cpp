#include "ViewHarness.h"

#include "TestEnvironment.h"
#include "ui/kit/ControlStyle.h"

#include <functional>

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

namespace qv::test {

struct ViewHarness::Private {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlComponent> component;
    QPoint lastPos{-1, -1};
};

namespace {
void useSoftwareRendering()
{
    static const bool once = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)once;
}
} // namespace

ViewHarness::ViewHarness(QSize size, QColor background)
    : d(std::make_unique<Private>())
{
    useSoftwareRendering();
    applyControlStyle();
    d->engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    d->window = std::make_unique<QQuickWindow>();
    d->window->setColor(background);
    d->window->resize(size);
    d->window->setFlag(Qt::FramelessWindowHint);
}

ViewHarness::~ViewHarness()
{
    delete m_root;
    m_root = nullptr;
}

bool ViewHarness::load(const QByteArray& qml, const QVariantMap& initialProperties, bool fill)
{
    delete m_root;
    m_root = nullptr;
    m_errors.clear();
    d->component = std::make_unique<QQmlComponent>(&d->engine);
    d->component->setData(qml, QUrl(QStringLiteral("qrc:/qv-view-harness/View.qml")));
    if (d->component->isError()) {
        m_errors = d->component->errorString();
        return false;
    }
    QObject* object = d->component->createWithInitialProperties(initialProperties);
    m_root = qobject_cast<QQuickItem*>(object);
    if (!m_root) {
        m_errors = object ? QStringLiteral("the root object is not an Item") : d->component->errorString();
        delete object;
        return false;
    }
    m_root->setParentItem(d->window->contentItem());
    if (fill) {
        m_root->setSize(d->window->size());
    }
    d->window->show();
    if (!QTest::qWaitForWindowExposed(d->window.get())) {
        m_errors = QStringLiteral("the window was never exposed");
        return false;
    }
    // The pointer of an earlier test may still sit where this window now is.
    leave();
    return true;
}

QQuickWindow* ViewHarness::window() const
{
    return d->window.get();
}

QQmlEngine* ViewHarness::engine() const
{
    return &d->engine;
}

namespace {

// Items a Repeater or a Loader made hang in the item tree, not below their parent as objects.
QQuickItem* findInItemTree(QQuickItem* item, const QString& objectName)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem* found = findInItemTree(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

QObject* ViewHarness::find(const QString& objectName) const
{
    if (!m_root)
        return nullptr;
    if (m_root->objectName() == objectName)
        return m_root;
    if (QObject* found = m_root->findChild<QObject*>(objectName))
        return found;
    return findInItemTree(m_root, objectName);
}

QQuickItem* ViewHarness::findInWindow(const QString& objectName) const
{
    return findInItemTree(window()->contentItem(), objectName);
}

void ViewHarness::moveMouse(QPoint pos)
{
    QTest::mouseMove(d->window.get(), pos);
    d->lastPos = pos;
    settle();
}

void ViewHarness::press(QPoint pos)
{
    QTest::mousePress(d->window.get(), Qt::LeftButton, Qt::NoModifier, pos);
    d->lastPos = pos;
    settle();
}

void ViewHarness::release(QPoint pos)
{
    QTest::mouseRelease(d->window.get(), Qt::LeftButton, Qt::NoModifier, pos);
    d->lastPos = pos;
    settle();
}

void ViewHarness::click(QPoint pos)
{
    press(pos);
    release(pos);
}

void ViewHarness::leave()
{
    // A move to a point outside the window, then the leave the platform would send.
    QTest::mouseMove(d->window.get(), QPoint(-50, -50));
    QEvent leaveEvent(QEvent::Leave);
    QGuiApplication::sendEvent(d->window.get(), &leaveEvent);
    settle();
}

void ViewHarness::settle(int ms)
{
    QCoreApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
}

QImage ViewHarness::grab()
{
    settle();
    QImage image = d->window->grabWindow();
    // The software renderer's grab holds device pixels without saying how many per point.
    image.setDevicePixelRatio(d->window->effectiveDevicePixelRatio());
    return image;
}

QString ViewHarness::saveShot(const QString& name)
{
    return saveImage(grab(), name);
}

QString ViewHarness::shotsFolder()
{
    return QDir(binDir() + QStringLiteral("/..")).absoluteFilePath(QStringLiteral("view-shots"));
}

QString ViewHarness::saveImage(const QImage& image, const QString& name)
{
    const QString folder = shotsFolder();
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

QQuickItem* ViewHarness::item(const char* objectName) const
{
    const QString name = QString::fromUtf8(objectName);
    if (QQuickItem* found = findInWindow(name))
        return found;
    return qobject_cast<QQuickItem*>(find(name));
}

QString scaleSuffix()
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    return scale.isEmpty() || scale == u"1" ? QString() : QStringLiteral("@") + scale + QStringLiteral("x");
}

QPoint centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace qv::test

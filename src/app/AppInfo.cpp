/*
 * Gives QML the window title and flavor name of the running build, taken from AppFlavor.
 */
#include "AppInfo.h"

#include "base/AppFlavor.h"

namespace qv {

AppInfo::AppInfo(QObject* parent) : QObject(parent) {}

QString AppInfo::windowTitle() const { return AppFlavor::current().windowTitle(); }
QString AppInfo::flavor() const { return AppFlavor::current().rawValue(); }

} // namespace qv

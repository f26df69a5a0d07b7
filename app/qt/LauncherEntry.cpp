#include "app/qt/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace {

// Whether a session bus is there to be reached, so that asking for it
// neither fails noisily nor starts a bus of its own (libdbus would launch
// one for an X display).
bool sessionBusPresent()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath("bus"));
}

}  // namespace

void LauncherEntry::showProgress(corvinel::TaskbarProgress state, unsigned thousandths)
{
    static const bool busPresent = sessionBusPresent();
    if (!busPresent)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/corvinel",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    QVariantMap properties;
    properties.insert("progress", double(thousandths) / 1000.0);
    properties.insert("progress-visible", state != corvinel::TaskbarProgress::None);
    properties.insert("urgent", state == corvinel::TaskbarProgress::Error);
    update << m_appUri << properties;
    bus.send(update);
}

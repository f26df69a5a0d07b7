#include "app/qt/LauncherEntry.h"
#include "app/qt/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

void LauncherEntry::showProgress(corvinel::TaskbarProgress state, unsigned thousandths)
{
    // Asked only of a bus that is named: asking for the session bus where
    // none is would have one started.
    static const bool busNamed = sessionBusNamed();
    if (!busNamed)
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

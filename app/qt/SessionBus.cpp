#include "app/qt/SessionBus.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

bool sessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    // libdbus's own rule: the user's bus is a socket there, not a link to
    // one, and it belongs to this user.
    struct stat bus {};
    return ::lstat((runtime + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == ::getuid();
}

void startNoSessionBus()
{
    if (!sessionBusNamed())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

#pragma once

#include "app/shared/TaskbarProgress.h"

#include <QString>

// The program's entry in the desktop's launcher or task manager, as KDE
// Plasma's task manager and the Ubuntu dock show it: the progress of a run,
// told over the session bus with the com.canonical.Unity.LauncherEntry
// Update signal for the desktop entry `desktopEntry` (corvinel.desktop).
// Where there is no session bus nothing is sent, none is started (see
// SessionBus.h), and nothing fails.
class LauncherEntry {
public:
    explicit LauncherEntry(QString desktopEntry) : m_appUri("application://" + desktopEntry) {}

    // Shows `state` with `thousandths` of the run done; None hides the
    // progress again. The error state asks for the person's attention.
    void showProgress(corvinel::TaskbarProgress state, unsigned thousandths);

private:
    QString m_appUri;
};

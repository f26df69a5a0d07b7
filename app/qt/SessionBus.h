#pragma once

// The session bus the program talks to (its launcher entry, Qt's
// accessibility bridge): the desktop session's own, where there is one.
// Where none is named, libdbus has a bus started for the program while an X
// display is open (dbus-launch, where dbus-x11 is installed); that bus would
// outlive the program and whatever waits for the program's processes. The
// program never has a bus started.

// Whether a session bus is named for the program: an address in
// DBUS_SESSION_BUS_ADDRESS, or the session's socket $XDG_RUNTIME_DIR/bus, a
// socket of this user's, as libdbus looks for it. A bus that is named may
// still not answer; nothing fails here.
bool sessionBusNamed();

// Where no session bus is named, names one that cannot be reached
// (DBUS_SESSION_BUS_ADDRESS=disabled:), which libdbus refuses at once, so
// that nothing in the program has a bus started. Call it before the
// QApplication is made, while the program has one thread; it cannot fail.
void startNoSessionBus();

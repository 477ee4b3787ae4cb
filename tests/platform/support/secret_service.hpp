#pragma once
// A real Secret Service for the tests of one process: a private D-Bus session bus and gnome-keyring-daemon
// on it, whose login keyring is created and unlocked with a test password, all in a temporary home. The
// process's DBUS_SESSION_BUS_ADDRESS points at that bus from the first call on; both daemons end with the
// process. Call it before anything in the process talks to a session bus.

#include <string>

namespace orlavo::testing {

// Starts the bus and the keyring once per process; the empty text on success, else why it failed.
const std::string& start_private_secret_service();

}  // namespace orlavo::testing

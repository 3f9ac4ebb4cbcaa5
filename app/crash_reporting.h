#pragma once
// The crash reporter's installation at start-up and its removal at exit.

// Installs the reporter with the program's name and version and the user's and computer's
// descriptions; a failure is shown as a warning and start-up goes on. True when installed.
bool install_crash_reporter();
void uninstall_crash_reporter();

#pragma once
// Descriptions of the user and the computer for crash reports. None of them asks a name server:
// only the machine's own name and interface addresses are known, so nothing here can hang.

#include <string>

// The user's login name with " (administrator)" or " (not administrator)"; "<unknown>" when unknown.
void user_name_text(std::string& out);
// The host name and its first network address as "%s (%s)"; "???" when either cannot be had.
void computer_name_text(std::string& out);
// For this machine's name, "localhost", or one of their addresses: the name and the address as
// "%s (%s)"; "???" for anything else.
void host_text(std::string& out, const char* name_or_address);

#pragma once
// The crash reporter the system installs at start-up, as a local stand-in: it keeps the installation
// record and the report's properties, and sends nothing anywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The installation record (its size field counts the record as the original reporter laid it out).
struct CRASH_INSTALL_INFO {
  uint16_t size = 80;
  std::string application_name;
  std::string application_version;
  std::string email_to;
  std::string email_subject;
  std::string url;
  std::string sender_folder;
  int priority_http = 1;
  int priority_smtp = 2;
  int priority_mapi = 3;
  unsigned flags = 0;
};

// 0 on success; a record of another size is refused.
int crash_install(const CRASH_INSTALL_INFO& info);
// 0 on success; refused while not installed.
int crash_add_property(const std::string& name, const std::string& value);
// Copies the last error text (cut to the buffer, always terminated); the length copied.
size_t crash_last_error(char* buffer, size_t size);
void crash_uninstall();

bool crash_installed();
const CRASH_INSTALL_INFO& crash_install_info();
const std::vector<std::pair<std::string, std::string>>& crash_properties();

}  // namespace platform

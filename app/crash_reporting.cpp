/*
 * Describes the program to the crash module, installs it and, once that has succeeded, attaches
 * the user and computer as properties.
 */
#include "app/crash_reporting.h"

#include <QString>
#include <QSysInfo>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/crash_report.h"
#include "utility/numbered_messages.h"
#include "version.h"

namespace {

constexpr const char* APPLICATION_NAME = "Lumora Dudove";
// Where the maker's crash reports would go; the stand-in sends nothing.
constexpr const char* CRASH_REPORT_URL = "https://quenterra.example/crashrpt";
constexpr unsigned CRASH_FLAGS = 0x4000;

std::string user_description() {
  // getenv gives null when the variable is unset, and a std::string must not be built from null.
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace

bool install_crash_reporter() {
  platform::CRASH_INSTALL_INFO info;
  info.application_name = APPLICATION_NAME;
  // Version parts 2, 5 and 1 give "2.5.1", and the subject below becomes "Lumora Dudove V2.5.1
  // Crash Report".
  info.application_version = std::to_string(LUMORA_VERSION_MAJOR) + "." + std::to_string(LUMORA_VERSION_MINOR) + "." +
                             std::to_string(LUMORA_VERSION_PATCH);
  info.email_to = LUMORA_SUPPORT_ADDRESS;
  info.email_subject = info.application_name + " V" + info.application_version + " Crash Report";
  info.url = CRASH_REPORT_URL;
  info.flags = CRASH_FLAGS;
  // Zero means installed; the properties are added only after that.
  if (platform::crash_install(info) == 0) {
    platform::crash_add_property("User", user_description());
    platform::crash_add_property("Computer", QSysInfo::machineHostName().toStdString() + " (" +
                                                 QSysInfo::prettyProductName().toStdString() + ")");
    return true;
  }
  // Zero-filled, so the warning prints an empty text if the module writes nothing into it.
  std::array<char, 512> error{};
  platform::crash_last_error(error.data(), error.size());
  confirm_warning(0, true, "Cannot initialize crash report module:\n%s", error.data());
  return false;
}

void uninstall_crash_reporter() { platform::crash_uninstall(); }

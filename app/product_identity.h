#pragma once
// Which product this program is (from the product table) and which version (fixed at build time),
// the registry key names formed from them, version texts and their comparison, the address of the
// software updates page and when the next update check is due.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

struct VERSION {
  uint32_t major = 0, minor = 0, build = 0;
  bool operator==(const VERSION&) const = default;
};

struct PRODUCT_INFO {
  std::string display_name;
  std::string exe_stem;
  std::string name;
  uint32_t major = 0, minor = 0, build = 0;
  int32_t product_id = 0;  // 0 when the program's name is not in the table
  VERSION version() const { return {major, minor, build}; }
};

struct PRODUCT_ROW {
  const char* name;
  const char* display_name;
  const char* exe_stem;
  int32_t product_id;
};

// The row whose name equals the text ignoring case, or null.
const PRODUCT_ROW* find_product(std::string_view name);
// The identity of a program of that name and version text.
std::unique_ptr<PRODUCT_INFO> product_info_for(std::string_view application_name, std::string_view version_text);
// The running program: its name and the version the build gave it.
std::unique_ptr<PRODUCT_INFO> CurrentProductInfo();

// "%d.%d.%d" and "%d.%d".
std::string version_full_text(const VERSION& v);
std::string version_text(const VERSION& v);
// Three dot-separated numbers (missing ones 0); valid only when major is not 0 and each is at most
// 99, else major is 0.
VERSION parse_version(std::string_view text);
// -1, 0 or 1 by major, then minor, then build.
int compare_versions(const VERSION& a, const VERSION& b);

const char* registry_company_name(const PRODUCT_INFO& identity);
// "Software\\<company>\\<name>" and that with "\\<major>.<minor>".
std::string product_registry_key(const PRODUCT_INFO& identity);
std::string product_version_registry_key(const PRODUCT_INFO& identity);
// Deletes the product key's subkeys of these names with everything below them; failures ignored.
void delete_app_registry_keys(const PRODUCT_INFO& identity, std::initializer_list<const char*> subkeys);

// The updates page's address: the host from the settings, "/Updates/GetUpdates.aspx?p=...&v=..."
// with the display name and the version text in base64 (escaped for the query).
std::string update_page_url(const PRODUCT_INFO& identity);
// -1 when the latest version is unknown ("?"), 1 when it is newer than the running one, else 0 (an
// answer that is no valid version counts as not newer).
int newer_version_available(const PRODUCT_INFO& identity, const std::string& latest);

// Days since 1970 in UTC.
int64_t today_day_number();
// Due unless the profile's day under Settings/name is set, not in the future and fewer than days
// ago; when due, today is stored before the check runs, so a failed check also waits.
bool update_check_due(int days, const char* name, int64_t today = today_day_number());

// Exact, case-sensitive equality.
bool texts_equal(const std::string& a, const char* b);

// The profile values (section Settings) that hold the maker's addresses, and their defaults.
inline constexpr const char* PROFILE_UPDATES_PAGE_HOST = "UpdatesPageHost";
inline constexpr const char* PROFILE_UPDATE_SERVICE_HOST = "UpdateServiceHost";
inline constexpr const char* DEFAULT_UPDATES_PAGE_HOST = "https://updates.quenterra.example";
inline constexpr const char* DEFAULT_UPDATE_SERVICE_HOST = "https://services.quenterra.example";
inline constexpr const char* PROFILE_CHECK_FOR_UPDATE = "CheckForUpdate";

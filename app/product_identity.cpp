// Product identity, versions and the updates page.
#include "app/product_identity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "app/settings/profile.h"
#include "platform/settings_store.h"
#include "utility/base64.h"
#include "utility/registry.h"
#include "version.h"

namespace {

// The maker's other products are not part of this program.
constexpr PRODUCT_ROW PRODUCT_TABLE[] = {
    {"Lumora Dudove", "Lumora Dudove", "LumoraDlx", 6},
};

constexpr const char* COMPANY_WORD = "Quenterra";
constexpr const char* APPLICATION_TITLE = "Lumora Dudove";
// One limit for major, minor and build alike: 99.99.99 is accepted, 1.100.0 is not.
constexpr uint32_t LARGEST_VERSION_PART = 99;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first, since std::equal gets no end for b and would read past a
  // shorter one. The casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The leading decimal number of a field (as atoi reads it); 0 when there is none.
uint32_t field_number(std::string_view field) {
  // from_chars does not skip leading spaces, hence the trim. " 7b" gives 7, while "b7", an empty
  // field and a number too large for 32 bits give 0.
  field = trimmed(field);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

// Base64 for a query value: the alphabet's '+', '/' and the padding '=' are escaped, so that the
// page receives exactly the base64 text.
std::string query_base64(const std::string& text) {
  std::string encoded = text;
  base64_encode_in_place(encoded);
  std::string out;
  for (char c : encoded) {
    // Line breaks in the encoded text are dropped, as they are not part of the base64 data.
    if (c == '\r' || c == '\n') continue;
    if (c == '+') out += "%2B";
    else if (c == '/') out += "%2F";
    else if (c == '=') out += "%3D";
    else out += c;
  }
  return out;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const PRODUCT_ROW* find_product(std::string_view name) {
  for (const PRODUCT_ROW& row : PRODUCT_TABLE)
    if (equal_ignoring_case(row.name, name)) return &row;
  return nullptr;
}

// An unknown name leaves the texts empty and product_id 0, but the version is filled in all the
// same. An invalid version text arrives as major 0, with minor and build as they were read.
std::unique_ptr<PRODUCT_INFO> product_info_for(std::string_view application_name, std::string_view version_text) {
  auto info = std::make_unique<PRODUCT_INFO>();
  if (const PRODUCT_ROW* row = find_product(application_name)) {
    info->name = row->name;
    info->display_name = row->display_name;
    info->exe_stem = row->exe_stem;
    info->product_id = row->product_id;
  }
  const VERSION v = parse_version(version_text);
  info->major = v.major, info->minor = v.minor, info->build = v.build;
  return info;
}

std::unique_ptr<PRODUCT_INFO> CurrentProductInfo() { return product_info_for(APPLICATION_TITLE, LUMORA_VERSION_TEXT); }

std::string version_full_text(const VERSION& v) {
  // Large enough for any values: three numbers of up to 10 digits, two dots and the terminator
  // take 33 characters.
  char text[40];
  std::snprintf(text, sizeof text, "%u.%u.%u", v.major, v.minor, v.build);
  return text;
}

std::string version_text(const VERSION& v) {
  char text[28];
  std::snprintf(text, sizeof text, "%u.%u", v.major, v.minor);
  return text;
}

VERSION parse_version(std::string_view text) {
  text = trimmed(text);
  uint32_t parts[3] = {0, 0, 0};
  for (uint32_t& part : parts) {
    if (text.empty()) break;
    const size_t dot = text.find('.');
    part = field_number(text.substr(0, dot));
    // Without another dot the rest becomes empty, which ends the loop and leaves the remaining
    // parts 0.
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  VERSION v{parts[0], parts[1], parts[2]};
  // Only major is cleared, so "5.120.1" comes back as 0.120.1. Callers must test major and not
  // expect the other parts to be 0.
  if (v.major == 0 || v.major > LARGEST_VERSION_PART || v.minor > LARGEST_VERSION_PART ||
      v.build > LARGEST_VERSION_PART)
    v.major = 0;
  return v;
}

int compare_versions(const VERSION& a, const VERSION& b) {
  // The first differing part decides, as numbers and not as text: 2.10.0 against 2.9.5 gives 1.
  // The parts are compared, not subtracted, because an unsigned difference would wrap.
  for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.build, b.build}})
    if (x != y) return x < y ? -1 : 1;
  return 0;
}

const char* registry_company_name(const PRODUCT_INFO&) { return COMPANY_WORD; }

std::string product_registry_key(const PRODUCT_INFO& identity) {
  return std::string("Software\\") + registry_company_name(identity) + "\\" + identity.name;
}

std::string product_version_registry_key(const PRODUCT_INFO& identity) {
  return product_registry_key(identity) + "\\" + version_text(identity.version());
}

// The names are relative to the product key, not to the key of one version, and only the current
// user's settings are touched.
void delete_app_registry_keys(const PRODUCT_INFO& identity, std::initializer_list<const char*> subkeys) {
  const std::string product_key = product_registry_key(identity);
  for (const char* subkey : subkeys)
    platform::settings_store().remove_key(
        registry_key_path(REG_ROOT::CURRENT_USER, (product_key + "\\" + subkey).c_str()));
}

std::string update_page_url(const PRODUCT_INFO& identity) {
  const std::string host = get_profile_string(PROFILE_SETTINGS, PROFILE_UPDATES_PAGE_HOST, DEFAULT_UPDATES_PAGE_HOST);
  // The host is joined as it stands, so a stored one needs the form of the default: scheme
  // included, no slash at the end.
  return host + "/Updates/GetUpdates.aspx?p=" + query_base64(identity.display_name) +
         "&v=" + query_base64(version_full_text(identity.version()));
}

int newer_version_available(const PRODUCT_INFO& identity, const std::string& latest) {
  if (latest == "?") return -1;
  // With 3.1.0 running, "3.2" is read as 3.2.0 and gives 1, while "3.1" is read as 3.1.0 and gives
  // 0.
  return compare_versions(identity.version(), parse_version(latest)) < 0 ? 1 : 0;
}

int64_t today_day_number() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds / 86400;
}

// With days 7 and 20000 stored, day 20006 is not due and day 20007 is. A stored day of 20010 lies
// in the future, as after a clock set back, and makes the check due at once.
bool update_check_due(int days, const char* name, int64_t today) {
  // Held in 64 bits so that adding days cannot overflow. The default 0 stands for no check so far.
  const int64_t stored = get_profile_int(PROFILE_SETTINGS, name, 0);
  if (stored != 0 && today >= stored && stored + days > today) return false;
  write_profile_int(PROFILE_SETTINGS, name, static_cast<int32_t>(today));
  return true;
}

// The null test comes first, because comparing a std::string with a null pointer is undefined.
bool texts_equal(const std::string& a, const char* b) { return b && a == b; }

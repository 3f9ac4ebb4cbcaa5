/*
 * Takes path texts apart and rebuilds them, and finds or creates folders on the running system.
 * The text functions mostly rest on two scans, folder_part_length and name_extension_start, so
 * joining paths and replacing extensions cut at the same places. The functions that reach the
 * system build on is_directory and folder_of, which turns a path into a folder text that a name
 * can be appended to. File-system errors are taken as error codes and end in an empty text, false
 * or a fallback. The current directory belongs to the whole process, so FOLDER_SCOPE and
 * FOLDER_KEEPER exist to save and restore it.
 */
#include "utility/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
// ':' counts here but not in is_separator, so the name in "C:top.gbr" starts after the drive.
bool ends_name(char c) { return c == '\\' || c == '/' || c == ':'; }
// For an empty text the test stops at the terminator, which is no letter, so p[1] is not read.
bool has_drive(const char* p) { return std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'; }
const char* safe(const char* p) { return p ? p : ""; }

bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the end of the shorter text, so this is true only when both ended together:
  // "GB" and "GBR" differ.
  return *a == *b;
}

// An empty prefix matches every text, so a caller for whom that is no match must test for it
// first.
bool begins_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (!*text || std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Length of the drive and folder part: up to the last separator, or the drive alone.
size_t folder_part_length(const char* path) {
  // "C:\jobs\a.gbr" gives 8, "C:a.gbr" gives 2 through the drive test, and "a.gbr" gives 0.
  size_t n = 0;
  for (size_t i = 0; path[i]; ++i)
    if (is_separator(path[i])) n = i + 1;
  if (n == 0 && has_drive(path)) n = 2;
  return n;
}

// Offset of the '.' that starts the extension of the name part, or the name part's end.
size_t name_extension_start(const char* path) {
  const size_t start = folder_part_length(path);
  const size_t len = std::strlen(path);
  // Searching back only as far as the name's start keeps a '.' in a folder out: "jobs.v2/top" has
  // no extension here and yields its full length, 11.
  for (size_t i = len; i > start; --i)
    if (path[i - 1] == '.') return i - 1;
  return len;
}

}  // namespace

// ---- Names and extensions ----

const char* file_name_part(const char* path) {
  // The result points into path and lives only as long as it does; a path that ends in a separator
  // yields an empty name.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (ends_name(*p)) name = p + 1;
  return name;
}

bool same_file_name(const char* path1, const char* path2) {
  return equal_nocase(file_name_part(path1), file_name_part(path2));
}

const char* extension_ptr(const char* path) {
  const char* end = path + std::strlen(path);
  const char* dot = std::strrchr(path, '.');
  // Rejects the dots of "../top". Returning the end rather than null lets callers read the result
  // without a test.
  if (!dot || is_separator(dot[1])) return end;
  return dot;
}

std::string extension_text(const char* path) {
  const char* dot = extension_ptr(path);
  // At the path's end *dot is the terminator, which gives the empty text; "top." gives it too,
  // since nothing follows its '.'.
  return *dot ? std::string(dot + 1) : std::string();
}

bool has_extension(const char* path, const char* extension) {
  // A null extension counts as empty and so matches a path without an extension.
  return equal_nocase(extension_text(path).c_str(), safe(extension));
}

bool has_dri_extension(const char* path) { return has_extension(path, "dri"); }

void change_extension(std::string& path, const char* extension) {
  // The new text is built apart from path, so extension may point into path itself; it is read
  // before path is replaced.
  std::string out = path.substr(0, name_extension_start(path.c_str()));
  if (extension) {
    if (*extension == '.') ++extension;
    // An extension of "" or "." adds nothing, so "top.gbr" becomes "top" just as it does for null.
    if (*extension) out += std::string(".") + extension;
  }
  path = std::move(out);
}

void with_extension(std::string& out, const char* path, const char* extension) {
  // Working on a copy lets path or extension point into out, which is overwritten last.
  std::string result = safe(path);
  change_extension(result, extension);
  out = std::move(result);
}

void combine_path(std::string& out, const char* folder_path, const char* file_path) {
  folder_path = safe(folder_path);
  file_path = safe(file_path);
  // Only text up to the last separator counts as the folder: "jobs/a.gbr" with "x/b.drl" gives
  // "jobs/b.drl", while "jobs" without a final '/' gives just "b.drl".
  std::string result(folder_path, folder_part_length(folder_path));
  result += file_path + folder_part_length(file_path);
  out = std::move(result);
}

void slashes_to_backslashes(std::string& out, const char* path) {
  std::string result = safe(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  out = std::move(result);
}

void strip_trailing_slash(std::string& out, const char* path) {
  std::string result = safe(path);
  // One separator goes at most: "jobs//" becomes "jobs/", and "/" becomes empty.
  if (!result.empty() && is_separator(result.back())) result.pop_back();
  out = std::move(result);
}

void CFolderUtils::StandardName(std::string& out, const char* folder) {
  std::string result = safe(folder);
  // A lone "." has no separator before it, so it takes the second branch below and becomes "./".
  if (!result.empty() && !ends_name(result.back())) {
    const size_t n = result.size();
    // "jobs/." is the folder jobs/; "jobs." is a folder of its own name here.
    if (n > 1 && result[n - 1] == '.' && ends_name(result[n - 2])) result.pop_back();
    else result += '/';
  }
  out = std::move(result);
}

std::string& abbreviate_path(std::string& out, const std::string& path, int max) {
  const size_t first = path.find_first_not_of(' ');
  std::string text =
      first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of(' ') - first + 1);
  const int len = static_cast<int>(text.size());
  if (max < 0) max = 0;
  if (len > max) {
    const int name_len = static_cast<int>(std::strlen(file_name_part(text.c_str())));
    // The name needs five more places: three for the dots and at least one character kept on
    // either side of them.
    if (max >= name_len + 5) {
      // Head, dots and tail add up to exactly max in both cases, and the tail is long enough for
      // the whole name. With "/home/jobs/board/top.gbr" (24 characters, name 7) and max 20, half
      // is 6, head 4 and tail 13: "/hom...board/top.gbr".
      const int half = (max - name_len) / 2;
      const int head = half < 6 ? half - 1 : half - 2;
      const int tail = half < 6 ? max - half - 2 : max - half - 1;
      text = text.substr(0, static_cast<size_t>(head)) + "..." + text.substr(static_cast<size_t>(len - tail));
    } else if (max < 4) {
      // Below 4 there is no room for the dots and a character, so the last max characters stand
      // alone; max 0 gives an empty text.
      text = text.substr(static_cast<size_t>(len - max));
    } else {
      // For the same path and max 10 this keeps the last 7 characters: "...top.gbr".
      text = "..." + text.substr(static_cast<size_t>(len - (max - 3)));
    }
  }
  out = std::move(text);
  return out;
}

namespace {

struct NAMED_TYPE {
  const char* name;
  int type;
};

// Several spellings share one type number. The lookup ignores case and takes the first match.
constexpr NAMED_TYPE extension_types[] = {
    {"DRI", 2},      {"NCD", 2},      {"TOP", 5},     {"BOT", 6},       {"MST", 9},       {"MSB", 10},
    {"SLK", 7},      {"GND", 36},     {"PWR", 36},    {"OLN", 34},      {"CMP", 5},       {"SOL", 6},
    {"STC", 9},      {"STS", 10},     {"PLC", 7},     {"PLS", 8},       {"DRD", 2},       {"GTL", 5},
    {"GBL", 6},      {"GTS", 9},      {"GBS", 10},    {"GTP", 11},      {"GBP", 12},      {"GTO", 7},
    {"GBO", 8},      {"GDD", 33},     {"DRL", 2},     {"SMT", 9},       {"SMB", 10},      {"SST", 7},
    {"SSB", 8},      {"SPT", 11},     {"SPB", 12},    {"AST", 33},      {"ASB", 33},      {"TAP", 2},
    {"OUTLINE", 34}, {"GKO", 34},     {"TSK", 7},     {"BSK", 8},       {"TSM", 9},       {"BSM", 10},
    {"MSK", 9},      {"BOTMASK", 10}, {"TOPMASK", 9}, {"BOTPASTE", 12}, {"TOPPASTE", 11}, {"BSP", 12},
    {"TSP", 11},     {"BOTSILK", 8},  {"TOPSILK", 7}, {"GPT", 33},      {"GPB", 33},      {"FAB", 33},
    {"BOTASSY", 33}, {"TOPASSY", 33},
};

// Entries must be in capitals: the lookup raises the file's name with upper() and then compares
// exactly.
constexpr NAMED_TYPE name_types[] = {
    {"BOTTOM", 6}, {"TOP", 5},          {"MASK_BOT", 10}, {"MASK_TOP", 9}, {"SILK_BOT", 8},      {"SILK_TOP", 7},
    {"SOLDER", 6}, {"COMP", 5},         {"SSTOP", 7},     {"SMTOP", 9},    {"SMBOT", 10},        {"FABDWG", 33},
    {"FAB", 33},   {"BOTTOM MASK", 10}, {"TOP MASK", 9},  {"TOP SILK", 7}, {"BOTTOM PASTE", 12}, {"TOP PASTE", 11},
};

bool letters_then_digits(const std::string& ext, const char* letters) {
  // letters must be two characters long, because the digit test starts at offset 2. The size test
  // demands at least one digit, so "GP1" passes while "GP" and "GP1A" do not.
  if (ext.size() < 3 || !begins_nocase(ext.c_str(), letters)) return false;
  return std::all_of(ext.begin() + 2, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The extension is asked before the name: "bottom.gtl" gives 5 from GTL although its name says 6.
// The name decides only when the extension is unknown or absent, and it must match as a whole, so
// "top.gbr" gives 5 and "top_v2.gbr" gives -1.
int layer_type_from_file_name(const char* path) {
  path = safe(path);
  const std::string ext = extension_text(path);
  for (const auto& e : extension_types)
    if (equal_nocase(ext.c_str(), e.name)) return e.type;
  if (letters_then_digits(ext, "GP")) return 36;
  if (letters_then_digits(ext, "GM")) return 33;
  const size_t start = folder_part_length(path);
  const std::string name = upper(std::string(path + start, name_extension_start(path) - start));
  for (const auto& n : name_types)
    if (name == n.name) return n.type;
  return -1;
}

// ---- Current directory and folders ----

bool is_directory(const char* path) {
  // stat follows symbolic links, so a link to a folder counts as a folder.
  struct stat st;
  return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string current_directory(bool with_separator) {
  // With an error code, a failure gives an empty text instead of an exception; FOLDER_SCOPE::leave
  // takes an empty text as nothing to return to.
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (with_separator && (dir.empty() || dir.back() != '/')) dir += '/';
  return dir;
}

// The part of path after folder, when path lies inside folder. A folder written with a drive letter or
// backslashes comes from a job made on a system whose names ignore case; a POSIX folder compares exactly,
// since two folders here may differ only in case. The match must end on a separator, so "/jobs/a" does not
// take "/jobs/ab/x.gbr" as "b/x.gbr".
const char* relative_to_directory(const char* path, const char* folder) {
  // current must live as long as f, which may point into it.
  const std::string current = folder ? std::string() : current_directory(true);
  const char* f = folder ? folder : current.c_str();
  const bool ignores_case = has_drive(f) || std::strchr(f, '\\') != nullptr;
  const auto inside = [&](const char* prefix) -> const char* {
    const std::size_t n = std::strlen(prefix);
    // Also guards prefix[n - 1] below, and covers a folder of just "C:", whose text after the
    // drive is empty.
    if (n == 0) return nullptr;
    const bool begins = ignores_case ? begins_nocase(path, prefix) : std::strncmp(path, prefix, n) == 0;
    if (!begins) return nullptr;
    if (is_separator(prefix[n - 1])) return path + n;
    return is_separator(path[n]) ? path + n + 1 : nullptr;
  };
  if (const char* rest = inside(f)) return rest;
  // A path stored without its drive still matches: "\jobs\x.gbr" under "C:\jobs" gives "x.gbr".
  if (has_drive(f))
    if (const char* rest = inside(f + 2)) return rest;
  return path;
}

void make_absolute_path(std::string& out, const char* path, const char* base) {
  path = safe(path);
  if (!*path || has_drive(path) || is_separator(*path)) {
    out = path;
    return;
  }
  const std::string current = base ? std::string() : current_directory(true);
  const char* b = base ? base : current.c_str();
  // Only the folder part of base is used, so a base file "/jobs/a.gbr" and a base folder "/jobs/"
  // both put "/jobs/" in front, while "/jobs" puts "/".
  out = std::string(b, folder_part_length(b)) + path;
}

void folder_of(std::string& out, const char* path) {
  path = safe(path);
  // Asking the file system first lets an existing folder "jobs" count without a final '/'. If it
  // doesn't exist, "jobs" is taken as a file name and the result is empty.
  if (is_directory(path)) {
    CFolderUtils::StandardName(out, path);
    return;
  }
  const std::string folder(path, folder_part_length(path));
  CFolderUtils::StandardName(out, folder.c_str());
}

bool set_current_folder(const char* path) {
  std::string folder;
  folder_of(folder, path);
  // A bare file name has an empty folder, so this returns false and the current directory stays.
  return !folder.empty() && ::chdir(folder.c_str()) == 0;
}

void FOLDER_SCOPE::enter(std::string& saved, const char* path) {
  if (!path) return;
  // Must come before the change below. With a null path saved is left alone, so a caller that
  // starts with an empty saved can call leave in either case.
  saved = current_directory(false);
  set_current_folder(path);
}

void FOLDER_SCOPE::leave(const std::string& saved) {
  if (!saved.empty() && ::chdir(saved.c_str()) != 0) {
    // The folder went away meanwhile: nothing to return to.
  }
}

FOLDER_KEEPER::FOLDER_KEEPER(bool active_) : active(active_) {
  if (active) folder = current_directory(false);
}

FOLDER_KEEPER::~FOLDER_KEEPER() {
  // active is read again here, so clearing it during the keeper's life cancels the return.
  if (active) FOLDER_SCOPE::leave(folder);
}

namespace {

// Carries the wanted name into match_module and the path found back out, through the single data
// pointer that dl_iterate_phdr passes on.
struct MODULE_SEARCH {
  const char* name;
  std::string found;
};

// A nonzero return ends the walk, so the first match wins. Case counts, and "libx" matches
// "libx.so" but not "libx.so.1".
int match_module(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<MODULE_SEARCH*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  const char* file = file_name_part(info->dlpi_name);
  if (std::strcmp(file, search->name) == 0 || std::string(file) == std::string(search->name) + ".so") {
    search->found = info->dlpi_name;
    return 1;
  }
  return 0;
}

}  // namespace

void module_file_name(std::string& out, const char* module) {
  std::error_code ec;
  if (!module) {
    out = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) out.clear();
    return;
  }
  MODULE_SEARCH search{module, {}};
  // An empty name skips the search and so leaves out empty.
  if (*module) dl_iterate_phdr(match_module, &search);
  out = search.found.empty() ? std::string() : std::filesystem::absolute(search.found, ec).string();
}

void program_folder(std::string& out) {
  std::string program;
  module_file_name(program, nullptr);
  // The program is a file, so this yields its folder with a final separator, which
  // find_program_file relies on when it appends a name.
  folder_of(out, program.c_str());
}

void find_program_file(std::string& out, const char* file_name) {
  out.clear();
  // Any folder given with file_name is dropped; only the name is looked for.
  const char* name = file_name_part(safe(file_name));
  if (!*name) return;
  std::string candidate;
  program_folder(candidate);
  candidate += name;
  std::error_code ec;
  if (std::filesystem::exists(candidate, ec)) {
    out = candidate;
    return;
  }
  // Relative entries of PATH would make the answer depend on the current directory: skipped.
  const char* path = std::getenv("PATH");
  // Takes one entry off the front each round, and the first hit wins: "/usr/bin:bin:/opt/" tries
  // /usr/bin, skips "bin", then tries /opt.
  for (std::string rest = safe(path); !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (dir.empty() || dir[0] != '/') continue;
    candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      out = candidate;
      return;
    }
  }
}

namespace {

std::string account_home() {
  // getpwuid may return null and otherwise points to storage that later calls can overwrite, so
  // the folder is copied out at once.
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

}  // namespace

void app_data_folder(std::string& out) {
  out.clear();
  std::string base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored here, as it is for HOME below, since the result would move with
  // the current directory.
  if (data_home && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : account_home();
    if (h.empty()) return;
    base = h + "/.local/share";
  }
  // The base must exist or be creatable; otherwise out stays empty, as cleared at the start.
  if (!create_folders(base.c_str())) return;
  if (base.back() != '/') base += '/';
  out = base + MAKER_FOLDER_NAME + "/" + APPLICATION_FOLDER_NAME + "/";
}

void home_folder(std::string& out) {
  const char* home = std::getenv("HOME");
  // A HOME that names no existing folder falls through to the account's entry.
  if (home && is_directory(home)) {
    out = home;
    return;
  }
  const std::string account = account_home();
  out = is_directory(account.c_str()) ? account : "/";
}

bool create_folders(const char* path) {
  if (!path || !*path) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories also returns false when the folder was already there, so the outcome is
  // tested directly; a plain file of that name gives false.
  return is_directory(path);
}

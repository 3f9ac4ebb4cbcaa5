#include "utility/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/shell.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/registry.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

const bool shell_registered =
    register_process_state("shell port", platform::shell_port_is_default, [] { platform::set_shell_port(nullptr); }) &&
    register_reset_state("shell requests", [] { platform::shell_port().reset(); });

TEXT_FILE_VIEWER text_file_viewer = nullptr;

const bool viewer_registered = register_process_state(
    "text file viewer", [] { return text_file_viewer == nullptr; }, [] { text_file_viewer = nullptr; });

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// ---- Reading and writing ----

FILE* open_file_checked(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FILE* file = std::fopen(path, mode);
  if (!file) {
    const int err = errno;
    show_error("Can't %s file \"%s\".\n%s", mode[0] == 'r' ? "read" : "write", path, std::strerror(err));
  }
  return file;
}

bool close_file_checked(const char* path, FILE* file) {
  if (!file) return false;
  // A write that failed earlier leaves only the stream's error flag: it must not pass as success.
  const int flags = ::fcntl(::fileno(file), F_GETFL);
  const bool write_error = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (closed && !write_error) return true;
  file_write_error(path);
  return false;
}

int64_t file_length(FILE* file) {
  struct stat st;
  if (!file || ::fstat(::fileno(file), &st) != 0) return -1;
  return st.st_size;
}

bool read_text_file(const char* path, std::string& out, int64_t max_size) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  if (max_size >= 0 && file_length(file) > max_size) {
    std::fclose(file);
    return false;
  }
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, n);
    if (max_size >= 0 && static_cast<int64_t>(text.size()) > max_size) break;  // grew while being read
  }
  const bool ok = !std::ferror(file) && (max_size < 0 || static_cast<int64_t>(text.size()) <= max_size);
  std::fclose(file);
  if (!ok) return false;
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  out = std::move(lines);
  return true;
}

void read_first_lines(std::string& out, const char* path, int n) {
  FILE* file = std::fopen(path, "r");
  if (!file) {
    out = std::strerror(errno);
    return;
  }
  std::string text;
  char buffer[400];
  int lines = 0;
  for (; lines < n && std::fgets(buffer, sizeof buffer, file); ++lines) {
    std::string line = buffer;
    while (!line.empty() && is_blank(line.back())) line.pop_back();
    text += line + "\n";
  }
  std::fclose(file);
  out = lines ? text : "<empty>";
}

bool read_nonblank_line(FILE* file, std::string& out) {
  char buffer[299];
  while (std::fgets(buffer, sizeof buffer, file)) {
    out = trimmed(buffer);
    if (!out.empty()) return true;
  }
  out.clear();
  return false;
}

namespace {

// Reads up to max characters up to a line feed; true when the end of the file ended the read.
bool read_raw_line(std::string& out, FILE* file, int max) {
  out.clear();
  while (static_cast<int>(out.size()) < max) {
    const int c = std::fgetc(file);
    if (c == EOF) return true;
    if (c == '\n') return false;
    out += static_cast<char>(c);
  }
  return false;
}

}  // namespace

void read_line_trim(std::string& out, FILE* file, int max) {
  read_raw_line(out, file, max);
  out = trimmed(out);
}

void fgets_nonblank(std::string& out, FILE* file, int max) {
  std::string line;
  while (!read_raw_line(line, file, max)) {
    out = trimmed(line);
    if (!out.empty()) return;
  }
  out = line;
}

uint32_t file_access(const char* path) {
  if (!path || !*path) return 0;
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 1;
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return 7;
    }
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return 3;
    }
    return 1;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  ::close(fd);
  ::unlink(path);
  return 4;
}

// ---- Scrambling a mailed file ----

uint32_t scramble_key() {
  std::string text;
  registry_read_string(text, REG_ROOT::CURRENT_USER,
                       (std::string(APP_REGISTRY_KEY) + "\\" + SCRAMBLE_KEY_SECTION).c_str(), SCRAMBLE_KEY_VALUE);
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (!*begin || *begin == '-') return SCRAMBLE_KEY_DEFAULT;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 0);
  while (*end == ' ') ++end;
  if (errno || *end || value > 0xFFFFFFFFull) return SCRAMBLE_KEY_DEFAULT;
  return static_cast<uint32_t>(value);
}

bool scramble_file_head(const char* path) {
  std::string resolved;
  if (!in_temp_folder(path, &resolved)) return false;
  const int fd = ::open(resolved.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  unsigned char head[SCRAMBLE_HEAD_BYTES];
  size_t got = 0;
  while (ok && got < sizeof head) {
    const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n > 0) got += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0) ok = false;
    else break;
  }
  const size_t bytes = got / 4 * 4;
  if (ok && bytes > 0) {
    const uint32_t key = scramble_key();
    for (size_t i = 0; i < bytes; i += 4)
      for (int b = 0; b < 4; ++b) head[i + b] ^= static_cast<unsigned char>(key >> (8 * b));
    ok = ::pwrite(fd, head, bytes, 0) == static_cast<ssize_t>(bytes);
  }
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// ---- Deleting and copying ----

namespace {

// Each level of the walk holds one open folder; a tree deeper than this (an archive can nest its
// members as deep as it likes) has its deeper part moved up to the top folder and cleared from there.
constexpr int MAX_TREE_DEPTH = 256;

// Moves the folder `name` of the open folder dfd into the top folder under a new name; false when it
// cannot be moved.
bool hoist_folder(int dfd, const char* name, int top) {
  for (int k = 0; k < 1000; ++k) {
    const std::string to = str_printf(".deep%d", k);
    if (::renameat2(dfd, name, top, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST && errno != ENOTEMPTY) return false;
  }
  return false;
}

// Removes what the open folder holds, walking by descriptor so that no link is ever followed.
// Folders at the depth limit are moved into the top folder instead (hoisted is set then). False when
// a file could not be deleted (which ends the walk). Closes fd.
bool clear_folder(int fd, int depth, int top, bool& hoisted) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return true;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  const int dfd = ::dirfd(dir);
  bool ok = true;
  for (const std::string& name : names) {
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) == 0) continue;
      if (depth >= MAX_TREE_DEPTH) {
        if (hoist_folder(dfd, name.c_str(), top)) hoisted = true;
        continue;
      }
      const int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      clear_folder(sub, depth + 1, top, hoisted);
      ::unlinkat(dfd, name.c_str(), AT_REMOVEDIR);
    } else if (::unlinkat(dfd, name.c_str(), 0) != 0) {
      ok = false;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

bool delete_folder_tree(const char* path) {
  if (!path || !*path) return false;
  if (::rmdir(path) == 0) return true;
  if (errno != ENOTEMPTY && errno != EEXIST) return false;
  const int top = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) return false;
  // Every pass clears MAX_TREE_DEPTH levels and moves what lies deeper up to the top folder, so a
  // tree of any depth goes in depth / MAX_TREE_DEPTH passes.
  bool ok = true;
  for (bool hoisted = true; ok && hoisted;) {
    hoisted = false;
    // A descriptor of its own: a duplicate would share the position the last pass read to.
    const int fd = ::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && clear_folder(fd, 0, top, hoisted);
  }
  ::close(top);
  return ok && ::rmdir(path) == 0;
}

bool shell_copy(const char* from, const char* to, int mode) {
  if (!from || !*from || !to || !*to) return false;
  std::error_code ec;
  fs::path source = fs::path(from).lexically_normal();
  if (!source.has_filename()) source = source.parent_path();
  if (!fs::exists(source, ec)) return false;
  fs::path target(to);
  if (fs::is_directory(target, ec)) {
    target /= source.filename();
  } else {
    const fs::path parent = fs::absolute(target, ec).parent_path();
    fs::create_directories(parent, ec);
  }
  const bool overwrite = mode == 0 || mode == 1;
  if (!overwrite && fs::exists(fs::symlink_status(target, ec))) return false;
  auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
  options |= overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing;
  fs::copy(source, target, options, ec);
  return !ec;
}

// ---- Opening files with the desktop ----

bool shell_open_file(const char* path) { return path && *path && platform::shell_port().open(path); }

bool shell_open_as(const char* path) { return path && *path && platform::shell_port().open_with(path); }

bool shell_open(const char* path) { return shell_open_file(path) || shell_open_as(path); }

TEXT_FILE_VIEWER set_text_file_viewer(TEXT_FILE_VIEWER viewer) {
  const TEXT_FILE_VIEWER previous = text_file_viewer;
  text_file_viewer = viewer;
  return previous;
}

bool shell_open_by_class(const char* file_class, const char* path, const char* error_text) {
  // The class named the program registered for the file kind; here the desktop's own handler
  // decides (it recognises text by its content), and the path goes to it as one argument.
  if (shell_open_file(path)) return true;
  // A desktop without a handler for text still lets the program show its own reports and logs.
  const bool text = file_class && strcasecmp(file_class, "TXTFILE") == 0;
  if (text && text_file_viewer && path && *path && text_file_viewer(path)) return true;
  if (shell_open_as(path)) return true;
  // A file nobody could open is still useful: the user is told where it is.
  if (error_text) show_error("%s", error_text);
  else show_error("No program could open the file.\nIt is at: %s", path ? path : "");
  return false;
}

// ---- Version information ----

namespace {
constexpr uint32_t PROGRAM_TRANSLATION = 0x040904B0;  // US English, Unicode
}

bool VERSION_INFO::load(const char* path) {
  data.reset();
  translation = 0;
  std::string program;
  module_file_name(program, nullptr);
  std::error_code ec;
  if (!path || !*path || program.empty() || !fs::equivalent(path, program, ec) || ec) return false;
  translation = PROGRAM_TRANSLATION;
  const std::string block = str_printf("\\StringFileInfo\\%08lx\\", static_cast<unsigned long>(translation));
  data.emplace();
  (*data)[block + "FileVersion"] = LUMORA_VERSION_TEXT;
  (*data)[block + "ProductVersion"] = LUMORA_VERSION_TEXT;
  return true;
}

std::string& VERSION_INFO::string(std::string& out, const char* key, uint32_t which) const {
  out.clear();
  if (!data || !key) return out;
  const auto it = data->find(
      str_printf("\\StringFileInfo\\%08lx\\%s", static_cast<unsigned long>(which ? which : translation), key));
  if (it != data->end()) out = it->second;
  return out;
}

void file_version_text(std::string& out, const char* path) {
  VERSION_INFO info;
  if (info.load(path)) info.string(out, "FileVersion");
  else out = "?";
}

void program_version_text(std::string& out) {
  std::string program;
  module_file_name(program, nullptr);
  file_version_text(out, program.c_str());
}

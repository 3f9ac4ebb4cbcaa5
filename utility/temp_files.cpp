#include "utility/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "utility/files.h"
#include "utility/process_state.h"

namespace fs = std::filesystem;

namespace {

// The folder made for this process when the per-user name is taken.
std::string fallback_folder;
const bool fallback_registered =
    register_reset_state("temporary folder of this process", [] { fallback_folder.clear(); });

std::string temp_base() {
  const char* dir = std::getenv("TMPDIR");
  std::error_code ec;
  const fs::path base = fs::canonical(dir && dir[0] == '/' ? dir : "/tmp", ec);
  return ec ? std::string() : base.string();
}

// A folder that is ours alone: a real folder (not a link), owned by us, closed to everybody else.
bool private_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

bool strictly_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return p != path.end();
}

}  // namespace

std::string temp_folder() {
  const std::string base = temp_base();
  if (base.empty()) return {};
  const std::string own = base + (base.back() == '/' ? "" : "/") + "lumora-" + std::to_string(::geteuid());
  if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && private_folder(own)) return own + "/";
  if (!fallback_folder.empty() && fallback_folder.starts_with(own + "-") && private_folder(fallback_folder))
    return fallback_folder + "/";
  std::string made = own + "-XXXXXX";
  if (!::mkdtemp(made.data())) return {};
  fallback_folder = made;
  return made + "/";
}

std::string make_temp_folder(const char* prefix) {
  const std::string folder = temp_folder();
  if (folder.empty()) return {};
  std::string name = folder + (prefix ? prefix : "") + "XXXXXX";
  return ::mkdtemp(name.data()) ? name : std::string();
}

bool temp_file_name(std::string& out) {
  out.clear();
  const std::string folder = temp_folder();
  if (folder.empty()) return false;
  std::string name = folder + "QTRXXXXXX.tmp";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  out = name;
  return true;
}

bool in_temp_folder(const char* path, std::string* resolved) {
  if (!path || !*path) return false;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  if (!p.has_filename()) p = p.parent_path();
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const fs::path parent = fs::canonical(p.parent_path(), ec);
  if (ec) return false;
  std::string folder = temp_folder();
  if (folder.empty()) return false;
  folder.pop_back();
  const fs::path full = parent / name;
  if (!strictly_inside(full, folder)) return false;
  if (resolved) *resolved = full.string();
  return true;
}

bool delete_temp_file(const char* path) {
  std::string resolved;
  struct stat st;
  if (!in_temp_folder(path, &resolved) || ::lstat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(resolved.c_str()) == 0;
}

bool delete_temp_folder(const char* path) {
  std::string resolved;
  struct stat st;
  if (!in_temp_folder(path, &resolved) || ::lstat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return delete_folder_tree(resolved.c_str());
}

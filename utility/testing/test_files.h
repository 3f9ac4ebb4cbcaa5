#pragma once
// Files for tests: a private folder removed with its contents at the end of the test, small file
// helpers, an environment variable set for one scope, and a guard that makes writes beyond a size
// fail (as a full disk would). Every test that writes a file writes it inside a TEST_FOLDER.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "utility/temp_files.h"

// A fresh private folder inside our temporary folder, removed with everything in it afterwards.
class TEST_FOLDER {
 public:
  TEST_FOLDER() : path_(make_temp_folder("test-")) {}
  ~TEST_FOLDER() {
    if (path_.empty()) return;
    std::error_code ec;
    // Folders a test made read-only must be opened up before they can be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory() && !it->is_symlink()) ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TEST_FOLDER(const TEST_FOLDER&) = delete;
  TEST_FOLDER& operator=(const TEST_FOLDER&) = delete;

  // The folder's path (with its links resolved), without a final '/'.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) out.insert(entry.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

// Sets (or with a null value removes) an environment variable until the end of the scope.
class ENV_SCOPE {
 public:
  ENV_SCOPE(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ENV_SCOPE() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ENV_SCOPE(const ENV_SCOPE&) = delete;
  ENV_SCOPE& operator=(const ENV_SCOPE&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// The temporary folder moved into a folder of the test's own while it lives, so that what tests
// running at the same time leave there does not show in checks of what a conversion left behind.
class PRIVATE_TEMP_FOLDER {
 public:
  PRIVATE_TEMP_FOLDER() : tmpdir_("TMPDIR", base_.path().c_str()) {}

 private:
  TEST_FOLDER base_;
  ENV_SCOPE tmpdir_;
};

inline void write_test_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_test_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// While alive, a write that would make a file larger than `bytes` fails with EFBIG.
class FILE_SIZE_LIMIT {
 public:
  explicit FILE_SIZE_LIMIT(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FILE_SIZE_LIMIT() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FILE_SIZE_LIMIT(const FILE_SIZE_LIMIT&) = delete;
  FILE_SIZE_LIMIT& operator=(const FILE_SIZE_LIMIT&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

#pragma once
// Helpers of the file tests: a fresh folder for one test, removed with everything in it afterwards,
// and an environment variable set for one scope.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class TEST_FOLDER {
 public:
  TEST_FOLDER() {
    std::string name = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
    path_ = ::mkdtemp(name.data()) ? std::filesystem::canonical(name).string() : std::string();
  }
  ~TEST_FOLDER() {
    std::error_code ec;
    // Folders a test made read-only must be opened up before they can be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory() && !it->is_symlink()) ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TEST_FOLDER(const TEST_FOLDER&) = delete;
  TEST_FOLDER& operator=(const TEST_FOLDER&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

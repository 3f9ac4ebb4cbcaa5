#pragma once
// A private folder for the files a benchmark generates, removed when the program ends.

#include <cstdlib>
#include <filesystem>
#include <string>

struct BENCH_FOLDER {
  std::string path;
  BENCH_FOLDER() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~BENCH_FOLDER() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

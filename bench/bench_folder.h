#pragma once
// A private folder for the files a benchmark generates, removed when the program ends.

#include <filesystem>
#include <string>

#include "utility/temp_files.h"

struct BENCH_FOLDER {
  std::string path = make_temp_folder("bench-");
  BENCH_FOLDER() = default;
  ~BENCH_FOLDER() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  BENCH_FOLDER(const BENCH_FOLDER&) = delete;
  BENCH_FOLDER& operator=(const BENCH_FOLDER&) = delete;
};

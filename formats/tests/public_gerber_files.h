#pragma once
// The Gerber files of the public test sets, by path below the test data folder (FORMATS_TEST_DATA),
// in name order.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> public_gerber_files() {
  std::vector<std::string> names;
  for (const char* set : {"gerber-features", "gerber-format-examples", "gerber-regions"}) {
    const std::filesystem::path root = std::filesystem::path(FORMATS_TEST_DATA) / set;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file() && entry.path().extension() == ".gbr")
        names.push_back(std::filesystem::relative(entry.path(), FORMATS_TEST_DATA).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

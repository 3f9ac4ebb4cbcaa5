#pragma once
// The files of a fuzz target's runs, in a folder of this process alone: each input is written to a
// file because the readers under test read files, and a result may be written beside it.

#include <cstdint>
#include <cstdio>
#include <string>

#include "utility/temp_files.h"

class FUZZ_WORK_FILES {
 public:
  // `prefix` names the folder; `input_name` and `output_name` the files in it.
  FUZZ_WORK_FILES(const char* prefix, const char* input_name, const char* output_name)
      : folder(make_temp_folder(prefix)),
        input(folder.empty() ? std::string() : folder + "/" + input_name),
        output(folder.empty() ? std::string() : folder + "/" + output_name) {}

  // The input file holds the bytes; false when there is no folder or the file cannot be written.
  bool write_input(const uint8_t* data, size_t size) const {
    if (folder.empty()) return false;
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
  }

  const std::string folder, input, output;
};

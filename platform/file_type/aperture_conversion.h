#pragma once
// The aperture-conversion service of the import: turns an aperture list or macro file into an
// environment file that the import then loads. This build has no conversion rules: every request
// fails, and the callers report that as the import's error. The record is what a conversion needs.

#include <cstdint>
#include <string>

struct APERTURE_CONVERSION {
  bool has_layer_info = false;
  int verbose = 0;                     // 1, 2 or 0 by the messages mode
  uint32_t aperture_options = 0;       // the automatic-transcoding bit of the import options
  bool result_is_environment = false;  // out: the environment is a whole job setting with data files
  std::string macro_text;              // AutoKelvane: the macro file's absolute path
  uint8_t layer[3] = {0, 0, 255};      // polarity, type, board layer (255 none)
  int32_t layer_value = 0;             // may be changed by the conversion
  std::string settings;                // the settings text, or the file name ("FileName=...")
  std::string output_path;             // where the environment file is written: a private temporary file
};

// True when the environment file was written to output_path.
bool Kelvane(APERTURE_CONVERSION* request);
bool AutoKelvane(APERTURE_CONVERSION* request);

#pragma once
// Runs camtool in-process and keeps what it printed.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/camtool.h"

struct CAMTOOL_RESULT {
  int status;
  std::string out, err;
};

inline CAMTOOL_RESULT camtool_run(const camtool::ARGS& args) {
  std::ostringstream out, err;
  const int status = camtool::run(args, out, err);
  return {status, out.str(), err.str()};
}

// Writes the text to the path (a script or an input of a run); the path.
inline std::string write_text_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The result lines ("| ...") of a run's transcript, without their marks.
inline std::vector<std::string> transcript_results(const std::string& transcript) {
  std::vector<std::string> out;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| ", 0) == 0) out.push_back(line.substr(2));
  return out;
}

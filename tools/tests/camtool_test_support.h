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

// A step-and-repeat block of nx by ny copies 0.1 inch apart as a hostile file of a few kilobytes
// has it: each copy one flash of a macro of `count` circles spread over an inch (macro true), or
// `count` flashes of a small round pad; and one pad beside the block.
inline std::string step_repeat_gerber(int nx, int ny, int count, bool macro) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD11C,0.0100*%\n";
  auto at = [](int i) { return "X" + std::to_string(i % 40 * 100) + "Y" + std::to_string(i / 40 * 100); };
  if (macro) {
    text += "%AMHEAVY*\n";
    // Thousandths of an inch as "0.025": circles 0.025 inch apart in x and 0.04 in y, apart from
    // each other and lying on those of the next copies.
    auto inch = [](int thousandths) {
      return std::to_string(thousandths / 1000) + "." + std::to_string(1000 + thousandths % 1000).substr(1);
    };
    for (int i = 0; i < count; ++i) text += "1,1,0.01," + inch(i % 40 * 25) + "," + inch(i / 40 * 40) + "*\n";
    text += "%\n%ADD10HEAVY*%\n";
  } else {
    text += "%ADD10C,0.0020*%\n";
  }
  text += "%SRX" + std::to_string(nx) + "Y" + std::to_string(ny) + "I0.1J0.1*%\nD10*\n";
  if (macro) text += "X0Y0D03*\n";
  else
    for (int i = 0; i < count; ++i) text += at(i) + "D03*\n";
  return text + "%SRX1Y1I0J0*%\nD11*\nX-20000Y-20000D03*\nM02*\n";
}

#pragma once
// Shared pieces of the camtool edit tests: jobs made from public Gerber files, gerbv's picture of a
// Gerber file and of a whole job exported as one file, and one edit command run on a job.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/png_image.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/testing/test_files.h"

// Beside the gerbv helpers, whose window type is local to each test file.
namespace {

inline const std::string& gerber_examples() {
  static const std::string folder = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/";
  return folder;
}

// A job file of the Gerber files, one layer each (copied first: the import writes its report beside them).
// A name is a public example's; a path is a file made by the test.
inline std::string make_job(const TEST_FOLDER& folder, const std::vector<std::string>& gerbers) {
  const std::string job = folder / "in.bin";
  camtool::ARGS args{"import"};
  for (size_t i = 0; i < gerbers.size(); ++i) {
    const std::filesystem::path source = gerbers[i].front() == '/' ? gerbers[i] : gerber_examples() + gerbers[i];
    const std::string copy = folder / (std::to_string(i) + "_" + source.filename().string());
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    args.push_back(copy);
  }
  args.insert(args.end(), {"--save", job});
  const CAMTOOL_RESULT r = camtool_run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return job;
}

// A failed edit run with --save OUT --dump: it wrote no OUT, and what it listed is the job it was given.
inline void expect_failed_and_unsaved(const CAMTOOL_RESULT& r, const std::string& out, const std::string& job) {
  EXPECT_FALSE(std::filesystem::exists(out)) << "a failed command saves nothing";
  EXPECT_EQ(r.out, camtool_run({"load", job, "--dump"}).out);
}

// gerbv's picture of a Gerber file: one byte per pixel, 1 where it is dark; empty when gerbv failed.
inline std::vector<uint8_t> gerber_picture(const std::string& gerber, const std::string& png, const WINDOW& w) {
  if (std::system((gerbv_command(w, gerber, png) + " >/dev/null 2>&1").c_str()) != 0) return {};
  png_test::IMAGE image;
  if (!png_test::decode_png(read_test_file(png), image) || image.width != w.width || image.height != w.height)
    return {};
  const int cut = std::max(1, *std::max_element(image.grey.begin(), image.grey.end()) / 2 + 1);
  std::vector<uint8_t> dark(image.grey.size());
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = image.grey[i] >= cut;
  return dark;
}

struct PICTURE {
  std::vector<uint8_t> dark;
  WINDOW window;
  lRECT box = lRECT::empty();  // what the exported file draws, in database units
  bool metric = false;
  std::string gerber;  // the exported file
};

// gerbv's picture of the job's layers (every layer when null), exported as one extended Gerber file, in
// the window (or in a window around what the file draws). Empty when a step failed.
inline PICTURE job_picture(const TEST_FOLDER& folder, const std::string& job, const std::string& stem,
                           const WINDOW* window, const char* layers = "All") {
  PICTURE p;
  p.gerber = folder / (stem + ".gbr");
  const CAMTOOL_RESULT r = camtool_run({"export", "--layers", layers, "--format", "extended", "--out", p.gerber, job});
  EXPECT_EQ(r.status, 0) << r.err;
  // A warning of the import says nothing of the picture.
  std::string why;
  imports_cleanly(p.gerber, p.metric, p.box, why);
  if (window) p.window = *window;
  else if (p.box.xmin <= p.box.xmax) p.window = window_around(p.box, p.metric);
  else return p;
  p.dark = gerber_picture(p.gerber, folder / (stem + ".png"), p.window);
  return p;
}

// Runs camtool edit OP on the job with the selection (none when empty) and saves the result.
inline CAMTOOL_RESULT run_edit(const camtool::ARGS& op, const std::string& job, const std::string& select,
                               const std::string& out) {
  camtool::ARGS args{"edit"};
  args.insert(args.end(), op.begin(), op.end());
  args.push_back(job);
  if (!select.empty()) args.insert(args.end(), {"--select", select});
  args.insert(args.end(), {"--save", out});
  return camtool_run(args);
}

inline bool gerbv_installed() { return std::system("command -v gerbv >/dev/null 2>&1") == 0; }

}  // namespace

// One automation script that imports a real board, edits, analyses and exports it, checked against
// the separate camtool commands that do the same steps.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string write_script(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The result lines of the transcript.
std::vector<std::string> result_lines(const std::string& transcript) {
  std::vector<std::string> out;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| ", 0) == 0) out.push_back(line);
  return out;
}

const std::string examples = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/";
// Copper and silkscreen of a board from a CAD tool, and an Excellon drill file.
const std::vector<std::string> board = {examples + "haskell-badge-copper-top.gbr",
                                        std::string(FORMATS_TEST_DATA) + "/nc_boards/holes.plated.cnc",
                                        examples + "haskell-badge-silkscreen-top.gbr"};

const char* const analyses =
    "MinimumSpacing, 0.005, 0.008, 1\n"
    "MinimumDrillRegions, 2, 0.01, 0.006, 1\n";

}  // namespace

TEST(CamtoolRunScript, EditsAnalysesAndExportsAsTheSeparateCommandsDo) {
  TEST_FOLDER folder;
  const std::string script = write_script(folder / "script.txt",
                                          "# the drill layer onto the copper, then both nudged\n"
                                          "SetLayerNegative, True, 3\n"
                                          "MoveLayers, 7.5, 2, 2\n"
                                          "MoveLayers, 0.1, -0.05, 1-2\n" +
                                              std::string(analyses) +
                                              "SaveBinFile, out.bin, All, False, All\n"
                                              "ExportGeometryFile, out.geo, All\n"
                                              "CreateBitmapFile, True, White on Black, 100, out.bmp\n");
  std::vector<std::string> run_args = {"run"};
  run_args.insert(run_args.end(), board.begin(), board.end());
  run_args.push_back(script);
  const CAMTOOL_RESULT run = camtool_run(run_args);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  std::vector<std::string> import_args = {"import"};
  import_args.insert(import_args.end(), board.begin(), board.end());
  import_args.insert(import_args.end(), {"--save", folder / "imported.bin"});
  ASSERT_EQ(camtool_run(import_args).status, 0);
  ASSERT_EQ(camtool_run({"edit", "move-layers", "7500000,2000000", "2", folder / "imported.bin", "--negative", "3",
                         "--save", folder / "moved.bin"})
                .status,
            0);
  ASSERT_EQ(
      camtool_run({"edit", "move-layers", "100000,-50000", "1-2", folder / "moved.bin", "--save", folder / "ref.bin"})
          .status,
      0);
  ASSERT_EQ(camtool_run({"geometry", "--layers", "All", "--out", folder / "ref.geo", folder / "ref.bin"}).status, 0);
  ASSERT_EQ(camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "100", "--out", folder / "ref.bmp",
                         folder / "ref.bin"})
                .status,
            0);

  for (const char* name : {"bin", "geo", "bmp"}) {
    SCOPED_TRACE(name);
    const std::string made = read_bytes(folder / (std::string("out.") + name));
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == read_bytes(folder / (std::string("ref.") + name)));
  }

  // The analyses of the edited job in the script see what a script on the saved job sees.
  const std::vector<std::string> lines = result_lines(run.out);
  ASSERT_FALSE(lines.empty());
  const CAMTOOL_RESULT again =
      camtool_run({"run", "--job", folder / "out.bin", write_script(folder / "analyses.txt", analyses)});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(result_lines(again.out), lines);
  EXPECT_NE(run.out.find("> MinimumDrillRegions, 2, 0.01, 0.006, 1\n= Yes\n| "), std::string::npos) << run.out;
}

// One automation script that imports a real board, edits, analyses and exports it, checked against
// the separate camtool commands that do the same steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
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

const char* const exports =
    "SaveBinFile, out.bin, All, False, All\n"
    "ExportGeometryFile, out.geo, All\n"
    "CreateBitmapFile, True, White on Black, 100, out.bmp\n";

struct CASE {
  const char* name;
  const char* edits;
  int drill_layer;  // where the holes are after the edits
  // Lines for the commands no camtool edit operation does (inserting and deleting holes), run as a
  // script of their own on the imported job before the edit steps; empty when none.
  const char* script_only;
  // camtool edit steps doing the same, each applied to the previous step's job (put at "@JOB").
  std::vector<std::vector<std::string>> reference_steps;
};

}  // namespace

TEST(CamtoolRunScript, EditsAnalysesAndExportsAsTheSeparateCommandsDo) {
  const CASE cases[] = {
      {"layers",
       "SetLayerNegative, True, 3\n"
       "MoveLayers, 7.5, 2, 2\n"
       "MoveLayers, 0.1, -0.05, 1-2\n",
       2,
       "",
       {{"move-layers", "7500000,2000000", "2", "@JOB", "--negative", "3"},
        {"move-layers", "100000,-50000", "1-2", "@JOB"}}},
      // The transferred holes are unselected where Edit > Transfer leaves them selected.
      {"holes",
       "SetLayerNegative, True, 3\n"
       "InsertElements, insert.txt\n"
       "DeleteHoles, 0.039, 2, delete.txt\n"
       "TransferHoles, P, 2, 4\n"
       "MoveLayers, 7.5, 2, 4\n"
       "MoveLayers, 0.1, -0.05, 1, 4\n",
       4,
       "InsertElements, insert.txt\nDeleteHoles, 0.039, 2, delete.txt\n",
       {{"transfer", "4", "@JOB", "--select", "layers:2", "--negative", "3"},
        {"move-layers", "7500000,2000000", "4", "@JOB", "--select", "none"},
        {"move-layers", "100000,-50000", "1,4", "@JOB"}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    write_script(folder / "insert.txt", "Hole, No, 0.039, Plated, X3, Y3, 2\n");
    write_script(folder / "delete.txt", "X3, Y3\n");
    const std::string analyses =
        "MinimumSpacing, 0.005, 0.008, 1\nMinimumDrillRegions, " + std::to_string(c.drill_layer) + ", 0.01, 0.006, 1\n";
    const std::string script = write_script(folder / "script.txt", c.edits + analyses + exports);
    std::vector<std::string> run_args = {"run"};
    run_args.insert(run_args.end(), board.begin(), board.end());
    run_args.push_back(script);
    const CAMTOOL_RESULT run = camtool_run(run_args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::vector<std::string> import_args = {"import"};
    import_args.insert(import_args.end(), board.begin(), board.end());
    import_args.insert(import_args.end(), {"--save", folder / "ref0.bin"});
    ASSERT_EQ(camtool_run(import_args).status, 0);
    int step = 0;
    if (*c.script_only) {
      const std::string lines = std::string(c.script_only) + "SaveBinFile, ref1.bin, All, False, All\n";
      const CAMTOOL_RESULT own =
          camtool_run({"run", "--job", folder / "ref0.bin", write_script(folder / "own.txt", lines)});
      ASSERT_EQ(own.status, 0) << own.out;
      step = 1;
    }
    for (std::vector<std::string> args : c.reference_steps) {
      args.insert(args.begin(), "edit");
      std::replace(args.begin(), args.end(), std::string("@JOB"), folder / ("ref" + std::to_string(step) + ".bin"));
      args.insert(args.end(), {"--save", folder / ("ref" + std::to_string(++step) + ".bin")});
      ASSERT_EQ(camtool_run(args).status, 0) << args[1];
    }
    const std::string ref_job = folder / ("ref" + std::to_string(step) + ".bin");
    ASSERT_EQ(camtool_run({"geometry", "--layers", "All", "--out", folder / "ref.geo", ref_job}).status, 0);
    ASSERT_EQ(
        camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "100", "--out", folder / "ref.bmp", ref_job})
            .status,
        0);

    for (const char* name : {"geo", "bmp"}) {
      const std::string made = read_bytes(folder / (std::string("out.") + name));
      ASSERT_FALSE(made.empty()) << name;
      EXPECT_TRUE(made == read_bytes(folder / (std::string("ref.") + name))) << name;
    }
    // SaveBinFile writes version 12 where camtool edit saves the lowest version that holds the job:
    // the two files hold the same job.
    EXPECT_EQ(camtool_run({"load", folder / "out.bin", "--dump"}).out, camtool_run({"load", ref_job, "--dump"}).out);

    // The analyses of the edited job in the script see what a script on the saved job sees.
    const std::vector<std::string> lines = result_lines(run.out);
    ASSERT_FALSE(lines.empty());
    const CAMTOOL_RESULT again =
        camtool_run({"run", "--job", folder / "out.bin", write_script(folder / "analyses.txt", analyses)});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(result_lines(again.out), lines);
    EXPECT_NE(run.out.find("> MinimumDrillRegions, " + std::to_string(c.drill_layer) + ", 0.01, 0.006, 1\n= Yes\n| "),
              std::string::npos)
        << run.out;
  }
}

// The job frame follows a units switch: bitmapped at 254 dots per inch, and again after SetUnits, cm
// at 100 dots per centimetre, the frame of the board is the same picture.
TEST(CamtoolRunScript, TheFrameFollowsAUnitsSwitchIntoTheBitmap) {
  TEST_FOLDER folder;
  write_script(folder / "pads.gbr",
               "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\nX25000Y20000D03*\nX22000Y12000D03*\nM02*\n");
  const std::string script = write_script(folder / "script.txt",
                                          "SetFrame, 2, 1, 3, 3\n"
                                          "CreateBitmapFile, True, White on Black, 254, inch.bmp\n"
                                          "SetUnits, cm\n"
                                          "CreateBitmapFile, True, White on Black, 100, cm.bmp\n");
  const CAMTOOL_RESULT run = camtool_run({"run", folder / "pads.gbr", script});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string inch = read_bytes(folder / "inch.bmp");
  ASSERT_GT(inch.size(), 254u * 508u / 8u);
  EXPECT_EQ(read_bytes(folder / "cm.bmp"), inch);
  // SetUnits changed the job's units on purpose (one reset may disturb a state checked before it).
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

// CreateBitmapFile of the view draws the headless view the run names, 1000 x 700 pixels (written as
// the window writes its view: through its last column and row); where there is nothing to draw, or
// no window to capture the screen colours from, the command says what is missing and writes nothing.
TEST(CamtoolRunScript, ABitmapOfTheViewIsTheHeadlessViewOrSaysWhatIsMissing) {
  TEST_FOLDER folder;
  write_script(folder / "pad.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\nX0Y0D03*\nM02*\n");
  const std::string script = write_script(folder / "script.txt",
                                          "CreateBitmapFile, False, White on Black, 300, view.bmp\n"
                                          "CreateBitmapFile, False, Screen colors, 300, colours.bmp\n");
  CAMTOOL_RESULT run = camtool_run({"run", folder / "pad.gbr", script});
  EXPECT_EQ(run.status, 1);
  const std::string view = read_bytes(folder / "view.bmp");
  ASSERT_GE(view.size(), 26u) << run.out;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(view[at]) | static_cast<uint8_t>(view[at + 1]) << 8 |
                                 static_cast<uint8_t>(view[at + 2]) << 16 | static_cast<uint8_t>(view[at + 3]) << 24);
  };
  EXPECT_EQ(le32(18), 1001u);
  EXPECT_EQ(le32(22), 701u);
  EXPECT_NE(run.out.find("colours.bmp\n= 5\n! Error 40: Unimplemented: the view in screen colors without a view "
                         "window\n"),
            std::string::npos)
      << run.out;

  run =
      camtool_run({"run", write_script(folder / "frame.txt", "CreateBitmapFile, True, White on Black, 300, f.bmp\n")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("= 5\n! Error 32: No data\n"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(folder / "colours.bmp") || std::filesystem::exists(folder / "f.bmp"));
}

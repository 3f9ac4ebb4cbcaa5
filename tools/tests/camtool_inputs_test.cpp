// Inputs taken whole: every file, folder and archive named on a command line comes in, or the command
// fails and says why; paths are taken from where the command was started.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/element_db.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "platform/file_type/tests/zip_writer.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

// A trace of the given length (in 0.0001 inch) on its own.
std::string trace_gerber(int length) {
  return "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX" + std::to_string(length) + "Y0D01*\nM02*\n";
}

// The layers that hold elements in a saved job.
std::vector<int> layers_with_data(const std::string& job) {
  clear_database(true, false);
  std::vector<int> layers;
  if (!load_job_file(job, false)) return {-1};
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (layer_has_elements(l)) layers.push_back(l);
  clear_database(true, false);
  return layers;
}

// Two folders of one and two Gerber files, an archive of two, and a file on its own.
class CamtoolInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    write_test_file(folder / "a/top.gbr", trace_gerber(1000));
    write_test_file(folder / "a/bottom.gbr", trace_gerber(2000));
    write_test_file(folder / "b/inner.gbr", trace_gerber(3000));
    write_test_file(folder / "single.gbr", trace_gerber(4000));
    ASSERT_TRUE(write_test_zip(folder / "c.zip", {{"one.gbr", trace_gerber(5000)}, {"two.gbr", trace_gerber(6000)}}));
  }
  void TearDown() override { clear_database(true, false); }

  TEST_FOLDER folder;
};

// Folders and archives beside other inputs, or alone as the FILES of the commands that import, bring
// every file they hold: one layer each, in the job saved or the output written.
TEST_F(CamtoolInputs, FoldersAndArchivesAmongTheFilesBringAllTheirFiles) {
  const std::string a = folder / "a", b = folder / "b", zip = folder / "c.zip", single = folder / "single.gbr";
  const struct {
    std::vector<std::string> inputs;
    size_t layers;
  } cases[] = {
      {{a, b}, 3},
      {{a, zip, single}, 5},
      {{single, b}, 2},
      {{zip, a}, 4},
  };
  for (const auto& c : cases) {
    const std::string job = folder / "job.bin";
    fs::remove(job);
    camtool::ARGS args{"import"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.insert(args.end(), {"--save", job});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << c.inputs.front() << "\n" << r.err;
    EXPECT_EQ(layers_with_data(job).size(), c.layers) << c.inputs.front() << "\n" << r.err << r.out;
    EXPECT_EQ(r.out.find("No files imported"), std::string::npos) << r.out;
  }

  // The commands that take FILES as import does: a folder or an archive alone is such an input.
  for (const std::string& input : {a, zip}) {
    const std::string gerber = folder / "all.gbr", geometry = folder / "all.geo";
    const CAMTOOL_RESULT exported =
        camtool_run({"export", "--layers", "1-2", "--format", "extended", "--out", gerber, input});
    EXPECT_EQ(exported.status, 0) << input << "\n" << exported.err;
    EXPECT_TRUE(fs::exists(gerber)) << input;
    const CAMTOOL_RESULT geo = camtool_run({"geometry", "--layers", "1-2", "--out", geometry, input});
    EXPECT_EQ(geo.status, 0) << input << "\n" << geo.err;
    const CAMTOOL_RESULT outline = camtool_run({"outline", "--layer", "2", input});
    EXPECT_EQ(outline.status, 0) << input << "\n" << outline.err;
    const std::string script = folder / "counts.txt";
    write_test_file(script, "GetElementCounts, False, False, 1-2\n");
    const CAMTOOL_RESULT run = camtool_run({"run", input, script});
    EXPECT_EQ(run.status, 0) << input << "\n" << run.err;
    EXPECT_NE(run.out.find("| L2: Pads=0, Straights=1"), std::string::npos) << run.out;
  }
}

// A named input that is not there is said as such, and nothing is saved or written one layer short.
TEST_F(CamtoolInputs, AMissingFileFailsTheCommandAndSaysSo) {
  const std::string missing = folder / "missing.gbr", single = folder / "single.gbr", job = folder / "job.bin",
                    out = folder / "out.gbr", script = folder / "script.txt";
  write_test_file(script, "GetUnits\n");
  const std::vector<camtool::ARGS> cases = {
      {"import", missing},
      {"import", single, missing, "--save", job},
      {"import", missing, folder / "a", "--save", job},
      {"export", "--layers", "1", "--format", "extended", "--out", out, single, missing},
      {"export", "--layers", "1", "--format", "extended", "--out", out, missing},
      {"run", single, missing, script},
  };
  for (const camtool::ARGS& args : cases) {
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("Error 25: Can't read file '" + missing + "'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Cannot determine file type"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(job)) << args[0] << " " << args[1];
    EXPECT_FALSE(fs::exists(out)) << args[0] << " " << args[1];
  }
}

// An input with a block that could not be read is imported without it; a command does not work from
// what is left: it says which error in which file and line, and writes nothing.
TEST_F(CamtoolInputs, AnInputNotReadWholeFailsTheCommand) {
  const std::string bad = folder / "bad.gbr", out = folder / "out.gbr", script = folder / "script.txt";
  write_test_file(bad, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nG99*\nX1000Y0D01*\nM02*\n");
  write_test_file(script, "SaveBinFile, saved.bin, All, False, All\n");
  const struct {
    camtool::ARGS args;
    const char* last_line;
  } cases[] = {
      {{"export", "--layers", "1", "--format", "extended", "--out", out, bad},
       "camtool: export: the files were not read whole\n"},
      {{"run", bad, script}, "camtool: run: the files were not read whole\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error 1: Invalid G code: X0Y0D02* G99* File '" + bad + "', line 6\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.size() - r.err.rfind(c.last_line), std::string(c.last_line).size()) << r.err;
    EXPECT_FALSE(fs::exists(out) || fs::exists(folder / "saved.bin"));
  }
}

// A list whose every file was passed over (of no kind the import knows) is no import: refused, and
// no empty job is saved.
TEST_F(CamtoolInputs, AListOfWhichNothingCameInFails) {
  write_test_file(folder / "notes.txt", "nothing to see\n");
  write_test_file(folder / "more.txt", "nor here\n");
  const std::string job = folder / "job.bin";
  const CAMTOOL_RESULT r = camtool_run({"import", folder / "notes.txt", folder / "more.txt", "--save", job});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 42: No file was imported"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(job));
}

// A script that is a folder runs nothing: refused, not an empty success.
TEST_F(CamtoolInputs, AScriptThatCannotBeReadIsRefused) {
  const std::string job = folder / "job.bin";
  ASSERT_EQ(camtool_run({"import", folder / "single.gbr", "--save", job}).status, 0);
  const CAMTOOL_RESULT r = camtool_run({"run", "--job", job, folder / "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Error 25: Can't read file '" + (folder / "a") + "'"), std::string::npos) << r.err;
}

// An export of layers that hold nothing (no job, or a layer the job does not have) writes no file of
// headers only.
TEST_F(CamtoolInputs, AnExportOfLayersWithoutDataFails) {
  const std::string job = folder / "job.bin", out = folder / "out.gbr";
  ASSERT_EQ(camtool_run({"import", folder / "a", "--save", job}).status, 0);
  const std::vector<camtool::ARGS> cases = {
      {"export", "--layers", "1", "--format", "extended", "--out", out},
      {"export", "--layers", "99", "--format", "extended", "--out", out, job},
      {"export", "--layers", "3-5", "--format", "basic", "--out", out, job},
      {"export", "--layers", "99", "--format", "dpf", "--out", out, job},
  };
  for (const camtool::ARGS& args : cases) {
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 1) << args[2];
    EXPECT_NE(r.err.find("Error 175: There is no data to process"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << args[2];
  }
  EXPECT_EQ(camtool_run({"export", "--layers", "2-5", "--format", "extended", "--out", out, job}).status, 0);
}

// An environment's data files lie beside it; the paths given on the command line stay where the
// command was started.
TEST_F(CamtoolInputs, AnEnvironmentLeavesTheWorkingFolderWhereItWas) {
  fs::create_directories(folder / "ex");
  write_test_file(folder / "ex/top_copper", trace_gerber(1000));
  write_test_file(folder / "ex/board.env",
                  "[<3\nboard.bin\n2 4 11\n\n10 0 0.01 0\n0\n1 1 0 top_copper\n0\n18688 20736 20224\n"
                  "1 1 0.001\n0 0\n]\n");
  const FOLDER_KEEPER working_folder;
  ASSERT_TRUE(set_current_folder((folder.path() + "/").c_str()));
  const std::string started = current_directory(false);
  const CAMTOOL_RESULT r = camtool_run({"import", "ex/board.env", "--save", "ex/x.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(folder / "ex/x.bin")) << r.err;
  EXPECT_FALSE(fs::exists(folder / "ex/ex")) << r.err;
  EXPECT_EQ(current_directory(false), started);
  EXPECT_EQ(layers_with_data(folder / "ex/x.bin"), std::vector<int>{1});
}

}  // namespace

namespace {

// The visible areas "x1, y1, x2, y2" that the GetScreen answers of a transcript printed, in order.
std::vector<std::vector<double>> screens_of(const std::string& transcript) {
  std::vector<std::vector<double>> screens;
  size_t at = 0;
  while ((at = transcript.find("> GetScreen\n= Yes\n| ", at)) != std::string::npos) {
    const size_t area = transcript.find("\n| ", at + 18) + 3;
    std::vector<double> v;
    const char* p = transcript.c_str() + area;
    for (int k = 0; k < 4; ++k) {
      char* end = nullptr;
      v.push_back(std::strtod(p, &end));
      p = end + (k < 3 ? 2 : 0);
    }
    screens.push_back(v);
    at = area;
  }
  return screens;
}

}  // namespace

// GetScreen tells the area the view shows: a zoom step in makes it 1.39 times smaller about the
// cursor, a step out restores it, Home fits the board's copper.
TEST_F(CamtoolInputs, GetScreenFollowsTheZoom) {
  const std::string copper = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/haskell-badge-copper-top.gbr";
  const std::string script = folder / "screen.txt";
  write_test_file(script,
                  "GetScreen\nZoomIn, True\nGetScreen\nZoomIn, False\nGetScreen\nZoomIn, Home\nGetScreen\n"
                  "GetDimensions, 1, All, Centerline, False\n");
  const CAMTOOL_RESULT r = camtool_run({"run", copper, script});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto screens = screens_of(r.out);
  ASSERT_EQ(screens.size(), 4u) << r.out;
  const auto width = [](const std::vector<double>& s) { return s[2] - s[0]; };
  const auto height = [](const std::vector<double>& s) { return s[3] - s[1]; };
  // 1000 x 700 pixels at 96 pixels an inch, centred on the origin.
  EXPECT_NEAR(width(screens[0]), 1000 / 96.0, 1e-4) << r.out;
  EXPECT_NEAR(height(screens[0]), 700 / 96.0, 1e-4) << r.out;
  EXPECT_NEAR(width(screens[1]), width(screens[0]) / 1.39, 1e-4) << r.out;
  EXPECT_NEAR(width(screens[2]), width(screens[0]), 1e-4) << r.out;
  // The board's extents lie inside the fitted screen and fill one of its sides.
  const size_t dims = r.out.find("| 1, ");
  ASSERT_NE(dims, std::string::npos) << r.out;
  double box[4];
  const char* p = r.out.c_str() + dims + 5;
  for (double& v : box) {
    char* end = nullptr;
    v = std::strtod(p, &end);
    p = end + 2;
  }
  const auto& home = screens[3];
  EXPECT_LE(home[0], box[0]) << r.out;
  EXPECT_LE(home[1], box[1]) << r.out;
  EXPECT_GE(home[2], box[2]) << r.out;
  EXPECT_GE(home[3], box[3]) << r.out;
  EXPECT_LT(std::min(width(home) / (box[2] - box[0]), height(home) / (box[3] - box[1])), 1.5) << r.out;
}

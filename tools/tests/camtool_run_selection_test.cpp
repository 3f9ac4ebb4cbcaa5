// The analysis commands through camtool run, and the design-rules check through camtool drc, answer
// on a real board the same with its elements selected (Edit > Select All) as with nothing selected.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each command's answer in a transcript, its "=" line and its "|" lines, by the command line.
std::map<std::string, std::string> answers_by_command(const std::string& transcript) {
  // For "> A", "= Yes", "| 1" the entry "A" becomes "= Yes\n| 1\n". Lines starting with "! " are
  // left out, so an error text does not show up in an answer.
  std::map<std::string, std::string> out;
  // Points into the map at the command being read. Later insertions do not move std::map elements,
  // so the pointer stays valid; it is null until the first "> " line, and anything before that is
  // skipped.
  std::string* current = nullptr;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    // A command that occurs twice finds its existing entry, so its answers are joined under one
    // key in the order they came.
    if (line.rfind("> ", 0) == 0) current = &out[line.substr(2)];
    else if (current && (line.rfind("= ", 0) == 0 || line.rfind("| ", 0) == 0)) *current += line + "\n";
  }
  return out;
}

}  // namespace

// Runs one list of analyses twice on the same files, once plain and once with a select step before
// each command, and compares the answers command by command, so that a difference names the
// command that caused it. Both jobs are then saved and put through camtool drc.
TEST(CamtoolRunSelection, SelectedElementsAnswerAsUnselected) {
  // One folder per process: two builds' tests may run at once.
  const std::string folder = ::testing::TempDir() + "camtool_run_selection_" + std::to_string(::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> files;
  // The order fixes the layer numbers the analyses use: the coppers are 1 and 2, the outline 3 and
  // the drill file 4. A file inserted in between would shift them.
  for (const char* name :
       {"gerber-format-examples/haskell-badge-copper-top.gbr", "gerber-format-examples/haskell-badge-copper-bottom.gbr",
        "gerber-format-examples/haskell-badge-outline.gbr", "nc_boards/holes.plated.cnc"}) {
    const fs::path source = fs::path(FORMATS_TEST_DATA) / name;
    files.push_back(folder + "/" + source.filename().string());
    fs::copy_file(source, files.back(), fs::copy_options::overwrite_existing);
  }
  const std::vector<std::string> analyses = {"MinimumSpacing, 0.004, 0.008, 1-2",
                                             "GetMinimumSpacing, 1-2",
                                             "MinimumTraceWidth, 0.009, 0.011, 1-2",
                                             "GetMinimumTraceWidth, 0.02, 1-2",
                                             "GetMinimumDrillRegions, 4, 1-2",
                                             "GetMinimumEdgeClearance, 3, 1-2",
                                             "MinimumEdgeClearance, 3, 0.1, 1-2",
                                             "GetDimensions, 0, Visible, Aperture, Yes",
                                             "OutlineIsUnbrokenPath, 3"};
  // Everything selected again before each command: some commands deselect.
  std::string plain = "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\n", selected = plain;
  for (const std::string& line : analyses) {
    plain += line + "\n";
    selected += "@select all\n" + line + "\n";
  }
  plain += "SaveBinFile, plain.bin, All, False, All\n";
  // Selected once more right before saving, because a preceding command may have dropped the
  // selection and the file is meant to hold selected elements. The relative name ends up in the
  // test folder, where drc looks for it.
  selected += "@select all\nSaveBinFile, selected.bin, All, False, All\n";
  // Both calls share the folder and the imported copies, so the script names and the saved job
  // names have to differ.
  auto run_script = [&](const std::string& name, const std::string& text) {
    const std::string script = folder + "/" + name;
    std::ofstream(script, std::ios::binary) << text;
    camtool::ARGS args{"run"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(script);
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return answers_by_command(r.out);
  };
  const std::map<std::string, std::string> unselected = run_script("plain.txt", plain);
  const std::map<std::string, std::string> with_selection = run_script("selected.txt", selected);
  EXPECT_NE(with_selection.at("@select all"), "| 0\n") << "nothing was selected";
  for (const std::string& line : analyses) {
    SCOPED_TRACE(line);
    // Checked first because at() would throw on a missing key, which reports less than this
    // assertion does.
    ASSERT_EQ(unselected.count(line), 1u);
    // Two empty answers would compare equal and prove nothing, so the plain run must give more
    // than the bare "= Yes".
    EXPECT_NE(unselected.at(line), "= Yes\n") << "an answer with nothing in it";
    EXPECT_EQ(with_selection.at(line), unselected.at(line));
  }

  // The job saved with its elements selected is checked as the one saved without.
  const camtool::ARGS rules = {"--layers", "1-2",    "--options", "0x000e", "--rule",
                               "0=8000",   "--rule", "1=8000",    "--rule", "2=8000"};
  // The whole output is compared between the two jobs, so it has to be independent of the job's
  // file name.
  auto drc = [&](const std::string& job) {
    camtool::ARGS args{"drc", folder + "/" + job};
    args.insert(args.end(), rules.begin(), rules.end());
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  };
  const std::string from_plain = drc("plain.bin");
  // Demands more than ten lines of output, as two reports with hardly anything in them would also
  // match.
  EXPECT_GT(std::count(from_plain.begin(), from_plain.end(), '\n'), 10) << from_plain;
  EXPECT_EQ(drc("selected.bin"), from_plain);
  fs::remove_all(folder);
}

// DeleteSelected deletes what the window's delete deletes: the selected elements of the visible
// layers. Those of a hidden layer stay, as the user does not see them.
TEST(CamtoolRunSelection, DeleteSelectedKeepsTheSelectedElementsOfHiddenLayers) {
  const std::string folder = ::testing::TempDir() + "camtool_run_delete_selected_" + std::to_string(::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> args{"run"};
  for (const char* name : {"gerber-format-examples/haskell-badge-copper-top.gbr",
                           "gerber-format-examples/haskell-badge-copper-bottom.gbr"}) {
    const fs::path source = fs::path(FORMATS_TEST_DATA) / name;
    args.push_back(folder + "/" + source.filename().string());
    fs::copy_file(source, args.back(), fs::copy_options::overwrite_existing);
  }
  const std::string script = folder + "/delete.txt";
  // Everything is selected while both layers are visible, and only then is layer 2 hidden, so its
  // elements are selected but out of sight when DeleteSelected runs. The two counts are worded
  // differently, "2" and "All", which keeps them apart in the map; with the same text both answers
  // would be joined under one key.
  std::ofstream(script, std::ios::binary) << "GetElementCounts, False, False, 2\n@select all\n"
                                             "SetLayerVisibility, Off, 2\nDeleteSelected\n"
                                             "SetLayerVisibility, On, 2\nGetElementCounts, False, False, All\n";
  args.push_back(script);
  const CAMTOOL_RESULT r = camtool_run(args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::map<std::string, std::string> answers = answers_by_command(r.out);
  const std::string before = answers.at("GetElementCounts, False, False, 2");
  // Makes sure layer 2 reported a count before the deletion, or the comparison below could match
  // without any layer line.
  ASSERT_NE(before.find("| L2: Pads="), std::string::npos) << r.out;
  // The count of all layers equals the earlier count of layer 2 alone, so layer 1 no longer
  // contributes a line and layer 2 has lost nothing.
  EXPECT_EQ(answers.at("GetElementCounts, False, False, All"), before) << "only the hidden layer's elements are left";
}

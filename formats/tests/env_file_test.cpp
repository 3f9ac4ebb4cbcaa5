/*
 * Checks that a job's aperture table and layer attributes survive being written as environment
 * text and loaded back, and that a refused load or a cancelled save changes nothing. The tests
 * work on process-wide state: the aperture table, layer_attrs, the scripted dialogs and the last
 * error number. The fixture's helpers fill that state, the calls under test write or read files in
 * a temporary folder, and results are compared as file text or as dump_job() text taken before and
 * after. Dialog answers must be queued before the call that asks for them.
 */
#include "formats/env_file.h"

#include <gtest/gtest.h>

#include <random>

#include "formats/import_commands.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/nc_tools.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/testing/test_files.h"

namespace {

const std::string data_folder = std::string(FORMATS_TEST_DATA) + "/env/";

class EnvFile : public ::testing::Test {
 protected:
  // The job, the queued dialog answers and the shell hooks are global and outlive the fixture
  // object. Without these resets, a choice one test left unused or the job name hook of make_job
  // would reach the next test.
  void TearDown() override {
    clear_database(true, false);
    platform::headless_dialogs().reset();
    import_shell_hooks::reset_all();
  }

  static void define(int32_t dcode, const APERTURE_SHAPE& shape) {
    // The define call takes no D code; it works on the global current_aperture, so the code has to
    // be put there first.
    current_aperture = {dcode, NO_APERTURE};
    // A failed ASSERT returns from this helper only, and the calling test runs on. The streamed D
    // code tells which definition failed.
    ASSERT_TRUE(define_current_aperture(shape, false)) << dcode;
  }
  static APERTURE_SHAPE sized(uint8_t type, int32_t first, int32_t second = 0) {
    APERTURE_SHAPE s(type, first);
    s.second_size = second;
    return s;
  }
  static APERTURE_SHAPE thermal(int32_t outer, int32_t inner, int32_t cut, int cuts, double angle) {
    THERMAL_PARAMS p;
    p.outer = outer, p.inner = inner, p.cut_width = cut, p.cut_count = cuts, p.angle = angle;
    APERTURE_SHAPE s;
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(set_thermal_aperture(p, s));
    return s;
  }
  static void name_layer(int layer, const char* name, uint8_t type, uint8_t bnum, int colour, uint8_t state) {
    layer_attrs[layer].name = name;
    // The braces take state, bnum, type, which is not the order of this helper's parameters.
    layer_attrs[layer].cfg = {state, bnum, type};
    layer_attrs[layer].set_colour(colour);
  }

  // Every aperture type the file carries, D codes 10 to 12 alike, and three named, typed layers.
  static void make_job() {
    // A fixed job path, so that nothing derived from it can differ between runs or machines when
    // the golden files are compared.
    import_shell_hooks::job_file_name = [] { return std::string("/jobs/board.bin"); };
    // Equal shapes on consecutive codes are what the writer can fold into one range record;
    // RecordsAndNamesAsWritten shows the form.
    for (int32_t d = 10; d <= 12; ++d) define(d, sized(SHAPE_ROUND, 10000));
    define(13, sized(SHAPE_SQUARE, 20000));
    define(14, sized(SHAPE_RECT, 30000, 15000));
    define(15, sized(SHAPE_OBROUND, 40000, 20000));
    define(16, thermal(60000, 40000, 8000, 4, 45));
    define(17, thermal(70000, 50000, 9000, 3, 30));
    define(18, sized(SHAPE_DIAMOND, 25000, 25000));
    define(19, sized(SHAPE_OCTAGON, 50000));
    define(20, sized(SHAPE_TARGET, 100000, 5000));
    define(21, sized(SHAPE_CROSS, 40000, 3));
    APERTURE_SHAPE tool = sized(SHAPE_NC_TOOL, 35000, 3);
    tool.set_explicit_tool_type(TOOL_NON_PLATED);
    define(22, tool);
    APERTURE_SHAPE rounded = sized(SHAPE_ROUNDED_RECT, 60000, 30000);
    rounded.first_word = 5000;
    define(23, rounded);
    APERTURE_SHAPE custom;
    make_placeholder_custom(custom, "PADSTACK", 80000);
    define(24, custom);
    // The outer blanks and the inner one are deliberate: this name comes back from the file as
    // Top_Copper, which the round trip test checks.
    name_layer(1, "  Top Copper ", 0, 1, 2, LAYER_VISIBLE);
    name_layer(2, "Drill", 2, 0, 5, LAYER_VISIBLE);
    name_layer(3, "Plane", 0, 2, 3, LAYER_VISIBLE | LAYER_NEGATIVE);
  }

  // Reads layer_attrs at the moment of the call, so the layers must be named first. With no named
  // layer the set is empty.
  static LAYER_SET named_layers() {
    LAYER_SET set(false);
    for (int l = 1; l <= MAX_LAYER; ++l)
      if (!layer_attrs[l].name.empty()) set.set(l, true);
    return set;
  }

  // Gives an empty string when no box was shown, so a test that searches the text fails with a
  // normal message; back() on an empty list would be undefined.
  static std::string last_box() {
    const auto& boxes = platform::headless_ui().boxes();
    return boxes.empty() ? std::string() : boxes.back().text;
  }

  TEST_FOLDER folder;
};

TEST_F(EnvFile, GoldenFilesOfVersions2To4) {
  make_job();
  // The job needs version 4 (a rounded rectangle, typed layers); versions 2 and 3 are kept when the
  // user chooses them, 4 is what the dialog offers.
  const struct {
    int version;
    // Index into the offered items, so 0 picks "2" and 1 picks "3". A negative value here queues
    // nothing and expects that no question is asked.
    int choice;
    const char* golden;
  } cases[] = {{2, 0, "job_v2.env"}, {3, 1, "job_v3.env"}, {4, -2, "job_v4.env"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    platform::headless_dialogs().reset();
    if (c.choice >= 0) platform::headless_dialogs().queue_choice(c.choice);
    const std::string path = folder / "out";
    // The path has no extension, and the result is read from out.env: the writer adds it. 0x0B
    // leaves bit 0x04 clear, the bit that the round trip test sets for millimetres.
    ASSERT_TRUE(write_env_file(path.c_str(), c.version, named_layers(), 0x0B | (2 << 8) | (4 << 16)));
    const auto& asked = platform::headless_dialogs().choice_requests();
    if (c.choice >= 0) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].title, "Env File Version");
      EXPECT_EQ(asked[0].items, (std::vector<std::string>{"2", "3", "4"}));
      // An index again: 2 is the third item, "4".
      EXPECT_EQ(asked[0].preselected, 2) << "version 4 is needed";
    } else {
      EXPECT_TRUE(asked.empty());
    }
    EXPECT_EQ(read_test_file(folder / "out.env"), read_test_file(data_folder + c.golden));
  }
}

TEST_F(EnvFile, SaveAndLoadGiveTheSameAperturesAndLayers) {
  make_job();
  // The millimetre pass saves the job that the inch pass loaded, so it also shows that a loaded
  // job can be written again.
  for (bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "mm" : "inch");
    const std::string path = folder / "round.env";
    ASSERT_TRUE(write_env_file(path.c_str(), 4, named_layers(), metric ? 0x04u : 0u));
    // The names as written: blanks inside become '_', outer blanks go.
    const std::string before = dump_job();
    clear_database(true, false);
    ASSERT_TRUE(LoadEnvironment(path.c_str(), true, false));
    EXPECT_EQ(layer_attrs[1].name, "Top_Copper");
    // The name is the one thing the file alters by design. Putting it back allows the whole dump
    // to be compared, and gives the next pass the job it started with.
    layer_attrs[1].name = "  Top Copper ";
    EXPECT_EQ(dump_job(), before);
    EXPECT_EQ(last_error_number, 0);
  }
}

TEST_F(EnvFile, VersionIsRaisedWhenTheJobNeedsIt) {
  // 40 named layers do not fit version 2; a rounded rectangle needs version 4.
  for (int l = 1; l <= 40; ++l) name_layer(l, "L", 0, 0, 1, LAYER_VISIBLE);
  define(10, sized(SHAPE_ROUND, 10000));
  // Version 2 is requested with no choice queued, and the raised version is written. The layers
  // have type and bnum 0, so they do not count as typed layers, which would call for version 4.
  ASSERT_TRUE(write_env_file((folder / "layers").c_str(), 2, named_layers(), 0));
  EXPECT_EQ(read_test_file(folder / "layers.env").substr(0, 3), "[<3");

  clear_database(true, false);
  APERTURE_SHAPE rounded = sized(SHAPE_ROUNDED_RECT, 60000, 30000);
  rounded.first_word = 5000;
  define(10, rounded);
  platform::headless_dialogs().reset();
  // The empty layer set leaves the rounded rectangle as the only reason for the raise from 3 to 4.
  ASSERT_TRUE(write_env_file((folder / "rounded").c_str(), 3, LAYER_SET(false), 0));
  EXPECT_EQ(read_test_file(folder / "rounded.env").substr(0, 3), "[<4");
}

TEST_F(EnvFile, CancelOfTheRaiseKeepsTheEarlierFile) {
  APERTURE_SHAPE rounded = sized(SHAPE_ROUNDED_RECT, 60000, 30000);
  rounded.first_word = 5000;
  define(10, rounded);
  const std::string path = folder / "keep.env";
  // Placed under the exact target name, so a writer that opened the target before asking would be
  // caught by the lost text.
  write_test_file(path, "earlier file");
  // Choices from 0 up pick an item; -1 stands for cancelling the dialog.
  platform::headless_dialogs().queue_choice(-1);
  EXPECT_FALSE(write_env_file(path.c_str(), 3, LAYER_SET(false), 0));
  EXPECT_EQ(read_test_file(path), "earlier file");
  EXPECT_EQ(folder.names(), std::set<std::string>{"keep.env"}) << "no temporary file left behind";
}

TEST_F(EnvFile, RecordsAndNamesAsWritten) {
  for (int32_t d = 10; d <= 20; ++d) define(d, sized(SHAPE_ROUND, 10000));
  // D21 stays undefined, so the run ends at 20 and D22 gets a record of its own in spite of its
  // equal shape.
  define(22, sized(SHAPE_ROUND, 10000));
  name_layer(1, "Top Copper", 0, 0, 1, LAYER_VISIBLE);
  ASSERT_TRUE(write_env_file((folder / "r").c_str(), 3, named_layers(), 0));
  const std::string text = read_test_file(folder / "r.env");
  // The size of 10000 units is written as 0.01 inch, and the lone 0 closes the list. The line
  // breaks in the pattern make it match whole lines only.
  EXPECT_NE(text.find("\n10-20 0 0.01 0\n22 0 0.01 0\n0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1 1 0 Top_Copper\n0\n"), std::string::npos) << text;
}

TEST_F(EnvFile, HandMadeVersion1File) {
  // Ninety slot D codes, frame and grid, three passed-over numbers, ninety shapes, layer colours.
  std::string text = "[\n2 4 0\n";
  // Codes and shapes are paired by slot: slots 0 to 2 hold D10 to D12 and take the first three
  // shape lines. The other 87 slots hold code 0, so their shapes define nothing, which is why D13
  // is expected to be missing.
  for (int slot = 0; slot < 90; ++slot) text += slot < 3 ? std::to_string(10 + slot) + " " : "0 ";
  text += "\n8 6 0.05\n0 0 0\n";
  text += "0 0.01 0\n2 0.02 0.01\n5 0.05 0\n";
  for (int slot = 3; slot < 90; ++slot) text += "12 0 0\n";
  text += "3 4 5\n";
  write_test_file(folder / "old.env", text);
  ASSERT_TRUE(LoadEnvironment((folder / "old.env").c_str(), true, false));
  ASSERT_NE(aperture_by_dcode(10), nullptr);
  EXPECT_EQ(aperture_by_dcode(10)->shape.description(), "C 0.01  0");
  EXPECT_EQ(aperture_by_dcode(11)->shape.description(), "R 0.02  0.01");
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_ROUND) << "a thermal becomes round";
  EXPECT_EQ(aperture_by_dcode(12)->shape.first_size, 0);
  EXPECT_EQ(aperture_by_dcode(13), nullptr);
  // The frame line starts with 8, in inches, which is 8000000 database units; the grid of 0.05
  // becomes 50000 in the same way.
  EXPECT_EQ(job_display.frame.xmax - job_display.frame.xmin, 8000000);
  EXPECT_EQ(job_display.grid_step.x, 50000);
  // The colour line "3 4 5" starts at layer 1, so layer 2 gets 4.
  EXPECT_EQ(layer_attrs[2].colour, 4);
  // The load changed this global, and TearDown has no line that puts it back.
  job_display = JOB_DISPLAY_STATE();
}

TEST_F(EnvFile, RefusedFilesReportError172AndLeaveTheJobAlone) {
  // The job must hold an aperture and a named layer, or a load that cleared it before failing
  // would go unnoticed.
  define(30, sized(SHAPE_SQUARE, 20000));
  name_layer(5, "Keep", 0, 0, 1, LAYER_VISIBLE);
  const std::string before = dump_job();
  // Several texts fail only after good data. The last one has a complete aperture list before
  // layer 300, so the dump comparison also proves that records read before the error do not reach
  // the job. The long aperture name has 36 characters against the limit of 29.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "Environment file text must start with a '['"},
      {"x[<3\n", "Environment file text must start with a '['"},
      {"[<5\njob\n2 4 0\n\n0\n0\n", "Incorrect version"},
      {"[<3\njob\n2 4 0\n\n10 0 0.01", "Missing number"},
      {"[<3\njob\n2 4 0\n\n20-10 0 0.01 0\n0\n", "Incorrect D Codes: 20-10"},
      {"[<3\njob\n2 4 0\n\n10-20000 0 0.01 0\n0\n", "Incorrect D Codes: 10-20000"},
      {"[<3\njob\n2 4 0\n\n10 14 0.1 3 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 0.1 0.1\n0\n",
       "A maximum of 29 characters are allowed in custom aperture name:\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
      {"[<3\njob\n2 4 0\n\n10 0 1e30 0\n0\n", "Number out of range"},
      {"[<4\njob\n2 4 0\n\n10 0 0.01 0\n0\n300 1 1 Big 0 0\n0\n", "Invalid layer number: 300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_test_file(folder / "bad.env", c.text);
    EXPECT_FALSE(LoadEnvironment((folder / "bad.env").c_str(), true, false));
    EXPECT_EQ(last_error_number, 172);
    EXPECT_NE(last_box().find("Syntax error in environment file '" + folder / "bad.env" + "':\n" + c.reason),
              std::string::npos)
        << last_box();
    EXPECT_EQ(dump_job(), before);
  }
}

TEST_F(EnvFile, TruncatedAndRandomFilesNeverHalfLoad) {
  const std::string golden = read_test_file(data_folder + "job_v4.env");
  const std::string before = dump_job();
  // A fixed seed makes mt19937 give the same bytes on every run, so a failing input can be
  // reproduced.
  std::mt19937 random(20);
  std::vector<std::string> inputs;
  // Cuts at 0, 7, 14 and so on, always short of the full length, so the empty file is included and
  // the complete one is not.
  for (size_t n = 0; n < golden.size(); n += 7) inputs.push_back(golden.substr(0, n));
  for (int i = 0; i < 200; ++i) {
    std::string bytes = golden;
    for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    inputs.push_back(bytes);
  }
  for (const std::string& input : inputs) {
    write_test_file(folder / "t.env", input);
    platform::headless_ui().reset();
    // Changed bytes can still form a valid file, for instance inside a name, so success is
    // accepted. The job is then cleared, because the next input is compared with the empty job's
    // dump.
    if (LoadEnvironment((folder / "t.env").c_str(), true, false)) {
      clear_database(true, false);
      continue;
    }
    EXPECT_EQ(dump_job(), before) << input;
    EXPECT_TRUE(last_error_number == 172 || last_error_number == -1) << last_error_number;
  }
}

TEST_F(EnvFile, ImportIntoAJobWithElementsAsksFirst) {
  FOLDER_KEEPER keep;
  // The environment's layer 1 names a data file beside it, which the import loads.
  write_test_file(folder / "top.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX10000Y10000D03*\nM02*\n");
  write_test_file(folder / "setup.env",
                  "[<4\nboard\n2 4 0\n\n10 0 0.01 0\n24 1 0.05 0\n0\n1 2 1 top.gbr 0 1\n0\n18688 20736 20224\n]\n");
  // D40 and layer 7 do not occur in the environment, so once the import has run, an empty layer 7
  // can only come from the clearing of the job.
  define(40, sized(SHAPE_ROUND, 10000));
  find_or_create_bucket({0, 7, 1}, EL_PAD, dcode_index(40));
  add_pad_record(0, 0);
  ASSERT_TRUE(layer_has_elements(7));
  const std::string before = dump_job();

  // The default answer is No: nothing changes.
  EXPECT_FALSE(import_file_by_name((folder / "setup.env").c_str()));
  EXPECT_EQ(dump_job(), before);
  EXPECT_NE(last_box().find("clears the data of the job"), std::string::npos) << last_box();

  // Yes clears the job, loads the environment and then the data file its layer names.
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  EXPECT_TRUE(import_file_by_name((folder / "setup.env").c_str()));
  EXPECT_FALSE(layer_has_elements(7));
  EXPECT_TRUE(layer_has_elements(1));
  // D24 is defined in setup.env and not in top.gbr. Finding it here shows that the environment was
  // loaded and that the data file's import did not remove it.
  ASSERT_NE(aperture_by_dcode(24), nullptr);
  EXPECT_EQ(aperture_by_dcode(24)->shape.type, SHAPE_SQUARE);
}

}  // namespace

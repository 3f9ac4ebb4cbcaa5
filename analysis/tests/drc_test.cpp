/*
 * Exercises a design rules check from its rule values to the review of its findings. A run writes
 * the job's elements to exchange files, calls an installed check and reads the answer from an .ini
 * file; the violations found are scaled, mapped to board layers, saved, loaded and stepped
 * through. These stages meet in globals such as drc_violations, layer_attrs, status_line_text and
 * the unit settings. A test therefore sets the globals it depends on first and puts back
 * afterwards those that the fixture's TearDown does not reset itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/analysis_support.h"
#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "formats/import_commands.h"
#include "model/job_elements.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/temp_files.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as written, which the exact comparisons of line ends below depend on. A
// file that cannot be opened gives an empty string, not an error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the code under test opens it.
void write_all(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives a test its own temporary folder, a fixed job name and batch messages. The base class
// clean-up runs last, after the globals changed here are reset.
class Drc : public JobTest {
 protected:
  void SetUp() override {
    folder_ = make_temp_folder("drctest");
    // Headers in these tests name board.job as well. A file that names another job makes the
    // reader ask a question, so a different name here would change the outcome of the loading
    // tests.
    import_shell_hooks::job_file_name = [] { return std::string("board.job"); };
  }
  void TearDown() override {
    delete_temp_folder(folder_.c_str());
    import_shell_hooks::reset_all();
    settings_block.reset_defaults();
    platform::headless_ui().reset();
    JobTest::TearDown();
  }
  std::string path(const char* name) const { return folder_ + "/" + name; }
  std::string folder_;
  // Holds for the lifetime of the fixture object. The test that needs message boxes opens a nested
  // interactive scope over it.
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

// Builds a record whose segment is horizontal and 1000 units long: x1 = 5 gives x2 = 1005. The
// second segment keeps its default values, so a test that wants one must set has_second and x3 to
// y4 itself.
CDRCViolation violation(int code, int board_layer, int32_t distance, int32_t x1, int32_t y1) {
  CDRCViolation v;
  v.code = code, v.board_layer = board_layer, v.distance = distance;
  v.x1 = x1, v.y1 = y1, v.x2 = x1 + 1000, v.y2 = y1;
  return v;
}

// Has no Date line and plain "\n" ends, unlike the files that write_drc_errors_file produces, so
// the reader is also tried on this looser form.
const char* const VALID_HEADER = "Quenterra DRC Violations V1\nJob: board.job\nUnits: mil\n<Begin>\n";

}  // namespace

// Scaling divides lengths by 100, for example 2500 to 25. Words 10, 11, 12 and 14 are not lengths
// and must come out the same in both records.
TEST_F(Drc, RulesRecordScalesLengthsOnly) {
  // Chosen because 1250 / 100 is exactly 12.5: rounding half to even gives 12, while rounding half
  // up would give 13.
  settings_block.word(SB_DRC_MASK_TO_MASK) = 1250;
  const DRC_RULES raw = get_drc_rules(false);
  const DRC_RULES scaled = get_drc_rules(true);
  const int32_t expected_raw[DRC_RULE_WORDS] = {5000, 5000, 5000, 5000, 2500,   4000, 8000, 8000,
                                                4000, 2000, 600,  1000, 0x8008, 8000, 1,    1250};
  const int32_t expected_scaled[DRC_RULE_WORDS] = {50, 50, 50,  50,   25,     40, 80, 80,
                                                   40, 20, 600, 1000, 0x8008, 80, 1,  12};
  for (int w = 0; w < DRC_RULE_WORDS; ++w) {
    EXPECT_EQ(raw.words[w], expected_raw[w]) << "word " << w;
    EXPECT_EQ(scaled.words[w], expected_scaled[w]) << "word " << w << " (12.5 rounds half to even)";
  }
}

// The two traces and one pad on layer 1 must come back as the counts in the .ini file. The whole
// text is compared, so the order of the keys, the "\r\n" ends and the slash after the directory
// are fixed too.
TEST_F(Drc, ExchangeFilesAndExactParameterFile) {
  layer_attrs[1].cfg.type = 0;
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 10000, 0);
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 5000, 10000, 5000);
  add_pad(0, 1, 3, round_aperture(11, 3000), 20000, 0);
  const std::string stem = path("k4170drc");
  ASSERT_TRUE(write_drc_exchange_files(stem, false, "DRC", LAYER_SET::single(1)));
  EXPECT_TRUE(fs::exists(stem + ".env"));
  EXPECT_TRUE(fs::exists(stem + ".bn"));
  EXPECT_EQ(read_all(stem + ".ini"),
            "[DRC]\r\nUnits=English\r\nDirectory=" + folder_ + "/\r\nNumPads=1\r\nNumTraces=2\r\nNumArcs=0\r\n");
}

// Success is decided by how the Message text begins, whatever its case, and not by DCode: the
// first case succeeds with DCode=3. The note on shorts is added to a successful answer alone, a
// missing Message or file reads as "was not performed", and a long message is cut to 80
// characters.
TEST_F(Drc, ResultFileAnswers) {
  struct CASE {
    const char* text;  // null: no file
    bool success;
    const char* message;
  } cases[] = {
      {"[DRC]\nDCode=3 \nMessage=Success\nShorts=y\n", true, "Success (Shorts found)"},
      {"[DRC]\nMessage=SUCCESS all\nShorts=n\n", true, "SUCCESS all"},
      {"[DRC]\r\nDCode=0\r\nMessage=Too many layers\r\nShorts=y\r\n", false, "Too many layers"},
      {"[DRC]\nDCode=0\n", false, "was not performed"},
      {nullptr, false, "was not performed"},
      {"[DRC]\nMessage=Not supported: trace intersections and a text that runs on well past eighty characters\n", false,
       "Not supported: trace intersections and a text that runs on well past eighty char"},
  };
  for (const CASE& c : cases) {
    const std::string stem = path("k4170drc");
    // For the null case nothing is written. The earlier cases have had their .ini removed by
    // read_drc_result, so the stem really has no file by then.
    if (c.text) write_all(stem + ".ini", c.text);
    std::string message;
    EXPECT_EQ(read_drc_result(stem, message), c.success) << (c.text ? c.text : "no file");
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(fs::exists(stem + ".ini")) << "the result file is removed after reading";
    if (!c.success) {
      EXPECT_NE(status_line_text.find(std::string("DRC: ") + c.message), std::string::npos);
    }
  }
}

// Records arrive with internal layer numbers and values in hundreds of units. Conversion replaces
// the layer by its bnum, multiplies lengths by 100, then sorts by board layer, code and distance.
// Layer 7 becomes board layer 1, so its code 13 leads; on board layer 2, code 3 with distance 4000
// still follows code 1 with 5000, because the code outranks the distance.
TEST_F(Drc, ConversionScalesMapsLayersAndSorts) {
  layer_attrs[4].cfg.bnum = 2;
  layer_attrs[7].cfg.bnum = 1;
  std::vector<CDRCViolation> records = {violation(3, 4, 40, 1, 2), violation(1, 4, 50, 3, 4), violation(1, 4, 30, 5, 6),
                                        violation(13, 7, 0, 7, 8)};
  // Close to the edge of the 32-bit range: times 100 it is -2147483600, which still fits above the
  // minimum of -2147483648.
  records[0].has_second = 1, records[0].x4 = -21474836;
  convert_drc_violations(records);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].board_layer, 1);
  EXPECT_EQ(records[0].code, 13);
  EXPECT_EQ(records[1].distance, 3000);
  EXPECT_EQ(records[1].x1, 500);
  EXPECT_EQ(records[1].x2, 100500);
  EXPECT_EQ(records[2].distance, 5000);
  EXPECT_EQ(records[3].code, 3);
  EXPECT_EQ(records[3].board_layer, 2);
  EXPECT_EQ(records[3].x4, -2147483600);
}

// One layer of a checkable type is enough: types 7 and 3 together are refused, while 7 with 0
// passes.
TEST_F(Drc, NoLayerToCheck) {
  struct CASE {
    uint8_t types[2];
    bool ok;
    const char* text;
  } cases[] = {
      {{7, 3},
       false,
       "There are no layers to be checked. Via, solderpaste and silkscreen layers are used only as "
       "auxiliary layers."},
      {{7, 0}, true, ""},
  };
  for (const CASE& c : cases) {
    // Plants a stale record, so that the check for an empty array below proves the clearing, in
    // the refused case as well.
    drc_violations.records.push_back(violation(1, 1, 0, 0, 0));
    for (int i = 0; i < 2; ++i) {
      layer_attrs[i + 1].cfg.type = c.types[i];
      // Both layers are visible and marked in both cases, which leaves the types as the sole
      // difference between them.
      layer_attrs[i + 1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
    }
    status_line_text.clear();
    EXPECT_EQ(check_drc_layers(1), c.ok);
    EXPECT_TRUE(drc_violations.records.empty()) << "every run starts from an empty array";
    if (!c.ok) {
      EXPECT_NE(status_line_text.find(c.text), std::string::npos) << status_line_text;
    }
  }
  reset_layer_attr(1), reset_layer_attr(2);
}

// With no check installed nobody adds a Message to the answer file, so the run ends with the same
// text that read_drc_result gives for an answer without one. The exchange files must be gone from
// the current directory and the stem emptied even though the run failed.
TEST_F(Drc, RunWithoutLibraryIsNotPerformedAndLeavesNoFiles) {
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 10000, 0);
  const std::string cwd = fs::current_path();
  EXPECT_FALSE(run_design_rules_check(1));
  EXPECT_NE(status_line_text.find("DRC: was not performed"), std::string::npos);
  EXPECT_TRUE(drc_from_vector_check);
  EXPECT_TRUE(drc_exchange_stem.empty());
  for (const char* ext : {".env", ".bn", ".ini"}) EXPECT_FALSE(fs::exists(cwd + "/k4170drc" + ext));
  // The run leaves this flag set even when it fails. It changes the texts for zero distances, so
  // it must not leak into other tests.
  drc_from_vector_check = false;
  reset_layer_attr(1);
}

// A check that prepares its layer through the polygon cache, as the vector check does, and succeeds.
void check_through_polygon_cache(DRC_RULES*, const char*, std::vector<CDRCViolation>*) {
  // This set lives on the stack and is gone when the function returns, so any global still
  // pointing at it afterwards would dangle. That is what the test below looks for.
  LAYER_POLY_SET copper(1, true);
  get_layer_polygons(copper);
  // Stands in for the library's answer. The stem is still set while the check runs, and the run
  // reads this file once the function has returned.
  write_all(drc_exchange_stem + ".ini", "[DRC]\nMessage=Success\n");
}

TEST_F(Drc, RunReleasesThePolygonsItPrepared) {
  layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
  add_trace(0, 1, 1, round_aperture(10, 1000), 0, 0, 10000, 0);
  install_pellworth_port({check_through_polygon_cache, nullptr});
  // Constructing a set makes it the current one, as the next assertion confirms. The run must
  // restore this pointer after the check has put its own set in its place.
  LAYER_POLY_SET before(2, true);
  ASSERT_EQ(current_layer_poly_set, &before);
  EXPECT_TRUE(run_design_rules_check(1));
  EXPECT_EQ(current_layer_poly_set, &before) << "the current set is the one of before the run";
  EXPECT_TRUE(layer_poly_cache_empty());
  EXPECT_EQ(last_layer_poly_set, nullptr) << "no pointer to the check's own set is left";
  // The port is global: left installed, it would make the test without a library succeed.
  install_pellworth_port(PELLWORTH_PORT{});
  drc_from_vector_check = false;
  reset_layer_attr(1);
}

// Writes and reloads the records in three units and expects exact equality, so number formatting
// may lose nothing. Coordinates go down to 10 units, which is 0.01 mil, and include negative
// values.
TEST_F(Drc, ErrorsFileRoundTripKeepsBothSegments) {
  struct CASE {
    int8_t unit;
    bool metric;
  } cases[] = {{UNIT_MIL, false}, {UNIT_INCH, false}, {UNIT_MM, true}};
  for (const CASE& c : cases) {
    set_unit_globals(c.unit);
    display_unit = c.unit;
    job_metric = c.metric;
    std::vector<CDRCViolation> records = {violation(1, 1, 4000, 100000, -250000), violation(13, 2, 0, 0, 7000)};
    records[1].has_second = 1;
    records[1].x3 = 10, records[1].y3 = 20, records[1].x4 = -30, records[1].y4 = 1234560;
    drc_violations.records = records;
    ASSERT_TRUE(write_drc_errors_file(path("e.txt").c_str()));
    const std::string text = read_all(path("e.txt"));
    // The comparison stops after "Date: " because the rest of that line changes from run to run.
    EXPECT_EQ(text.rfind("Quenterra DRC Violations V1\r\nJob: board.job\r\nDate: ", 0), 0u);
    EXPECT_NE(text.find(std::string("\r\nUnits: ") + display_unit_name() + "\r\n"), std::string::npos);
    // The fields are the record number, code, board layer, distance and then the coordinates, of
    // which x1 = 0 is the first.
    EXPECT_NE(text.find("\r\n2) 13, 2, 0, 0, "), std::string::npos);
    // Emptied so that the records compared below can have come from the file alone.
    drc_violations.records.clear();
    ASSERT_TRUE(read_drc_errors_file(path("e.txt").c_str(), false));
    EXPECT_EQ(drc_violations.records, records) << "unit " << int(c.unit);
  }
  job_metric = false;
  drc_violations.records.clear();
}

TEST_F(Drc, ErrorsFileReading) {
  // A record that is already loaded. Each case adds to it, so the expected size is 1 plus the
  // number of lines accepted, also when the file is refused.
  const CDRCViolation kept = violation(2, 3, 10, 1, 1);
  struct CASE {
    const char* body;
    bool ok;
    size_t added;
  } cases[] = {
      {"1) 1, 1, 4, 1, 2, 3, 4\n2) 3, 1, 5, 1, 2, 3, 4\n", true, 2},  // no <End>
      {"1) 1, 1, 4, 1, 2, 3, 4\n<End>\ngarbage\n", true, 1},
      {"1) 1, 1, 4, 1, 2, 3, 4\n1) 1, 1, 4, 5, 6, 7, 8\n<End>\n", true, 1},
      {"1) 1, 1, 4, 1, 2, 3, 4\n2) 1, 1, 4, 1, 2, 3\n", false, 1},  // bad line after a good one: kept
      {"1) 19, 1, 4, 1, 2, 3, 4\n", false, 0},                      // code
      {"1) 1, 256, 4, 1, 2, 3, 4\n", false, 0},                     // board layer
      {"1) 1, -1, 4, 1, 2, 3, 4\n", false, 0},                      // compared unsigned
      {"1) 1, 1, 4, 1000000.1, 2, 3, 4\n", false, 0},               // beyond 10^9 units
  };
  // The header sets mil, which is 1000 units in this inch job: 1000000.1 mil is 1000000100 units,
  // just over the limit. A board layer of -1 becomes a huge number when read as unsigned and fails
  // the same upper bound as 256.
  for (const CASE& c : cases) {
    write_all(path("e.txt"), std::string(VALID_HEADER) + c.body);
    drc_violations.records = {kept};
    EXPECT_EQ(read_drc_errors_file(path("e.txt").c_str(), true), c.ok) << c.body;
    EXPECT_EQ(drc_violations.records.size(), 1 + c.added) << c.body;
    EXPECT_EQ(drc_violations.records[0], kept) << "add appends after the existing records";
  }
  // A mil in a metric job is 2540 units.
  job_metric = true;
  write_all(path("e.txt"), std::string(VALID_HEADER) + "1) 1, 1, 4, 1, -2, 3, 4\n");
  ASSERT_TRUE(read_drc_errors_file(path("e.txt").c_str(), false));
  ASSERT_EQ(drc_violations.records.size(), 1u);
  // 4 mil times 2540 gives 10160, and the y of -2 mil gives -5080.
  EXPECT_EQ(drc_violations.records[0].distance, 10160);
  EXPECT_EQ(drc_violations.records[0].y1, -5080);
  job_metric = false;
  drc_violations.records.clear();
}

// A load of an invalid file replaces the array with the records read before the fault, none when the
// header is at fault; a file that cannot be read leaves the array alone.
TEST_F(Drc, InvalidErrorsFileLeavesTheRecordsBeforeTheFault) {
  const struct {
    const char* file;
    size_t kept;
  } files[] = {
      {"Quenterra DRC Violations V1\nJob: board.job\n<Begin>\n1) 1, 1, 4, 1, 2, 3, 4\n", 0},             // no Units
      {"Quenterra DRC Violations V1\nUnits: furlongs\n<Begin>\n1) 1, 1, 4, 1, 2, 3, 4\n", 0},            // unknown unit
      {"Quenterra DRC Violations V1\nUnits: mm\n<Begin>\n1) 1, 1, 4, 1, 2, 3, 4\nbad line\n", 1},        // bad line
      {"Quenterra DRC Violations V2\nUnits: mm\n<Begin>\n", 0},                                          // version
      {"Quenterra DRC Violations V1\nUnits: mm\n1) 1, 1, 4, 1, 2, 3, 4\n", 0},                           // no <Begin>
      {"Quenterra DRC Violations V1\nJob: other.job\nUnits: mm\n<Begin>\n1) 1, 1, 4, 1, 2, 3, 4\n", 0},  // declined
      {"Quenterra DRC Violations V1\nJob other.job\nUnits: mm\n<Begin>\n1) 1, 1, 4, 1, 2, 3, 4\n", 0},   // no ':'
  };
  const std::vector<CDRCViolation> before = {violation(2, 3, 10, 1, 1), violation(5, 3, 0, 9, 9)};
  // Overrides the fixture's batch mode so that the question about another job's file and the error
  // box really reach the headless interface.
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  for (const auto& f : files) {
    write_all(path("e.txt"), f.file);
    drc_violations.records = before;
    platform::headless_ui().reset();
    // The answer matters for the file of other.job, where "no" turns a well-formed file into a
    // refused one.
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(read_drc_errors_file(path("e.txt").c_str(), false)) << f.file;
    ASSERT_EQ(drc_violations.records.size(), f.kept) << f.file;
    // The earlier first record has code 2, so code 1 shows that the survivor came from the file
    // and not from the old array.
    if (f.kept) {
      EXPECT_EQ(drc_violations.records[0].code, 1);
    }
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find(path("e.txt") + " is not a valid DRC errors file"),
              std::string::npos);
  }
  // The loop has overwritten the array, so it is filled again to show that a missing file leaves
  // it untouched.
  drc_violations.records = before;
  EXPECT_FALSE(read_drc_errors_file(path("missing.txt").c_str(), false));
  EXPECT_EQ(drc_violations.records, before) << "nothing read, nothing cleared";
  // Accepting the other job's file loads it.
  write_all(path("e.txt"), files[5].file);
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  EXPECT_TRUE(read_drc_errors_file(path("e.txt").c_str(), false));
  EXPECT_EQ(drc_violations.records.size(), 1u);
  drc_violations.records.clear();
  platform::headless_ui().reset();
}

// Positions and totals count shown records only: four are stored, but the one on hidden board
// layer 2 is skipped, which gives "/3". Stepping before the first or past the last stays where it
// is.
TEST_F(Drc, ReviewNavigationTiesAndTitles) {
  layer_attrs[1].cfg.bnum = 1;
  layer_attrs[2].cfg.bnum = 2;
  layer_attrs[2].cfg.state = 0;  // board layer 2 hidden
  drc_violations.records = {violation(1, 1, 4000, 0, 0), violation(2, 2, 0, 0, 0), violation(3, 1, 0, 10000, 0),
                            violation(3, 1, 0, -10000, 0)};
  set_unit_globals(UNIT_MIL);
  display_unit = UNIT_MIL;
  DRC_NAV_RESULT r = navigate_drc_violations(DRC_NAV::FIRST, 0, 0);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.title, "DRC Error: #1/3");
  EXPECT_EQ(r.status, "Trace to trace gap violation, board layer 1 (4.000 mil)");
  EXPECT_FALSE(r.previous_enabled);
  EXPECT_TRUE(r.next_enabled);
  r = navigate_drc_violations(DRC_NAV::PREVIOUS, 0, 0);
  EXPECT_EQ(r.title, "DRC Error: #1/3") << "no position before the first";
  // Equally close: the first in array order; (-10000, 0) is 10000 from the crosshair as (10000, 0)'s x2.
  r = navigate_drc_violations(DRC_NAV::CLOSEST, 5000, 20000);
  EXPECT_EQ(r.title, "DRC Error: #1/3");
  // The record starting at -10000 ends at x2 = -9000, exactly under the crosshair. It is fourth in
  // the array but third among those shown.
  r = navigate_drc_violations(DRC_NAV::CLOSEST, -9000, 0);
  EXPECT_EQ(r.title, "DRC Error: #3/3");
  EXPECT_EQ(r.record.x1, -10000);
  EXPECT_FALSE(r.next_enabled);
  r = navigate_drc_violations(DRC_NAV::NEXT, 0, 0);
  EXPECT_EQ(r.title, "DRC Error: #3/3");
  reset_layer_attr(1), reset_layer_attr(2);
  // Replaces the whole object and not just its records, so nothing else it holds is carried into
  // another test.
  drc_violations = DRC_VIOLATION_ARRAY{};
}

// Whether a zero distance is printed depends on the code and, for code 9, on which kind of check
// ran last: it appears after a run that was not a vector check and is left out after one that was.
TEST_F(Drc, ZeroDistanceTexts) {
  set_unit_globals(UNIT_MIL);
  display_unit = UNIT_MIL;
  struct CASE {
    int code;
    bool vector_check;
    bool shows_distance;
  } cases[] = {{1, true, true},  {4, true, true},  {9, false, true},   {9, true, false},  {5, true, false},
               {10, true, true}, {13, true, true}, {14, false, false}, {17, false, false}};
  for (const CASE& c : cases) {
    drc_from_vector_check = c.vector_check;
    const std::string text = drc_violation_status(violation(c.code, 1, 0, 0, 0));
    EXPECT_EQ(text.find(" (0.000 mil)") != std::string::npos, c.shows_distance) << text;
    EXPECT_EQ(text.rfind(std::string(drc_code_name(c.code)) + " violation, board layer 1", 0), 0u);
  }
  drc_from_vector_check = true;
  // 14 units would be 0.014 mil; brought to a multiple of 10 they become 10 units, printed as
  // 0.010.
  EXPECT_EQ(drc_violation_status(violation(9, 1, 14, 0, 0)),
            "Annular ring (no pad) violation, board layer 1 (0.010 mil)")
      << "a nonzero distance is always shown, brought to a multiple of 10 units";
  drc_from_vector_check = false;
}

// The kind mask governs what navigation shows, but not the counts per kind: with the mask at 0,
// nothing is found, yet three of the four records are counted. The fourth lies on layer 9, which
// is hidden.
TEST_F(Drc, AllKindsOffSaysNoErrorsButTypesStillCount) {
  layer_attrs[1].cfg.bnum = 1;
  layer_attrs[9].cfg.state = 0;
  drc_violations.records = {violation(1, 1, 0, 0, 0), violation(5, 1, 0, 0, 0), violation(6, 1, 0, 0, 0),
                            violation(14, 9, 0, 0, 0)};
  drc_kind_mask = 0;
  status_line_text.clear();
  EXPECT_FALSE(navigate_drc_violations(DRC_NAV::FIRST, 0, 0).found);
  EXPECT_EQ(status_line_text, "No errors");
  int counts[DRC_KIND_COUNT];
  count_violations_per_kind(counts);
  const int expected[DRC_KIND_COUNT] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  for (int k = 0; k < DRC_KIND_COUNT; ++k) EXPECT_EQ(counts[k], expected[k]) << "kind " << k;
  // With bit 6 alone set, the single record counted under kind 6 becomes visible.
  drc_kind_mask = uint16_t(1u << 6);
  EXPECT_EQ(count_shown_violations(), 1);
  // Sets every kind bit again, since the mask is global and would hide records from other tests.
  drc_kind_mask = 0xFFFF;
  reset_layer_attr(1), reset_layer_attr(9);
  drc_violations = DRC_VIOLATION_ARRAY{};
}

// The records of the netlist files, column by column, against hand-derived lines, and the output
// file that keeps an earlier file when an export fails.

#include "netlist_engine/netlist_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/layers.h"
#include "netlist_engine/net_count_report.h"
#include "netlist_engine/tests/netlist_run_test.h"

namespace {

constexpr int32_t INCH = 1000000;  // database units of an inch job

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using NetlistRecordsTest = NetlistRunTest;

// Sizes and positions are divided by 100 and rounded, halves to even: one inch, 1000000, prints as
// X+010000, a hole of 30000 as D0300, and the via's -150 and 250 as -000002 and +000002. A size
// too large for four digits is held at 9999, as the via's 1234567 shows.
TEST_F(NetlistRecordsTest, TestRecordsMatchHandDerivedLines) {
  // The drill hit of a plated 0.030" hole under equal 0.060" round pads on both sides, the pad of
  // the trace's far end, and the other kinds and fields.
  TEST_RECORD hit{.kind = TEST_KIND_DRILL,
                  .net = 200,
                  .hole_size = 30000,
                  .plating = 'P',
                  .x = INCH,
                  .y = INCH,
                  .has_feature = true,
                  .feature_letter = 'C',
                  .width = 60000,
                  .height = 60000};
  TEST_RECORD pad{
      .net = 200, .access = 1, .x = 2 * INCH, .y = INCH, .has_feature = true, .width = 60000, .height = 60000};
  TEST_RECORD via{.kind = TEST_KIND_BLIND_VIA,
                  .net = 7,
                  .reference = "VIA",
                  .end_point = false,
                  .hole_size = 1234567,
                  .plating = 'P',
                  .access = 2,
                  .x = -150,
                  .y = 250,
                  .soldermask = '3',
                  .first_layer = 1,
                  .last_layer = 12};
  // A continuation opens with 0 in place of 3, net -1 prints N/C, and a rectangle gives its height
  // in Y, here 20000 as Y0200. The round hit prints Y0000 although its height is 60000.
  TEST_RECORD cover{.kind = TEST_KIND_DRILL,
                    .continuation = true,
                    .net = -1,
                    .hole_size = 30000,
                    .access = 3,
                    .x = 0,
                    .y = 0,
                    .has_feature = true,
                    .feature_letter = 'R',
                    .width = 50000,
                    .height = 20000,
                    .soldermask = '1'};
  TEST_RECORD paste{.net = 5, .reference = "MASKU", .access = 1, .x = 100, .y = 100, .soldermask = '2'};
  TEST_RECORD tooling{.kind = TEST_KIND_TOOLING, .net = 9, .no_connection = true, .hole_size = 12500, .plating = 'U'};
  const struct {
    TEST_RECORD record;
    bool n_numbers;
    const char* line;
  } cases[] = {
      {hit, false, "317200                    -     D0300PA00X+010000Y+010000X0600Y0000R000 S0      "},
      {pad, false, "327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      "},
      {via, false, "3077                VIA   -    MD9999PA02X-000002Y+000002               S3L01L12"},
      {cover, false, "017N/C                    -           A03X+000000Y+000000X0500Y0200R000 S1      "},
      {paste, true, "327N5               MASKU -           A01X+000001Y+000001               S2      "},
      {paste, false, "3275                MASKU -           A01X+000001Y+000001               S2      "},
      {tooling, false, "367N/C                    -     D0125UA00X+000000Y+000000               S0      "},
  };
  for (const auto& c : cases) {
    const std::string line = format_test_record(c.record, c.n_numbers);
    EXPECT_EQ(line, c.line);
    // Checked apart from the text, so that a hand-typed line of the wrong length fails even when
    // the formatter agrees with it.
    EXPECT_EQ(line.size(), 80u) << c.line;
  }
}

// format_coordinates takes numbers already converted. One past the limit, 1000000 or -1000000,
// needs a seventh digit and must throw, as it would otherwise shift the columns behind it.
TEST_F(NetlistRecordsTest, SixDigitCoordinatesAreTheLimit) {
  EXPECT_EQ(format_coordinates(999999, -999999), "X+999999Y-999999");
  EXPECT_EQ(format_coordinates(0, -1), "X+000000Y-000001");
  for (const auto& [x, y, named] : {std::tuple{1000000, 0, "X+1000000"}, std::tuple{5, -1000000, "Y-1000000"}}) {
    try {
      format_coordinates(x, y);
      ADD_FAILURE() << named << " was written";
    } catch (const NET_EXCEPTION& e) {
      EXPECT_EQ(e.code, TLK_DATA_ERROR);
    }
  }
  // A pad whose converted position overflows refuses the whole record.
  TEST_RECORD far{.x = 100000000, .y = 0};
  // 100000000 divided by 100 is 1000000, one past the largest position that fits.
  EXPECT_THROW(format_test_record(far, false), NET_EXCEPTION);
}

TEST_F(NetlistRecordsTest, SoldermaskCodesAndNetNames) {
  // A false first argument adds 1 to the digit and a false second one adds 2.
  EXPECT_EQ(soldermask_code(true, true), '0');
  EXPECT_EQ(soldermask_code(false, true), '1');
  EXPECT_EQ(soldermask_code(true, false), '2');
  EXPECT_EQ(soldermask_code(false, false), '3');
  EXPECT_EQ(padded_net_name(5, true), "N5            ");
  EXPECT_EQ(padded_net_name(5, false), "5             ");
  EXPECT_EQ(format_net_field(5, true, true), "N/C           ");
  EXPECT_EQ(net_label(12, true), "N12");
  EXPECT_EQ(size_field(2000000), 9999);
  EXPECT_EQ(size_field(250), 2);  // halves to even
  // 3.5 goes up to 4, which tells rounding to even from cutting off the fraction.
  EXPECT_EQ(size_field(350), 4);
}

// The end point leaves out a coordinate equal to the one before it: (10000,10000) to (20000,10000)
// prints as X10000Y10000 X20000. The start of a trace gives both.
TEST_F(NetlistRecordsTest, ConductorRecordsGroupTracesTwoToALine) {
  std::string out;
  CONDUCTOR_WRITER writer(out, false);
  // The golden trace: D11 round 0.010" from (1,1) to (2,1) on the first layer.
  writer.trace(200, 1, 'C', 10000, 10000, INCH, INCH, 2 * INCH, INCH);
  // A record stays open for further traces of the same net, layer and aperture until one differs
  // or flush() is called, so the text is complete only after this call.
  writer.flush();
  EXPECT_EQ(out, "378200            L01 X100 X10000Y10000 X20000\n");

  out.clear();
  CONDUCTOR_WRITER named(out, true);
  // Three vertical traces at x 0, 10000 and 20000: two share the first line, joined by an
  // asterisk, and the third starts a 078 line.
  for (int k = 0; k < 3; ++k) named.trace(5, 2, 'C', 10000, 10000, k * INCH, 0, k * INCH, INCH);
  named.trace(5, 2, 'R', 20000, 10000, 0, 0, INCH, INCH);    // another aperture: a new record
  named.trace(6, 120, 'R', 20000, 10000, 0, 0, INCH, INCH);  // layer held to two digits
  named.flush();
  named.flush();  // nothing open: nothing written
  EXPECT_EQ(out,
            "378N5             L02 X100 X0Y0 Y10000*X10000Y0 Y10000\n078 *X20000Y0 Y10000\n"
            "378N5             L02 X200Y100 X0Y0 X10000Y10000\n"
            "378N6             L99 X200Y100 X0Y0 X10000Y10000\n");
}

// A net takes 15 columns, a padded name of 14 and a blank. The first line holds the net and four
// neighbours, a 079 line up to five, so ten neighbours fall into lines of 4, 5 and 1. Without
// neighbours there is no record at all.
TEST_F(NetlistRecordsTest, AdjacencyRecordsContinueAfterFourNets) {
  EXPECT_EQ(adjacency_record(3, {}, false), "");
  EXPECT_EQ(adjacency_record(3, {4, 5}, true), "379N3             N4             N5             \n");
  const std::string six = adjacency_record(1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false);
  const std::string expected =
      "3791              2              3              4              5              \n079"
      "6              7              8              9              10             \n079"
      "11             \n";
  EXPECT_EQ(six, expected);
}

TEST_F(NetlistRecordsTest, IpcHeaderNamesUnitsByJob) {
  EXPECT_EQ(ipc_header("/jobs/board", false),
            "P  JOB   /jobs/board\nP  CODE  01\nP  UNITS CUST\nP  TITLE STANDARD\nP  NUM   1000\nP  VER   "
            "IPC-D-356A\n");
  // The flag decides between CUST and SI, so this call looks for that line alone.
  EXPECT_NE(ipc_header("b", true).find("P  UNITS SI\n"), std::string::npos);
}

class NetlistOutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs out of each other's folder. A leftover folder under the
    // same id is removed first, since the tests count entries.
    folder_ = std::filesystem::temp_directory_path() / ("netlist_output_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Counts entries whatever their names, so a temporary file left behind shows up without the test
  // knowing what it is called.
  size_t files_in_folder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
  }
  std::filesystem::path folder_;
};

// The inner blocks end the life of each output file before the folder is examined: the first is
// committed, the second is dropped without a commit, which must discard its text.
TEST_F(NetlistOutputFileTest, OnlyACommittedFileTakesItsName) {
  const std::string path = (folder_ / "board.f02").string();
  {
    NETLIST_OUTPUT_FILE file;
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.write("first\n"));
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(read_text(path), "first\n");
  {
    // An export that fails half-way: the earlier file stays and no partial file is left.
    NETLIST_OUTPUT_FILE file;
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.write("incomplete"));
  }
  EXPECT_EQ(read_text(path), "first\n");
  EXPECT_EQ(files_in_folder(), 1u);
  // Readable by others as any file the program writes, not only by its owner as a temporary file.
  const mode_t mask = ::umask(022);
  // umask can't be read without setting it, so it is set to 022 for a moment and put back. The
  // file already exists by then, so its mode comes from the mask in force before; had that been
  // 022, the mode would be 0644.
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
}

TEST_F(NetlistOutputFileTest, UnwritableFolderGivesNoFile) {
  // A "folder" that is a plain file refuses every new file, whoever runs the test.
  const std::filesystem::path not_a_folder = folder_ / "plain";
  // The unnamed stream closes at the end of the statement, so the file exists before open() is
  // tried below.
  std::ofstream(not_a_folder) << "x";
  NETLIST_OUTPUT_FILE file;
  EXPECT_FALSE(file.open((not_a_folder / "board.ipc").string()));
  EXPECT_FALSE(file.write("x"));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(files_in_folder(), 1u);
}

// A larger unit takes over just past its limit: 60 seconds stay 60sec and 3600 stay 60min, while
// 61 becomes 1min 1sec. Parts that are zero drop out: 7320 is 2 hours, 2 minutes and no seconds.
TEST(NetCountReport, RunTimeTexts) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "under 1 sec"}, {59, "59sec"},      {60, "60sec"},           {61, "1min 1sec"},
               {3600, "60min"},    {3601, "1hr 1sec"}, {3725, "1hr 2min 5sec"}, {7320, "2hrs 2min"}};
  for (const auto& c : cases) EXPECT_EQ(run_time_text(c.seconds), c.text) << c.seconds;
}

TEST(NetCountReport, HeadingIsTheSameUnderAGermanLocale) {
  NET_COUNT_HEADING heading;
  // struct tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. The
  // weekday is set by hand, since nothing in the test derives it.
  heading.local_time.tm_year = 126;
  heading.local_time.tm_mon = 11;
  heading.local_time.tm_mday = 4;
  heading.local_time.tm_wday = 5;
  heading.local_time.tm_hour = 9;
  heading.local_time.tm_min = 5;
  heading.local_time.tm_sec = 7;
  heading.options = 0x0009;
  // Held in tenths of a mil, so 50 prints as 5.0; in a metric job the number is whole microns and
  // 75 prints as 75.0.
  heading.min_net_separation = 50;
  heading.seconds_used = 61;
  const std::string before = report_heading(heading);
  // Copied into a string, because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // When the locale isn't installed the call changes nothing, and the two headings are then
  // compared under the same locale.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const std::string after = report_heading(heading);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(before, after) << (german ? "" : "(no German locale installed)");
  EXPECT_EQ(before.substr(0, before.find("DLL version")),
            "                    Net Count Report -- Fri Dec  4 09:05:07 2026\n"
            "                    -------------------------------------\n\n\n"
            "Net midpoints identified:     yes\nPhase test data generated:    no\nNet adjacency data generated: yes\n"
            "Minimum net separation:       5.0 mils\nTotal time used:              1min 1sec\n");
  heading.metric = true;
  heading.min_net_separation = 75;
  EXPECT_NE(report_heading(heading).find("Minimum net separation:       75.0 microns\n"), std::string::npos);
  heading.options = 0;
  EXPECT_EQ(report_heading(heading).find("Minimum net separation"), std::string::npos);
}

TEST(NetCountReport, TablesSkipTheGapAfterThePlaneNets) {
  NET_COUNT_TOTALS totals;
  // Nets 1-2 planes, 3-4 never carried, 5 one pad and one trace, 6 three pads, 7 nothing.
  totals.counts = {{2, 0}, {3, 0}, {0, 0}, {9, 9}, {9, 9}, {1, 1}, {3, 4}, {0, 0}};
  // Nets 3 and 4 are skipped; their nines would show up if the gap were read. Nets 1 and 6 have
  // three nodes and net 5 has one, while nets 2 and 7 have none and get no row. The 2 single point
  // nets match entry 0 and not the rows, where just net 5 has one node.
  totals.last_plane_net = 2;
  totals.first_after_plane_nets = 5;
  totals.short_circuits = 1;
  EXPECT_EQ(net_count_tables(totals),
            "\n\n  Net      Number      Number\nNumber    Of Nodes    Of Traces\n-------------------------------\n"
            "    1          3           0\n    5          1           1\n    6          3           4\n\n\n"
            " Number     Number Of Nets With\nOf Nodes    This Number Of Nodes\n--------------------------------\n"
            "     3                2\n     1                1\n\n\n"
            "Single point nets:             2\nNets with nodes:               3\nNets without nodes:            2\n"
            "Shorts between plane nets:     1\n\n");
  EXPECT_EQ(layer_row({1, 3, "CPU", "", "", 'Y', ' ', "conductive"}),
            "   1       3     CPU                      Y            conductive\n");
}

// The library keeps its own copy of the layer type names for the report's layer table.
TEST(NetCountReport, LayerTypeNamesAreTheModels) {
  for (int code = 0; code <= 255; ++code) EXPECT_EQ(layer_type_name(code), LayerTypeName(code)) << code;
}

}  // namespace

// The NC reader: Excellon, Sieb & Meyer and Wessel drill programs against hand-computed hole lists,
// the public drill fixtures, tools and units, patterns with mirrors, canned text and bad input.

#include <algorithm>
#include <random>
#include <sstream>

#include "formats/nc_reader.h"
#include "formats/tests/gerber_test_support.h"
#include "formats/tests/nc_test_support.h"
#include "model/dcode_table.h"
#include "model/nc_tools.h"
#include "model/units.h"

namespace {

using Points = std::vector<lPOINT>;

struct PARSED {
  Points pads;       // outside groups
  Points text_dots;  // inside canned-text groups
  std::vector<std::string> traces, arcs, groups;
};

PARSED parse_elements() {
  PARSED out;
  for (const std::string& line : element_lines()) {
    const bool in_group = line.find("group[") != std::string::npos;
    if (in_group) {
      const size_t q = line.find("group[\"");
      const std::string name = line.substr(q + 7, line.find("\"]", q) - q - 7);
      if (std::find(out.groups.begin(), out.groups.end(), name) == out.groups.end()) out.groups.push_back(name);
    }
    const size_t pad = line.find("PAD D");
    if (pad != std::string::npos) {
      std::istringstream in(line.substr(line.find(' ', pad + 4)));
      lPOINT p;
      in >> p.x >> p.y;
      (in_group ? out.text_dots : out.pads).push_back(p);
    } else if (line.find("TRACE") != std::string::npos) {
      out.traces.push_back(line.substr(line.find("TRACE")));
    } else if (line.find("ARC") != std::string::npos) {
      out.arcs.push_back(line.substr(line.find("ARC")));
    }
  }
  auto by_xy = [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
  std::sort(out.pads.begin(), out.pads.end(), by_xy);
  return out;
}

Points sorted(Points p) {
  std::sort(p.begin(), p.end(), [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return p;
}

std::string points_text(const Points& points) {
  std::string s;
  for (const lPOINT& p : points) s += str_printf("(%d,%d) ", p.x, p.y);
  return s;
}

class NcReaderTest : public GerberTest {
 protected:
  void SetUp() override {
    GerberTest::SetUp();
    saved_settings_ = import_settings();
    import_options.nc_format = NC_FORMAT();
  }
  void TearDown() override {
    store_import_settings(saved_settings_);
    GerberTest::TearDown();
  }

  // With format_fixed the dialect and format are the options' (as after a type guess) and the
  // file's unit and format statements are ignored.
  bool read_nc(const std::string& text, int dialect = 0, bool format_fixed = false) {
    import_options.nc_format.dialect = static_cast<int8_t>(dialect);
    if (format_fixed) import_options.flags |= IMPF_FORMAT_FIXED;
    else import_options.flags &= ~IMPF_FORMAT_FIXED;
    const std::string name = "test.drl";
    const std::string path = folder_ / name;
    write_test_file(path, text);
    return read_nc_file(path);
  }
  bool read_nc_file(const std::string& path) { return read_nc_import_file(path); }
  // The coordinate format of the import options (the statements in the file may still change it).
  static void set_format(uint8_t flags, int int_digits, int dec_digits) {
    import_options.nc_format.format = {static_cast<uint8_t>(flags | CF_ABSOLUTE), static_cast<uint8_t>(int_digits),
                                       static_cast<uint8_t>(dec_digits)};
  }

  IMPORT_SETTINGS saved_settings_;
};

// ---- Excellon -----------------------------------------------------------------------------------

TEST_F(NcReaderTest, PublicDrillFixtures) {
  // hit.drl: one 0.5 inch hole at the origin; slot.drl: a 0.5 inch slot from 0 to 0.5 inch.
  ASSERT_TRUE(read_nc_file(test_data("nc/hit.drl")));
  PARSED e = parse_elements();
  EXPECT_EQ(points_text(e.pads), "(0,0) ");
  EXPECT_EQ(nc_tool_table.size[1], 500000u);
  EXPECT_EQ(nc_tool_table.type[1], TOOL_PLATED);
  clear_database(true, false);

  ASSERT_TRUE(read_nc_file(test_data("nc/slot.drl")));
  e = parse_elements();
  EXPECT_TRUE(e.pads.empty());
  ASSERT_EQ(e.traces.size(), 1u);
  EXPECT_NE(e.traces[0].find(" 0 0 500000 0"), std::string::npos) << e.traces[0];
  clear_database(true, false);

  // The rout fixtures are followed without holes: their moves belong to routing paths.
  for (const char* rout : {"nc/linear-route.drl", "nc/arc-route.drl"}) {
    ASSERT_TRUE(read_nc_file(test_data(rout))) << rout;
    EXPECT_TRUE(parse_elements().pads.empty()) << rout;
    clear_database(true, false);
  }
}

TEST_F(NcReaderTest, ExcellonCoordinatesAndUnits) {
  struct CASE {
    const char* what;
    bool metric_job;
    const char* text;
    Points holes;
  } cases[] = {
      {"decimal metric into an inch job", false, "M48\nMETRIC\nT1C0.8\n%\nT1\nX1.5Y-2.25\nM30\n", {{59055, -88583}}},
      {"LZ: trailing zeros omitted, padded to 2.4",
       false,
       "M48\nINCH,LZ\nT1C0.02\n%\nT1\nX0125Y025\nM30\n",
       {{1250000, 2500000}}},
      {"TZ with a digit pattern", true, "M48\nMETRIC,TZ,000.000\nT1C0.8\n%\nT1\nX1500Y-250\nM30\n", {{150000, -25000}}},
      {"M72 and M71 switch units in the body",
       false,
       "M48\nM72\nT1C0.02\n%\nT1\nX0.5Y0.5\nM71\nX25.4Y0\nM30\n",
       {{500000, 500000}, {1000000, 0}}},
      {"incremental coordinates",
       false,
       "M48\nINCH,TZ\nICI,ON\nT1C0.02\n%\nT1\nX1000Y1000\nX1000\nY-500\nM30\n",
       {{100000, 100000}, {200000, 100000}, {200000, 50000}}},
      {"modal axes keep their last value",
       false,
       "M48\nINCH,TZ\nT1C0.02\n%\nT1\nX1000Y2000\nX3000\nY500\nM30\n",
       {{100000, 200000}, {300000, 200000}, {300000, 50000}}},
      {"header zero set Z and G93 in the body",
       false,
       "M48\nINCH,TZ\nZ,X10000Y0\nT1C0.02\n%\nT1\nX0Y0\nG93X0Y5000\nX1000Y0\nM30\n",
       {{1000000, 0}, {100000, 500000}}},
      {"holes before any tool word use tool 1", false, "M48\nINCH,TZ\n%\nX1000Y0\nM30\n", {{100000, 0}}},
      {"a header as one CAD tool writes it: comments, FMAT, METRIC, T0",
       false,
       "M48\n; DRILL file\n; FORMAT={-:-/ absolute / metric / "
       "decimal}\nFMAT,2\nMETRIC\nT1C0.300\nT2C1.000\n%\nG90\nG05\n"
       "T1\nX127.0Y-25.4\nT2\nX2.54Y0.0\nT0\nM30\n",
       {{5000000, -1000000}, {100000, 0}}},
      {"digits given by a FILE_FORMAT comment",
       false,
       "M48\n;Layer_Color=9474304\n;FILE_FORMAT=2:5\nINCH,LZ\n;TYPE=PLATED\nT1F00S00C0.01181\n%"
       "\nT01\nX0016633Y0013583\nM30\n",
       {{166330, 135830}}},
      {"lower case and CR line ends", false, "m48\rinch,tz\rt1c0.02\r%\rt1\rx1000y0\rm30\r", {{100000, 0}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    set_unit_globals(c.metric_job ? UNIT_MM : UNIT_INCH);
    ASSERT_TRUE(read_nc(c.text));
    EXPECT_EQ(points_text(parse_elements().pads), points_text(sorted(c.holes)));
    clear_database(true, false);
  }
}

TEST_F(NcReaderTest, ExcellonToolsAndComments) {
  // C with a decimal point in the first definition: every C value is a decimal in the file's unit.
  ASSERT_TRUE(read_nc("M48\nINCH,TZ\nT1C.035\nT2F00S00C0.0400\nT3C0.05 ;TYPE=NON_PLATED\n%\nT0102\nX0Y0\nM30\n"));
  EXPECT_EQ(nc_tool_table.size[1], 35000u);
  EXPECT_EQ(nc_tool_table.size[2], 40000u);
  EXPECT_EQ(nc_tool_table.size[3], 50000u);
  EXPECT_EQ(parse_elements().pads.size(), 1u);  // T0102 selected tool 1
  EXPECT_NE(element_lines()[0].find("PAD D501 "), std::string::npos) << element_lines()[0];
  clear_database(true, false);

  // Without a point the C values are implied-decimal numbers of the coordinate format (LZ, 2.4).
  ASSERT_TRUE(read_nc("M48\nINCH,LZ\nT1C00035\n%\nT1\nX01Y01\nM30\n"));
  EXPECT_EQ(nc_tool_table.size[1], 35000u);
  clear_database(true, false);

  // A comment type applies to the tools defined after it; Holesize comments define tools in mils or
  // in the unit they name.
  ASSERT_TRUE(
      read_nc("M48\nINCH,TZ\n;TYPE=NON_PLATED\nT1C0.04\n;Holesize 2. = 35.000000 Tolerance = +0/-0 PLATED MILS\n"
              ";T3 Holesize 3. = 0.8 mm\n%\nT1\nX0Y0\nM30\n"));
  EXPECT_EQ(nc_tool_table.type[1], TOOL_NON_PLATED);
  EXPECT_EQ(nc_tool_table.size[2], 35000u);
  EXPECT_EQ(nc_tool_table.type[2], TOOL_PLATED);
  EXPECT_EQ(nc_tool_table.size[3], 31496u);
}

TEST_F(NcReaderTest, ExcellonRepeatsSlotsCirclesAndPackages) {
  const char* head = "M48\nINCH,TZ\nT1C0.04\n%\nT1\n";
  struct CASE {
    const char* what;
    const char* body;
    Points holes;
  } cases[] = {
      {"R repeats, then absolute words go on from the last hole",
       "X1000Y1000R3X0500\nY2000\n",
       {{100000, 100000}, {150000, 100000}, {200000, 100000}, {250000, 100000}, {250000, 200000}}},
      {"G82: two rows along Y, 0.1 inch pitch",
       "G82\nX0Y0\nX3000Y2000\n",
       {{0, 0}, {0, 100000}, {0, 200000}, {300000, 0}, {300000, 100000}, {300000, 200000}}},
      {"G82 with a field shorter than one pitch: one hole per row",
       "G82X1000Y3000\nX0Y0\nX3000Y0500\n",
       {{0, 0}, {300000, 0}}},
      {"G83: eight holes around a centre 0.2 inch from the first point",
       "G83\nX0Y0\nX10000Y0\n",
       {{400000, 0},
        {341421, 141421},
        {200000, 200000},
        {58579, 141421},
        {0, 0},
        {58579, -141421},
        {200000, -200000},
        {341421, -141421}}},
      {"Format 2 pattern repeated with an offset",
       "M25\nX0Y0\nX1000Y0\nM01\nM02X0Y5000\nM08\nX9000Y9000\n",
       {{0, 0}, {100000, 0}, {0, 500000}, {100000, 500000}, {900000, 900000}}},
      {"pattern repeated under a mirror (M80 negates X)",
       "M25\nX1000Y1000\nM01\nM02X0Y0M80\nM08\n",
       {{-100000, 100000}, {100000, 100000}}},
      {"nested patterns: the rows, then the columns of rows",
       "M25\nX0Y0\nM01\nR2M02X0Y1000\nM01\nR3M02X1000Y0\nM08\n",
       {{0, 0}, {0, 100000}, {100000, 0}, {100000, 100000}, {200000, 0}, {200000, 100000}}},
      {"nested patterns: the outer copy mirrors the inner rows",
       "M25\nX1000Y0\nM01\nR2M02X0Y1000\nM01\nM02X0Y0M80\nM08\n",
       {{-100000, 0}, {-100000, 100000}, {100000, 0}, {100000, 100000}}},
      {"two repeat blocks accumulate",
       "M25\nX0Y0\nM01\nM02X1000Y0\nM02X0Y1000\nM08\n",
       {{0, 0}, {100000, 0}, {100000, 100000}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_nc(std::string(head) + c.body + "M30\n"));
    EXPECT_EQ(points_text(parse_elements().pads), points_text(sorted(c.holes)));
    clear_database(true, false);
  }

  // Slot and drilled circle: a trace of the tool and an arc of (diameter - tool) / 2 radius.
  ASSERT_TRUE(read_nc(std::string(head) + "X0Y0G85X5000Y0\nX1000Y1000G84X1000\nM30\n"));
  const PARSED e = parse_elements();
  ASSERT_EQ(e.traces.size(), 1u);
  EXPECT_NE(e.traces[0].find(" 0 0 500000 0"), std::string::npos) << e.traces[0];
  ASSERT_EQ(e.arcs.size(), 1u);
  EXPECT_NE(e.arcs[0].find("centre=100000,100000 r=30000"), std::string::npos) << e.arcs[0];
}

TEST_F(NcReaderTest, FormatOneEndsTheProgramWithM02) {
  // Format 1: M00 and M01 are ignored and M02 ends the program (here by the end-of-program choice),
  // which resets the tool: the next hole takes the tool after it.
  import_options.nc_m00 = 0;
  ASSERT_TRUE(read_nc("M48\nFMAT,1\nINCH,TZ\nT1C0.04\n%\nT1\nX0Y0\nM00\nM01\nM02\nX1000Y0\nM30\n"));
  const std::vector<std::string> lines = element_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("PAD D501 0 0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("PAD D502 100000 0"), std::string::npos) << lines[1];
}

TEST_F(NcReaderTest, BlockDeleteFollowsBlkd) {
  const std::string text = "M48\nINCH,TZ\nBLKD,OFF\nT1C0.04\n%\nT1\n/X1000Y0\nX2000Y0\nM30\n";
  ASSERT_TRUE(read_nc(text));
  EXPECT_EQ(parse_elements().pads.size(), 2u);
  clear_database(true, false);
  IMPORT_SETTINGS settings = import_settings();
  settings.excellon_block_delete = 2;  // delete always
  store_import_settings(settings);
  ASSERT_TRUE(read_nc(text));
  EXPECT_EQ(points_text(parse_elements().pads), "(200000,0) ");
}

TEST_F(NcReaderTest, CannedTextIsADotFontGroup) {
  ASSERT_TRUE(read_nc("M48\nINCH,TZ\nT1C0.01\n%\nT1\nM97,AB\nX1000Y1000\nX5000Y0\nM30\n"));
  const PARSED e = parse_elements();
  EXPECT_EQ(e.groups, std::vector<std::string>{"AB"});
  EXPECT_EQ(points_text(e.pads), "(500000,0) ");  // the line after the text placed it; the next is a hole
  // "A" has 16 dots and "B" 17 in 4X7; the dot pitch is 1.2 tool sizes, from the text's point.
  EXPECT_EQ(e.text_dots.size(), 33u);
  const auto lowest = *std::min_element(e.text_dots.begin(), e.text_dots.end(), [](const lPOINT& a, const lPOINT& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  EXPECT_EQ(lowest, (lPOINT{100000, 100000}));
  EXPECT_NE(std::find(e.text_dots.begin(), e.text_dots.end(), lPOINT{100000 + 5 * 12000, 100000}), e.text_dots.end());
}

// ---- Sieb & Meyer and Wessel --------------------------------------------------------------------

TEST_F(NcReaderTest, SiebMeyerFormatNumbers) {
  // One hole at X1234Y5678 under each format-number form, read into a metric job.
  struct CASE {
    int number;
    int32_t x, y;
  } cases[] = {
      {1000, 1234000, 5678000},      // metric 3.2, leading zeros omitted: 12.34 mm
      {3000, 123400, 567800},        // metric 3.3: 1.234 mm
      {1001, 1234000, 5678000},      // metric 4.2 leading
      {1002, 123400, 567800},        // metric 3.3 leading
      {1003, 12340000, 56780000},    // metric 3.2 trailing: 123.40 mm
      {1004, 123400000, 567800000},  // metric 4.2 trailing: 1234.00 mm
      {1005, 12340000, 56780000},    // metric 3.3 trailing: 123.400 mm
      {1006, 123400000, 567800000},  // metric 4.3 trailing: 1234.000 mm
      {1007, 3134360, 14422120},     // inch 3.3 leading: 1.234 inch
      {1008, 313436, 1442212},       // inch 2.4 leading: 0.1234 inch
      {1009, 31343600, 144221200},   // inch 2.3 trailing: 12.34 inch
      {1010, 31343600, 144221200},   // any other: inch 2.4 trailing
  };
  set_unit_globals(UNIT_MM);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(read_nc(str_printf("%%%%%d\nT1\nX1234Y5678\nM30\n$\n", c.number), 2));
    EXPECT_EQ(points_text(parse_elements().pads), points_text({{c.x, c.y}}));
    clear_database(true, false);
  }
  // Below 1000 the number sets no format: the import options' format stays (leading omitted 2.4).
  set_format(CF_LEADING_ZEROS_OMITTED, 2, 4);
  ASSERT_TRUE(read_nc("%%2\nT1\nX1234Y5678\nM30\n$\n", 2));
  EXPECT_EQ(points_text(parse_elements().pads), "(313436,1442212) ");
}

TEST_F(NcReaderTest, SiebMeyerToolTables) {
  set_unit_globals(UNIT_MM);
  // Before code 3000: a short table in five-'$' groups on the '$' line, sizes in hundredths of a millimetre.
  ASSERT_TRUE(read_nc("%%1000\nT1\nX0Y0\nT2\nX100Y0\nM30\n$80$0$0$0$0$100$0$0$0$0\n", 2));
  EXPECT_EQ(nc_tool_table.size[1], 80000u);
  EXPECT_EQ(nc_tool_table.size[2], 100000u);
  EXPECT_EQ(parse_elements().pads.size(), 2u);
  clear_database(true, false);
  // The full fifteen-tool table in six-'$' groups, as written: "$" then "<size>$$$$$$" per tool.
  std::string six_field_table = "$";
  for (int tool = 1; tool <= 15; ++tool)
    six_field_table += (tool == 2 ? "80" : tool == 15 ? "250" : "") + std::string(6, '$');
  ASSERT_TRUE(read_nc("%%1000\nT2\nX0Y0\nT15\nX100Y0\nM30\n" + six_field_table, 2));
  EXPECT_EQ(nc_tool_table.size[2], 80000u);
  EXPECT_EQ(nc_tool_table.size[15], 250000u);
  clear_database(true, false);
  // From code 3000: T and D words on the lines behind the '$' line.
  ASSERT_TRUE(read_nc("%%3000\nT1\nX0Y0\nM30\n$\nT1 D120\nT2D35.5\n", 2));
  EXPECT_EQ(nc_tool_table.size[1], 120000u);
  EXPECT_EQ(nc_tool_table.size[2], 35500u);
  clear_database(true, false);
  // A T without a number (text behind the table) selects no tool: the D after it sizes none, and no
  // aperture is made for it.
  ASSERT_TRUE(read_nc("%%3000\nT1\nX0Y0\nM30\n$\nT1 D120\nTF.Generation D35.5\n", 2));
  EXPECT_EQ(nc_tool_table.size[1], 120000u);
  int apertures = 0;
  for (DCODE_ITER it; it.next();) apertures += it.record->dcode != 10;
  EXPECT_EQ(apertures, 1) << "tool 1's";
  clear_database(true, false);
  // No '$' line: no tool table, the tool keeps an undefined size.
  ASSERT_TRUE(read_nc("%%3000\nT1\nX0Y0\nM30\n", 2));
  EXPECT_EQ(nc_tool_table.type[1], TOOL_UNDEFINED);
}

// The mirror bits applied to a point: negate X, negate Y, then swap (the oracle of the tests).
lPOINT mirror_oracle(lPOINT p, int bits) {
  if (bits & 1) p.x = -p.x;
  if (bits & 2) p.y = -p.y;
  if (bits & 4) std::swap(p.x, p.y);
  return p;
}

TEST_F(NcReaderTest, SiebMeyerRepeatBlocksUnderEveryMirror) {
  set_unit_globals(UNIT_MM);
  struct CASE {
    const char* codes;
    int bits;
  } cases[] = {{"M50", 0}, {"M70", 1}, {"M80", 2}, {"M90", 3}, {"M60M70", 4}, {"M60M90", 5}, {"M60", 6}, {"M60M80", 7}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.codes);
    // A flat pattern: the body's hole at (1, 2) mm copied to the repeat block's point (10, 0) mm.
    ASSERT_TRUE(read_nc(str_printf("%%%%3000\nT1\nX1000Y2000\n%sX10000Y0\nM30\n$\n", c.codes), 2));
    const lPOINT flat = mirror_oracle({100000, 200000}, c.bits);
    EXPECT_EQ(points_text(parse_elements().pads), points_text({{1000000 + flat.x, flat.y}}));
    clear_database(true, false);

    // Nested: an M31 pattern placed at (0, 3) mm inside the mirrored outer copy at (10, 0) mm.
    ASSERT_TRUE(read_nc(str_printf("%%%%3000\nT1\nX1000Y0M31\nM50X0Y3000\nM30\n%sX10000Y0\nM30\n$\n", c.codes), 2));
    const lPOINT inner_origin = mirror_oracle({0, 300000}, c.bits);
    const lPOINT hole = mirror_oracle({100000, 0}, c.bits);
    EXPECT_EQ(points_text(parse_elements().pads),
              points_text({{1000000 + inner_origin.x + hole.x, inner_origin.y + hole.y}}));
    clear_database(true, false);
  }
  // M70 with M80 is outside the table: asked as a syntax error (Yes), the pattern places nothing.
  ASSERT_TRUE(read_nc("%%3000\nT1\nX1000Y2000\nM70M80X10000Y0\nM30\n$\n", 2));
  EXPECT_TRUE(parse_elements().pads.empty());
  EXPECT_TRUE(box_mentions("Syntax error"));
}

TEST_F(NcReaderTest, SiebMeyerRowsAndCounts) {
  set_unit_globals(UNIT_MM);
  struct CASE {
    const char* what;
    const char* program;
    Points holes;
  } cases[] = {
      {"V2 with W: W holes from the first point to the block's point",
       "X0Y0V2X4000Y0W5\n",
       {{0, 0}, {100000, 0}, {200000, 0}, {300000, 0}, {400000, 0}}},
      {"V2 without W: 0.1 inch steps", "X0Y0V2X4000Y0\n", {{0, 0}, {254000, 0}, {508000, 0}}},
      {"V1: two rows 0.3 inch apart at 0.1 inch pitch",
       "X0Y0V1X7620Y2540\n",
       {{0, 0}, {0, 254000}, {762000, 0}, {762000, 254000}}},
      {"W 1 (asked, Yes): one hole at the start", "X0Y0V2X4000Y0W1\n", {{0, 0}}},
      {"G85 slot between the two points of a block; equal points drill a hole", "X0Y0G85X0Y0\n", {{0, 0}}},
      {"G85 slot on two lines, the tool word on the first: no holes", "X0Y0G85T1\nX2000Y0\n", {}},
      {"G85 start without an end point drills a hole", "X0Y0G85\n", {{0, 0}}},
      {"repeat block W without V2 steps by the block's point",
       "X0Y0\nM50X1000Y0W3\n",
       {{100000, 0}, {200000, 0}, {300000, 0}}},
      {"repeat block W with V2 steps to the second point",
       "X0Y0\nM50X0Y0W3V2\nX2000Y0\n",
       {{0, 0}, {100000, 0}, {200000, 0}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_nc(std::string("%%3000\nT1\n") + c.program + "M30\n$\n", 2));
    EXPECT_EQ(points_text(parse_elements().pads), points_text(sorted(c.holes)));
    clear_database(true, false);
    platform::headless_ui().reset();
  }
}

TEST_F(NcReaderTest, WesselHolesAndTools) {
  set_format(CF_LEADING_ZEROS_OMITTED, 2, 4);
  ASSERT_TRUE(read_nc("M20T01\nM01X100Y200\nM03\nM20T02\nM01X300Y0\n", 1));
  const std::vector<std::string> lines = element_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("PAD D501 10000 20000"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("PAD D502 30000 0"), std::string::npos) << lines[1];
  clear_database(true, false);
  // One-digit codes, as written on export: the same holes.
  ASSERT_TRUE(read_nc("M20X1\nM1X100Y200\nM3X0Y0\nM20X2\nM1X300Y0\nM3X0Y0\n", 1));
  EXPECT_EQ(element_lines(), lines);
  clear_database(true, false);
  ASSERT_TRUE(read_nc("\n\n", 1));
  EXPECT_TRUE(element_lines().empty());
}

// ---- Bad input ----------------------------------------------------------------------------------

TEST_F(NcReaderTest, BadInputLeavesTheJobAsItWas) {
  const std::string excellon_head = "M48\nINCH,TZ\nT1C0.04\n%\nT1\nX0Y0\n";
  const std::string sieb_meyer_head = "%%3000\nT1\nX0Y0\n";
  struct CASE {
    int dialect;
    std::string text;
    bool asked;  // a question answered No; otherwise a message that ends the file
    const char* message;
  } cases[] = {
      {0, excellon_head + "X123456789012345678901234567890Y0\n", false, "Coordinate exceeds largest allowed value"},
      {0, excellon_head + "Q12\n", true, "Unknown field delimiter: 'Q'"},
      {0, excellon_head + "G77\n", true, "Unsupported command"},
      {0, excellon_head + "P1\n", true, "Patterns are not supported"},
      {0, excellon_head + "MX\n", false, "Digit expected in column 2"},
      {0, excellon_head + "T999\n", true, "Tool number larger than 255"},
      {0, excellon_head + "D12\n", true, "D field is illegal in this block"},
      {0, excellon_head + std::string(3100, '1') + "\n", true, "Block too long"},
      {0, "M48\nINCH,TZ\nX0Y0\n%\n", false, "Hole coordinates found inside program header"},
      {0, "M48\nINCH,TZ\nT1C0.04Q7\n%\nT1\nX0Y0\n", true, "Unknown parameter(s) in Excellon tool command"},
      // A point that no digit follows, where decimal sizes are read.
      {0, "M48\nINCH,TZ\nT1C0.04\nT2.C7\n%\nT1\nX0Y0\n", true, "Unknown parameter(s) in Excellon tool command"},
      {0, excellon_head + "M47,check the drills\n", true, "Operator message: 'check the drills'"},
      {0, "M48\nINCH,TZ\nT1C900.0\n%\nT1\nX0Y0\nM97,AB\nX0100Y0100\n", false,
       "Coordinate exceeds largest allowed value"},
      // Tool sizes beyond the coordinate range end the file, however the size is written.
      {0, "M48\nINCH,TZ\nT1C99999999999999999999.0\n%\nT1\nX0Y0\n", false, "Coordinate exceeds largest allowed value"},
      {0, "M48\nMETRIC\nT1C1.0\n%\nT1\nX0Y0\nT2C-123456789012345678901234.5\n", false,
       "Coordinate exceeds largest allowed value"},
      {0, "M48\n;T1 Holesize 1. = 99999999999999999999999 INCH\n%\nT1\nX0Y0\n", false,
       "Coordinate exceeds largest allowed value"},
      {0, "M48\nINCH,TZ\nT1C99999999999999999999 inch\n%\nT1\nX0Y0\n", false,
       "Coordinate exceeds largest allowed value"},
      {2, "%%1000\nT1\nX0Y0\nM30\n$99999999999999999999999$0$0$0$0\n", false,
       "Coordinate exceeds largest allowed value"},
      {2, "%%3000\nT1\nX0Y0\nM30\n$\nT1 D99999999999999999999999\n", false, "Coordinate exceeds largest allowed value"},
      {2, sieb_meyer_head + "X1000Y0V2X2000Y0W1\nM30\n$\n", true, "Syntax error"},
      {2, sieb_meyer_head + "Q5\nM30\n$\n", true, "Unsupported command"},
      {2, sieb_meyer_head + "G77\nM30\n$\n", true, "Unsupported G command"},
      {1, "M20T01\nM01X100Y200\nX100\n", true, "Syntax error"},
  };
  const int32_t dcodes_before = dcode_count;
  for (CASE& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.asked) platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(read_nc(c.text, c.dialect));
    EXPECT_TRUE(box_mentions(c.message)) << (boxes().empty() ? "no box" : boxes().back());
    EXPECT_TRUE(element_lines().empty());
    EXPECT_EQ(dcode_count, dcodes_before);
    EXPECT_EQ(nc_tool_table.type[1], TOOL_UNDEFINED);
    platform::headless_ui().reset();
  }
}

TEST_F(NcReaderTest, NestingBeyondFifteenEndsTheFile) {
  std::string text = "M48\nINCH,TZ\nT1C0.04\n%\nT1\nX0Y0\n";
  for (int k = 0; k < 16; ++k) text += "M01\n";
  EXPECT_FALSE(read_nc(text));
  EXPECT_TRUE(box_mentions("Maximum nesting exceeded at line"));
  EXPECT_TRUE(element_lines().empty());
}

TEST_F(NcReaderTest, DialectsWithoutAReaderAreNotImported) {
  for (int dialect : {3, 4}) {
    SCOPED_TRACE(dialect);
    EXPECT_FALSE(read_nc("M48\nT1C0.04\n%\nX0Y0\nM30\n", dialect, true));
    EXPECT_TRUE(box_mentions(nc_dialect_name(dialect)));
    EXPECT_TRUE(element_lines().empty());
    platform::headless_ui().reset();
  }
}

TEST_F(NcReaderTest, TruncatedAndRandomInputNeverCrashes) {
  const std::string program =
      "M48\nINCH,TZ\nT1C0.04\n%\nT1\nX0Y0\nM25\nX1000Y0\nM01\nM02X0Y1000M80\nM08\nX0Y0G85X500Y0\nM97,AB\nX1Y1\nM30\n";
  for (size_t n = 0; n <= program.size(); ++n) {
    if (read_nc(program.substr(0, n))) {
      clear_database(true, false);
    } else {
      EXPECT_TRUE(element_lines().empty()) << n;
    }
    platform::headless_ui().reset();
  }
  std::mt19937 random(20261214);
  const std::string alphabet = "0123456789XYTMGRCV%$;,.-+ \nWIJANPDZ/";
  for (int run = 0; run < 60; ++run) {
    std::string text;
    const bool printable = run % 2 == 0;
    for (int k = 0; k < 600; ++k)
      text += printable ? alphabet[random() % alphabet.size()] : static_cast<char>(random() & 0xFF);
    if (read_nc(text, run % 3)) {
      clear_database(true, false);
    } else {
      EXPECT_TRUE(element_lines().empty()) << run;
    }
    platform::headless_ui().reset();
  }
}

}  // namespace

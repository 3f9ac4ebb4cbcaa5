// Rout reading of the NC reader: routing paths from Excellon and Sieb & Meyer rout blocks against
// hand-computed centre lines, arcs, tools, cutter sides, leads and numbers; the public rout fixtures
// against the coordinates of their SVG renders; plunges as holes; bad and truncated rout programs.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/tests/gerber_test_support.h"
#include "formats/tests/nc_test_support.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/units.h"

namespace {

struct PATH_SEEN {
  uint32_t tool = 0;
  int compensation = 0;
  uint32_t number = 0;
  std::string line;  // the centre line as poly_text writes it
  const pkPOLY_D* record = nullptr;
};

void collect_paths(const BUCKET_HEAD* head, std::vector<PATH_SEEN>& out) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) collect_paths(b->block, out);
    if (b->type != EL_PATH) continue;
    for (const EL_REC* r = b->first; r; r = r->next) {
      const auto* p = static_cast<const pkPOLY_D*>(r);
      EXPECT_EQ(b->aperture, p->tool);
      out.push_back({p->tool, p->compensation(), p->extra, poly_text(p->line), p});
    }
  }
}

// The paths of layer 1 in the order of their numbers.
std::vector<PATH_SEEN> paths() {
  std::vector<PATH_SEEN> out;
  for (const SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next) collect_paths(s, out);
  std::sort(out.begin(), out.end(), [](const PATH_SEEN& a, const PATH_SEEN& b) { return a.number < b.number; });
  return out;
}

std::vector<std::string> pad_lines() {
  std::vector<std::string> out;
  for (const std::string& line : element_lines()) {
    const size_t pad = line.find("PAD ");
    if (pad != std::string::npos) out.push_back(line.substr(pad, line.find(" net=") - pad));
  }
  std::sort(out.begin(), out.end());
  return out;
}

lPOINT travel_start(const lSEG& s) { return travel_ends(s).p1(); }
lPOINT travel_end(const lSEG& s) { return travel_ends(s).p2(); }

class NcRoutReaderTest : public GerberTest {
 protected:
  void SetUp() override {
    GerberTest::SetUp();
    import_options.nc_format = NC_FORMAT();
    import_run.rout_path_number = 0;
  }
  void TearDown() override {
    import_run.rout_path_number = 0;
    GerberTest::TearDown();
  }

  bool read_nc(const std::string& text, int dialect = 0) {
    import_options.nc_format.dialect = static_cast<int8_t>(dialect);
    const std::string path = folder_ / "rout.drl";
    write_test_file(path, text);
    return read_nc_file(path);
  }
  bool read_nc_file(const std::string& path) { return read_nc_import_file(path); }
};

// An Excellon rout program in inch, 2.4 trailing zeros kept, tool 1 of 0.05 inch.
std::string excellon(const std::string& body) {
  return "M48\nINCH,TZ\nT1C0.05\nT2C0.02\n%\nG90\nT1\n" + body + "M30\n";
}

// A Sieb & Meyer program in format 3000 (metric 3.3), tools 1 and 2 of 1 and 0.5 mm.
std::string sieb_meyer(const std::string& body, int format = 3000) {
  return str_printf("%%%%%d\n", format) + body + "M30\n$\nT1D100\nT2D50\n";
}

// ---- Public fixtures -------------------------------------------------------------------------------

TEST_F(NcRoutReaderTest, PublicRouteFixturesMatchTheirRenders) {
  // linear-route.svg: "M125 375 375 125 625 375" in a 750 x 500 mil view with the 250 mil tool's
  // half width as margin: the tool centre runs (0,0) (250,250) (500,0) mils.
  ASSERT_TRUE(read_nc_file(test_data("nc/linear-route.drl")));
  std::vector<PATH_SEEN> p = paths();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].line, "open 0,0 250000,250000 500000,0");
  EXPECT_EQ(p[0].tool, 1u);
  EXPECT_EQ(p[0].compensation, COMPENSATION_NONE);
  EXPECT_EQ(nc_tool_table.size[1], 250000u);
  EXPECT_TRUE(pad_lines().empty());
  clear_database(true, false);

  import_run.rout_path_number = 0;  // a new import run
  // arc-route.svg: two strokes (the G00 between them lifts the tool), each a clockwise quarter
  // ("A250 250 0 0 1") and a counter-clockwise one ("0 0 0"), view height 750 mils: y = 625 - svg y.
  ASSERT_TRUE(read_nc_file(test_data("nc/arc-route.drl")));
  p = paths();
  ASSERT_EQ(p.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const int32_t x0 = 750000 * k;
    EXPECT_EQ(p[k].number, static_cast<uint32_t>(k + 1));
    const std::vector<lSEG> segs = path_segments(*const_cast<pkPOLY_D*>(p[k].record), false);
    ASSERT_EQ(segs.size(), 2u);
    // Clockwise about (250, 0) from (0, 0) to (250, 250), then counter-clockwise about (250, 500).
    EXPECT_TRUE(segs[0].is_arc() && !segs[0].is_ccw());
    EXPECT_EQ(segs[0].centre(), (lPOINT{x0 + 250000, 0}));
    EXPECT_EQ(segs[0].r, 250000);
    EXPECT_EQ(travel_start(segs[0]), (lPOINT{x0, 0}));
    EXPECT_EQ(travel_end(segs[0]), (lPOINT{x0 + 250000, 250000}));
    EXPECT_TRUE(segs[1].is_arc() && segs[1].is_ccw());
    EXPECT_EQ(segs[1].centre(), (lPOINT{x0 + 250000, 500000}));
    EXPECT_EQ(travel_end(segs[1]), (lPOINT{x0 + 500000, 500000}));
    EXPECT_NEAR(const_cast<pkPOLY_D*>(p[k].record)->length(), M_PI * 250000, 2);
  }
}

// What a read left on layer 1: "T<tool> <side> <centre line>" per path, then the holes.
struct ROUT_RESULT {
  std::vector<std::string> paths;
  std::vector<std::string> pads;
};

ROUT_RESULT result() {
  ROUT_RESULT out;
  static const char* const sides[] = {"none", "left", "right"};
  for (const PATH_SEEN& p : paths())
    out.paths.push_back(str_printf("T%u %s %s", p.tool, sides[p.compensation], p.line.c_str()));
  out.pads = pad_lines();
  return out;
}

TEST_F(NcRoutReaderTest, ExcellonContours) {
  struct CASE {
    const char* what;
    const char* body;
    std::vector<std::string> paths, pads;
  } cases[] = {
      {"M15 ... M16 around a square with G41: closed, left",
       "G00X0Y0\nM15\nG41\nG01X5000Y0\nX5000Y5000\nX0Y5000\nX0Y0\nM16\nG40\nG05\n",
       {"T1 left closed 0,0 500000,0 500000,500000 0,500000"},
       {}},
      {"G42 on the first move: right",
       "G00X0Y0\nM15\nG01X5000Y0G42\nX5000Y5000\nX0Y0\nM16\n",
       {"T1 right closed 0,0 500000,0 500000,500000"},
       {}},
      {"without M15 and M16 (as the public fixtures): a rapid lifts the tool, the end of the program too",
       "G00X0Y0\nG01X1000Y0\nX2000Y1000\nG00X0Y3000\nG01X0Y4000\n",
       {"T1 none open 0,0 100000,0 200000,100000", "T1 none open 0,300000 0,400000"},
       {}},
      {"a plunge without a cut is a hole: G00 then M16, M15 then M16; rapids alone drill nothing",
       "G00X5000Y5000\nM16\nG00X6000Y5000\nM15\nM16\nG00X7000Y0\nG00X8000Y0\nG05\n",
       {},
       {"PAD D501 500000 500000", "PAD D501 600000 500000"}},
      {"a tool change ends the contour: each part keeps the tool that cut it",
       "G00X0Y0\nG01X1000Y0\nT2\nG00X0Y1000\nG01X1000Y1000\nM16\n",
       {"T1 none open 0,0 100000,0", "T2 none open 0,100000 100000,100000"},
       {}},
      {"a cusp keeps its tip: the arc ends tangent to the line that turns back from it, twice",
       "G00X10000Y25000\nM15\nG01X0Y25000\nX0Y15000\nG02X10000Y25000A10000\nM16\n",
       {"T1 none closed 1000000,2500000 0,2500000 A(1000000,1500000,1000000,cw) 0,1500000"},
       {}},
      {"an out-and-back cut stays open",
       "G00X0Y0\nM15\nG01X3000Y0\nX0Y0\nM16\n",
       {"T1 none open 0,0 300000,0 0,0"},
       {}},
      {"G05 leaves rout mode: the next coordinates are holes",
       "G00X0Y0\nG01X1000Y0\nG05\nX3000Y3000\n",
       {"T1 none open 0,0 100000,0"},
       {"PAD D501 300000 300000"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_nc(excellon(c.body)));
    const ROUT_RESULT r = result();
    EXPECT_EQ(r.paths, c.paths);
    EXPECT_EQ(r.pads, c.pads);
    clear_database(true, false);
  }
}

TEST_F(NcRoutReaderTest, ExcellonArcs) {
  // Each arc from (0, 0) to (0.2, 0) inch; the centre line lists the arc pieces split at the axes.
  struct CASE {
    const char* what;
    const char* move;
    const char* line;
  } cases[] = {
      {"A radius: clockwise, the centre on the right of the chord; the chord is a diameter here", "G02X2000Y0A1000",
       "open A(100000,0,100000,cw) 0,0 A(100000,0,100000,cw) 100000,100000 200000,0"},
      {"a negative A takes the other centre: more than half a turn", "G02X2000Y0A-1500",
       "open A(100000,111803,150000,cw) 0,0 A(100000,111803,150000,cw) -50000,111803 A(100000,111803,150000,cw) "
       "100000,261803 A(100000,111803,150000,cw) 250000,111803 200000,0"},
      {"G03 with a negative A", "G03X2000Y0A-1500",
       "open A(100000,-111803,150000,ccw) 0,0 A(100000,-111803,150000,ccw) -50000,-111803 "
       "A(100000,-111803,150000,ccw) 100000,-261803 A(100000,-111803,150000,ccw) 250000,-111803 200000,0"},
      {"a chord longer than two radii: centred on the chord's middle", "G02X2000Y0A500",
       "open A(100000,0,100000,cw) 0,0 A(100000,0,100000,cw) 100000,100000 200000,0"},
      {"a zero radius is a straight move, and so are the moves after it", "G02X2000Y0A0\nX2000Y2000",
       "open 0,0 200000,0 200000,200000"},
      {"I, J: the centre's offset from the start, a quarter turn", "G02X2000Y0I1000J-1000",
       "open A(100000,-100000,141421,cw) 0,0 A(100000,-100000,141421,cw) 100000,41421 200000,0"},
      {"I, J beyond half a turn keep the long way round", "G02X2000Y0I1000J1000",
       "open A(100000,100000,141421,cw) 0,0 A(100000,100000,141421,cw) -41421,100000 A(100000,100000,141421,cw) "
       "100000,241421 A(100000,100000,141421,cw) 241421,100000 200000,0"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_nc(excellon(std::string("G00X0Y0\n") + c.move + "\nM16\n")));
    EXPECT_EQ(result().paths, std::vector<std::string>{std::string("T1 none ") + c.line});
    clear_database(true, false);
  }
}

struct LEAD_SEEN {
  int32_t kind;
  lPOINT entry, in_from, out_to;
  bool arc;
};

LEAD_SEEN lead_of(const pkPOLY_D& p) {
  return {p.lead.kind, p.entry, travel_start(p.lead_in), travel_end(p.lead_out), p.lead_in.is_arc()};
}

TEST_F(NcRoutReaderTest, ExcellonCirclesWithArcLeads) {
  // Radius 0.5 inch about (1, 1) inch with the 0.05 inch tool: the cut runs inside at radius 0.475.
  ASSERT_TRUE(read_nc(excellon("G32X10000Y10000A5000\nG33X10000Y10000A5000\nG32X0Y0A1000\n")));
  const std::vector<PATH_SEEN> p = paths();
  ASSERT_EQ(p.size(), 3u);
  struct WANT {
    const char* line;
    int compensation;
    LEAD_SEEN lead;
  } want[] = {
      // G32: clockwise, right; the lead-in comes from 0.1 inch below and to the left of the top and
      // the lead-out leaves the bottom (half the circle on) the same way.
      {"closed A(1000000,1000000,500000,cw) 1500000,1000000 A(1000000,1000000,500000,cw) 1000000,500000 "
       "A(1000000,1000000,500000,cw) 500000,1000000 A(1000000,1000000,500000,cw) 1000000,1500000",
       COMPENSATION_RIGHT,
       {LEAD_ARC, {1000000, 1475000}, {900000, 1375000}, {900000, 625000}, true}},
      // G33: counter-clockwise, left; the lead from the right.
      {"closed A(1000000,1000000,500000,ccw) 1500000,1000000 A(1000000,1000000,500000,ccw) 1000000,1500000 "
       "A(1000000,1000000,500000,ccw) 500000,1000000 A(1000000,1000000,500000,ccw) 1000000,500000",
       COMPENSATION_LEFT,
       {LEAD_ARC, {1000000, 1475000}, {1100000, 1375000}, {1100000, 625000}, true}},
      // Radius 0.1 inch (not above 100,000 units): the plain lead at the outline's first vertex.
      {"closed A(0,0,100000,cw) 100000,0 A(0,0,100000,cw) 0,-100000 A(0,0,100000,cw) -100000,0 A(0,0,100000,cw) "
       "0,100000",
       COMPENSATION_RIGHT,
       {LEAD_STRAIGHT, {75000, 0}, {75000, 0}, {75000, 0}, false}},
  };
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(p[k].line, want[k].line);
    EXPECT_EQ(p[k].compensation, want[k].compensation);
    const LEAD_SEEN got = lead_of(*p[k].record);
    EXPECT_EQ(got.kind, want[k].lead.kind);
    EXPECT_EQ(got.entry, want[k].lead.entry);
    EXPECT_EQ(got.in_from, want[k].lead.in_from);
    EXPECT_EQ(got.out_to, want[k].lead.out_to);
    EXPECT_EQ(got.arc, want[k].lead.arc);
  }
  // The overlap puts the exit half the cut circle on: the bottom.
  EXPECT_EQ(travel_start(p[0].record->lead_out), (lPOINT{1000000, 525000}));
  EXPECT_NEAR(p[0].record->lead.overlap, 2 * M_PI * 475000 / (2 * 50000), 1e-3);
}

TEST_F(NcRoutReaderTest, SiebMeyerCannedCycles) {
  set_unit_globals(UNIT_MM);
  // Circles of radius 3 mm and rectangles about (10, 10) mm with the 1 mm tool.
  struct CASE {
    const char* block;
    const char* direction;
    int compensation;
    lPOINT entry;
    lPOINT lead_from;
  } cases[] = {
      {"G45X10000Y10000R3000", "ccw", COMPENSATION_LEFT, {1250000, 1000000}, {1250000, 1000000}},   // inside
      {"G46X10000Y10000R3000", "cw", COMPENSATION_RIGHT, {1250000, 1000000}, {1250000, 1000000}},   // inside
      {"G47X10000Y10000R3000", "ccw", COMPENSATION_RIGHT, {1350000, 1000000}, {1350000, 1000000}},  // outside
      {"G48X10000Y10000R-3000", "cw", COMPENSATION_LEFT, {1350000, 1000000}, {1350000, 1000000}},   // outside
      // G49: 4 x 2 mm by I and J, counter-clockwise, left (inside); a straight lead down from the
      // middle of the cut's top edge by a quarter of the height plus a quarter of the tool.
      {"G49X10000Y10000I4000J2000", "ccw", COMPENSATION_LEFT, {1000000, 1050000}, {1000000, 975000}},
      // G50: 3 x 3 mm by R, clockwise, right (inside).
      {"G50X10000Y10000R3000", "cw", COMPENSATION_RIGHT, {1000000, 1100000}, {1000000, 1000000}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.block);
    ASSERT_TRUE(read_nc(sieb_meyer(std::string("T1\n") + c.block + "\n"), 2));
    const std::vector<PATH_SEEN> p = paths();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].compensation, c.compensation);
    pkPOLY_D& path = *const_cast<pkPOLY_D*>(p[0].record);
    EXPECT_STREQ(path.direction_text(), std::string(c.direction) == "cw" ? "CW" : "CCW");
    EXPECT_EQ(path.entry, c.entry);
    EXPECT_EQ(travel_start(path.lead_in), c.lead_from);
    EXPECT_TRUE(pad_lines().empty());
    clear_database(true, false);
  }
  // The rectangles' corners.
  ASSERT_TRUE(read_nc(sieb_meyer("T1\nG49X10000Y10000I4000J2000\nG50X10000Y10000R3000\n"), 2));
  EXPECT_EQ(result().paths,
            (std::vector<std::string>{"T1 left closed 800000,900000 1200000,900000 1200000,1100000 800000,1100000",
                                      "T1 right closed 850000,1150000 1150000,1150000 1150000,850000 850000,850000"}));
}

TEST_F(NcRoutReaderTest, SiebMeyerContours) {
  set_unit_globals(UNIT_MM);
  struct CASE {
    const char* what;
    int format;
    const char* body;
    std::vector<std::string> paths, pads;
  } cases[] = {
      {"the tool's first point is drilled, G01 routs from there; a tool change ends the contour",
       3000,
       "T1\nX0Y0\nG01X10000Y0\nX10000Y10000\nX0Y0\nT2\nX50000Y0\n",
       {"T1 none closed 0,0 1000000,0 1000000,1000000"},
       {"PAD D501 0 0", "PAD D502 5000000 0"}},
      {"from 3000 I, J place the centre from the start",
       3000,
       "T1\nX0Y0\nG02X2000Y0I1000J1000\n",
       {"T1 none open A(100000,100000,141421,cw) 0,0 A(100000,100000,141421,cw) -41421,100000 "
        "A(100000,100000,141421,cw) 100000,241421 A(100000,100000,141421,cw) 241421,100000 200000,0"},
       {"PAD D501 0 0"}},
      {"below 3000 I, J give the radius only: the shorter arc",
       1002,
       "T1\nX0Y0\nG02X2000Y0I1000J1000\n",
       {"T1 none open A(100000,-100000,141421,cw) 0,0 A(100000,-100000,141421,cw) 100000,41421 200000,0"},
       {"PAD D501 0 0"}},
      {"a copy under M70 (negate X) turns arcs and the cutter side round",
       3000,
       "T1\nX1000Y0\nG41\nG02X3000Y0I1000J0\nM70X10000Y0\n",
       {"T1 right open A(800000,0,100000,ccw) 900000,0 A(800000,0,100000,ccw) 800000,100000 700000,0"},
       {"PAD D501 900000 0"}},
      {"a point routed to where the tool stands is a plunge: a hole at the contour's end",
       3000,
       "T1\nX1000Y1000\nG01X1000Y1000\nT2\n",
       {},
       {"PAD D501 100000 100000", "PAD D501 100000 100000"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_nc(sieb_meyer(c.body, c.format), 2));
    const ROUT_RESULT r = result();
    EXPECT_EQ(r.paths, c.paths);
    EXPECT_EQ(r.pads, c.pads);
    clear_database(true, false);
  }
}

TEST_F(NcRoutReaderTest, PathNumbersRunAcrossFilesOfARun) {
  const std::string two_paths = excellon("G00X0Y0\nG01X1000Y0\nG00X0Y1000\nG01X1000Y1000\nM16\n");
  // A job without tools numbers from 1; a second file of the run goes on.
  nc_tool_table.reset();
  compute_rout_path_number_base();
  ASSERT_TRUE(read_nc(two_paths));
  ASSERT_TRUE(read_nc(two_paths));
  std::vector<uint32_t> numbers;
  for (const PATH_SEEN& p : paths()) numbers.push_back(p.number);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
  // The next run starts at the next ten above the job's highest number.
  compute_rout_path_number_base();
  ASSERT_TRUE(read_nc(two_paths));
  numbers.clear();
  for (const PATH_SEEN& p : paths()) numbers.push_back(p.number);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 11, 12}));
}

TEST_F(NcRoutReaderTest, ToolOfAnotherSizeIsReplacedByARoutTool) {
  // The job drills with tool 1 of 0.03 inch; with autotranscode the next file's tool 1 of 0.05 inch
  // keeps its own aperture for holes, and its rout goes to a rout tool of 0.05 inch.
  ASSERT_TRUE(read_nc("M48\nINCH,TZ\nT1C0.03\n%\nT1\nX5000Y5000\nM30\n"));
  import_options.flags |= IMPF_AUTO_TRANSCODE;
  const int before = transcode_counts.tools + transcode_counts.total_tools;
  ASSERT_TRUE(read_nc(excellon("G00X0Y0\nG01X1000Y0\nM16\nG00X0Y1000\nG01X1000Y1000\nM16\n")));
  const std::vector<PATH_SEEN> p = paths();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NE(p[0].tool, 1u);
  EXPECT_EQ(p[1].tool, p[0].tool);
  EXPECT_EQ(nc_tool_table.size[p[0].tool], 50000u);
  EXPECT_EQ(nc_tool_table.type[p[0].tool], TOOL_ROUT);
  EXPECT_EQ(nc_tool_table.size[1], 30000u);
  EXPECT_EQ(transcode_counts.tools + transcode_counts.total_tools - before, 1);
  // Holes of the file's tool keep drilling with its own size.
  ASSERT_TRUE(read_nc(excellon("X2000Y2000\n")));
  EXPECT_EQ(paths().size(), 2u);
}

TEST_F(NcRoutReaderTest, BadRoutInputLeavesTheJobAsItWas) {
  // A coordinate out of range in a rout move: error 4, no path staged, the numbering as it was.
  import_run.rout_path_number = 7;
  EXPECT_FALSE(read_nc(excellon("G00X0Y0\nG01X1000Y0\nG00X0Y1000\nG01X123456789012345678901234567890Y0\n")));
  EXPECT_TRUE(box_mentions("Coordinate exceeds largest allowed value"));
  EXPECT_TRUE(element_lines().empty());
  EXPECT_EQ(import_run.rout_path_number, 7);
  EXPECT_EQ(nc_tool_table.type[1], TOOL_UNDEFINED);
  platform::headless_ui().reset();

  // Every prefix of a rout program: read, or refused with nothing staged.
  const std::string program = excellon(
      "G00X0Y0\nM15\nG41\nG01X5000Y0\nG02X5000Y5000A2500\nG03X0Y5000I-2500J0\nX0Y0\nM16\nG40\nG32X9000Y9000A2000\n"
      "G00X1000Y1000\nM16\nG05\n");
  for (size_t n = 0; n <= program.size(); ++n) {
    if (!read_nc(program.substr(0, n))) {
      EXPECT_TRUE(element_lines().empty()) << n;
    }
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  const std::string sm = sieb_meyer(
      "T1\nX0Y0\nG01X1000Y0\nG02X2000Y1000I0J1000\nG45X5000Y5000R2000\nG49X9000Y9000I2000J1000\n"
      "T2\nX0Y0\nM70X20000Y0\n");
  for (size_t n = 0; n <= sm.size(); ++n) {
    if (!read_nc(sm.substr(0, n), 2)) {
      EXPECT_TRUE(element_lines().empty()) << n;
    }
    clear_database(true, false);
    platform::headless_ui().reset();
  }
}

}  // namespace

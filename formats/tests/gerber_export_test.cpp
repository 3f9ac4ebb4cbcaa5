#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/aperture_output.h"
#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/gerber_reader.h"
#include "formats/gerber_writer.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/transcode.h"
#include "model/units.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/clock.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "utility/testing/comma_locale.h"
#include "utility/testing/test_files.h"

namespace {

class GerberExport : public ::testing::Test {
 protected:
  void SetUp() override {
    export_settings.rs274x_options(0) = 0;  // no time stamp, no environment comments
    export_settings.header_folder = folder.path();
  }
  void TearDown() override {
    clear_database(true, false);
    settings_block.reset_defaults();
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
    platform::headless_ui().reset();
    platform::headless_cancel().reset();
  }

  // Exports the marked layers into one file and returns its bytes.
  std::string export_to(int format, const std::string& name = "out.gbr") {
    const std::string path = folder / name;
    EXPECT_TRUE(export_files(path, format));
    return read_test_file(path);
  }

  TEST_FOLDER folder;
};

uint32_t aperture(int32_t dcode, APERTURE_SHAPE shape) {
  set_dcode_shape(dcode, shape);
  return dcode_index(dcode);
}

APERTURE_SHAPE shape(uint8_t type, int32_t first, int32_t second = 0) {
  APERTURE_SHAPE s(type, first);
  s.second_size = second;
  return s;
}

void pad(int layer, int32_t ordinal, uint32_t ap, int32_t x, int32_t y) {
  find_or_create_bucket({0, layer, ordinal}, EL_PAD, ap);
  add_pad_record(x, y);
}

void trace(int layer, int32_t ordinal, uint32_t ap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  find_or_create_bucket({0, layer, ordinal}, EL_TRACE, ap);
  add_trace_record(x1, y1, x2, y2);
}

// A clockwise arc record about (cx, cy) from start to end (relative ends).
void arc(int layer, uint32_t ap, int32_t cx, int32_t cy, lPOINT s, lPOINT e, int32_t r) {
  lSEG seg;
  seg.x1 = s.x, seg.y1 = s.y, seg.x2 = e.x, seg.y2 = e.y, seg.cx = cx, seg.cy = cy, seg.r = r;
  seg.flags = SEG_ARC | SEG_NORMALIZED;
  seg.compute_quadrant_mask();
  ARC_WORDS w;
  set_arc_words(w, seg);
  find_or_create_bucket({0, layer, 1}, EL_ARC, ap);
  add_arc_record(w);
}

void polygon(int layer, std::vector<std::vector<lPOINT>> outlines) {
  lPOLY* chain = nullptr;
  lPOLY** tail = &chain;
  for (const auto& o : outlines) {
    *tail = make_poly(o);
    tail = &(*tail)->next;
  }
  current_el_handle.layer = layer;
  current_el_handle.ordinal = 1;
  target_database = 0;
  add_polygon_element(new_polygroup(chain, NO_NET), nullptr);
  target_database = 2;
}

void mark(int layer) { layer_attrs[layer].cfg.state |= LAYER_MARKED; }

}  // namespace

// A small board: two joined traces, a pad at a negative coordinate, a square with a square hole and
// a half circle.
void small_board() {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 50000, 20000));
  const uint32_t d11 = aperture(11, shape(SHAPE_RECT, 60000, 30000));
  trace(1, 1, d10, 0, 0, 1000000, 0);
  trace(1, 1, d10, 1000000, 0, 1000000, 500000);
  pad(1, 1, d11, -1250000, 2000000);
  polygon(1, {{{0, 0}, {3000000, 0}, {3000000, 3000000}, {0, 3000000}},
              {{1000000, 1000000}, {1000000, 2000000}, {2000000, 2000000}, {2000000, 1000000}}});
  arc(1, d10, 0, 0, {0, 500000}, {0, -500000}, 500000);
  mark(1);
}

TEST_F(GerberExport, ExtendedGoldenFiles) {
  small_board();
  const std::string head = "%FSLAX25Y25*%\r\n%MOIN*%\r\n%IPPOS*%\r\n%ADD10C,0.05X0.02*%\r\n%ADD11R,0.06X0.03*%\r\n";
  // Options 0: one-digit codes, blocks run on; the hole is a clear region between two dark levels;
  // the second trace joins the first without a move.
  EXPECT_EQ(export_to(EXPORT_EXTENDED),
            head +
                "\r\n%LPD*%\r\nX0Y0D2*G36*G1X0Y0D2*X300000D1*Y300000*X0*Y0*G37*"
                "\r\n%LPC*%\r\nX0Y0D2*G36*G1X100000Y100000D2*Y200000D1*X200000*Y100000*X100000*G37*"
                "\r\n%LPD*%\r\nX0Y0D2*D10*G1X100000Y50000D2*Y0D1*X0*"
                "D10*G75*G1X0Y50000D2*G2X0Y-50000I0J-50000D1*D11*G1X-125000Y200000D3*X0Y0D2*M02*");

  // Options 0x14: two-digit codes, a line per block.
  export_settings.export_options() = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS;
  EXPECT_EQ(export_to(EXPORT_EXTENDED),
            head +
                "\r\n%LPD*%\r\nX0Y0D02*\r\nG36*\r\nG01X0Y0D02*\r\nX300000D01*\r\nY300000*\r\nX0*\r\nY0*\r\nG37*\r\n"
                "\r\n%LPC*%\r\nX0Y0D02*\r\nG36*\r\nG01X100000Y100000D02*\r\nY200000D01*\r\nX200000*\r\nY100000*\r\n"
                "X100000*\r\nG37*\r\n"
                "\r\n%LPD*%\r\nX0Y0D02*\r\nD10*\r\nG01X100000Y50000D02*\r\nY0D01*\r\nX0*\r\n"
                "D10*\r\nG75*\r\nG01X0Y50000D02*\r\nG02X0Y-50000I0J-50000D01*\r\n"
                "D11*\r\nG01X-125000Y200000D03*\r\nX0Y0D02*\r\nM02*\r\n");

  // Strips: the square cut open along the hole's middle line, two regions without a hole;
  // single-quadrant arcs in two pieces with unsigned I and J.
  export_settings.export_options() = EXPORT_TWO_DIGITS | EXPORT_LINE_ENDS | EXPORT_STRIPS;
  export_settings.set_gerber_format({OUTPUT_LEADING_ZEROS | OUTPUT_ABSOLUTE, 2, 5});
  const std::string strips = export_to(EXPORT_EXTENDED);
  EXPECT_NE(strips.find("G36*\r\nG01X0Y150000D02*\r\nX100000D01*\r\nY200000*\r\nX200000*\r\nY150000*\r\n"
                        "X300000*\r\nY300000*\r\nX0*\r\nY150000*\r\nG37*\r\n"
                        "G36*\r\nG01X300000Y150000D02*\r\nX200000D01*\r\nY100000*\r\nX100000*\r\nY150000*\r\n"
                        "X0*\r\nY0*\r\nX300000*\r\nY150000*\r\nG37*\r\n"),
            std::string::npos)
      << strips;
  EXPECT_EQ(strips.find("%LPC*%"), std::string::npos);
  EXPECT_NE(strips.find("G74*\r\nG01X0Y50000D02*\r\nG02X50000Y0I0J50000D01*\r\nX0Y-50000I50000J0*\r\n"),
            std::string::npos)
      << strips;
}

namespace {

// A C-shaped outline opening to the right, with a hole in its upper arm and two holes side by side
// in its lower arm, moved by (d, d): a straight slit from the outline's corner to the upper hole
// would run across the opening and through the left lower hole.
std::vector<std::vector<lPOINT>> c_shape(int32_t d) {
  const auto rect = [d](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return std::vector<lPOINT>{{x0 + d, y0 + d}, {x1 + d, y0 + d}, {x1 + d, y1 + d}, {x0 + d, y1 + d}};
  };
  std::vector<lPOINT> outer{{0, 0},
                            {3000000, 0},
                            {3000000, 1000000},
                            {1000000, 1000000},
                            {1000000, 2000000},
                            {3000000, 2000000},
                            {3000000, 3000000},
                            {0, 3000000}};
  for (lPOINT& q : outer) q = {q.x + d, q.y + d};
  return {outer, rect(200000, 300000, 600000, 700000), rect(1200000, 300000, 1600000, 700000),
          rect(1800000, 2300000, 2600000, 2700000)};
}
const std::vector<lPOINT> C_HOLE_CENTRES{{400000, 500000}, {1400000, 500000}, {2200000, 2500000}};
constexpr double C_AREA = 9e12 - 2e12 - 0.16e12 - 0.16e12 - 0.32e12;

// In the material of the unmoved C shape.
bool in_c_shape(double x, double y) {
  const auto in = [&](double x0, double y0, double x1, double y1) { return x > x0 && x < x1 && y > y0 && y < y1; };
  const bool hole = in(2e5, 3e5, 6e5, 7e5) || in(1.2e6, 3e5, 1.6e6, 7e5) || in(1.8e6, 2.3e6, 2.6e6, 2.7e6);
  return in(0, 0, 3e6, 3e6) && !in(1e6, 1e6, 3e6, 2e6) && !hole;
}

// Sample points of the C shape's box and a margin, a quarter grid step off every edge and off the
// lines the cutter takes.
template <class FN>
void for_each_c_sample(FN fn) {
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) fn(-100000 + 25000 * i + 12503, -100000 + 25000 * j + 12497);
}

using IPOINT = std::array<int64_t, 2>;

// Pairs of edges of a closed path (its first point repeated at the end) that cross each other;
// edges that run along one another (zero-width channels) or touch do not count. Exact in 64 bits.
int crossing_edge_pairs(const std::vector<IPOINT>& pts) {
  const auto orient = [](const IPOINT& a, const IPOINT& b, const IPOINT& c) {
    const int64_t d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    return (d > 0) - (d < 0);
  };
  int n = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    for (size_t j = i + 2; j + 1 < pts.size(); ++j)
      if (orient(pts[i], pts[i + 1], pts[j]) * orient(pts[i], pts[i + 1], pts[j + 1]) < 0 &&
          orient(pts[j], pts[j + 1], pts[i]) * orient(pts[j], pts[j + 1], pts[i + 1]) < 0)
        ++n;
  return n;
}

bool even_odd(const std::vector<IPOINT>& pts, double x, double y) {
  bool in = false;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const double x0 = static_cast<double>(pts[i][0]), y0 = static_cast<double>(pts[i][1]);
    const double x1 = static_cast<double>(pts[i + 1][0]), y1 = static_cast<double>(pts[i + 1][1]);
    if ((y0 > y) != (y1 > y) && x < x0 + (y - y0) * (x1 - x0) / (y1 - y0)) in = !in;
  }
  return in;
}

double path_area(const std::vector<IPOINT>& pts) {
  double a = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    a += static_cast<double>(pts[i][0] * pts[i + 1][1] - pts[i + 1][0] * pts[i][1]);
  return std::fabs(a) / 2;
}

}  // namespace

// Written in strips, the C shape's regions are simple contours, and read back by our reader they
// cover exactly the group, every hole empty.
TEST_F(GerberExport, SameBytesUnderACommaLocale) {
  small_board();
  FIXED_CLOCK_SCOPE clock(1767225600);  // the MDA header's time stamp
  // The aperture definitions, the list of the basic form and the MDA cursor offset carry decimals.
  export_settings.mda_options() = MDA_CURSOR_OFFSET;
  export_settings.cursor = {1250000, -500000};
  for (const int format : {EXPORT_EXTENDED, EXPORT_BASIC, EXPORT_MDA}) {
    SCOPED_TRACE(format);
    const std::string plain = export_to(format);
    COMMA_LOCALE_SCOPE comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built here";
    EXPECT_EQ(export_to(format), plain) << comma.name();
  }
}

TEST_F(GerberExport, CutRegionsReadBackCoverTheGroup) {
  polygon(1, c_shape(0));
  mark(1);
  export_settings.export_options() = EXPORT_STRIPS;
  const std::string text = export_to(EXPORT_EXTENDED);
  EXPECT_EQ(text.find("%LPC*%"), std::string::npos) << text;
  int regions = 0;
  for (size_t at = text.find("G36*"); at != std::string::npos; at = text.find("G36*", at + 1)) {
    ++regions;
    const size_t end = text.find("G37*", at);
    ASSERT_NE(end, std::string::npos);
    std::vector<IPOINT> pts;
    int64_t x = 0, y = 0;
    for (size_t b = at + 4; b < end;) {
      const size_t e = text.find('*', b);
      const std::string block = text.substr(b, e - b);
      if (size_t k = block.find('X'); k != std::string::npos) x = std::stoll(block.substr(k + 1));
      if (size_t k = block.find('Y'); k != std::string::npos) y = std::stoll(block.substr(k + 1));
      pts.push_back({x, y});
      b = e + 1;
    }
    EXPECT_EQ(crossing_edge_pairs(pts), 0) << "region " << regions << "\n" << text;
  }
  EXPECT_GE(regions, 2);

  clear_database(true, false);
  {
    IMPORT_OPTIONS_SCOPE options;
    current_import_file = IMPORT_FILE();
    current_import_file.path = folder / "out.gbr";
    import_layer_current = 1;
    import_polarity = 0;
    ASSERT_TRUE(ReadGerberFile(nullptr, 0, 0));
    commit_new_elements_quiet(false, true);
    transcode_begin(nullptr);
  }
  std::vector<const lPOLYGROUP*> read;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) {
      EXPECT_EQ(b->type, EL_POLYGON);
      if (b->type == EL_POLYGON)
        for (EL_REC* r = b->first; r; r = r->next) read.push_back(&static_cast<const POLY_REC*>(r)->group);
    }
  ASSERT_FALSE(read.empty());
  double have = 0;
  for (const lPOLYGROUP* g : read) have += std::fabs(g->area());
  EXPECT_NEAR(have, C_AREA, C_AREA * 1e-9);
  int wrong = 0;
  for_each_c_sample([&](int32_t x, int32_t y) {
    int covered = 0;
    for (const lPOLYGROUP* g : read) covered += g->contains_point(x, y) ? 1 : 0;
    if (covered != (in_c_shape(x, y) ? 1 : 0) && ++wrong <= 5) ADD_FAILURE() << x << " " << y << " covered " << covered;
  });
  for (const lPOINT& centre : C_HOLE_CENTRES)
    for (const lPOLYGROUP* g : read) EXPECT_FALSE(g->contains_point(centre.x, centre.y)) << centre.x << " " << centre.y;
}

namespace {

// One region of a Gerber text: its contours and whether it was drawn clear.
struct PAINTED_REGION {
  bool clear = false;
  std::vector<std::vector<IPOINT>> contours;
};

// The regions of a Gerber text in drawing order, with absolute coordinates as written. Only what the
// island fixtures and their exports hold: straight edges, LP levels, regions.
std::vector<PAINTED_REGION> painted_regions(const std::string& text) {
  std::vector<PAINTED_REGION> regions;
  bool clear = false, in_region = false;
  int64_t x = 0, y = 0;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\r' || text[at] == '\n') {
      ++at;
      continue;
    }
    if (text[at] == '%') {
      const size_t end = text.find('%', at + 1);
      if (text.compare(at + 1, 2, "LP") == 0) clear = text[at + 3] == 'C';
      at = end + 1;
      continue;
    }
    const size_t end = text.find('*', at);
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end - at);
    at = end + 1;
    if (block.rfind("G04", 0) == 0) continue;
    EXPECT_EQ(block.find_first_of("IJ"), std::string::npos) << "no arcs in these fixtures: " << block;
    if (block.find("G36") != std::string::npos) {
      in_region = true;
      regions.push_back({clear, {}});
      continue;
    }
    if (block.find("G37") != std::string::npos) {
      in_region = false;
      continue;
    }
    const size_t xk = block.find('X'), yk = block.find('Y');
    if (xk != std::string::npos) x = std::stoll(block.substr(xk + 1));
    if (yk != std::string::npos) y = std::stoll(block.substr(yk + 1));
    if (!in_region || (xk == std::string::npos && yk == std::string::npos)) continue;
    const bool move = block.find("D02") != std::string::npos || block.find("D2") != std::string::npos;
    auto& contours = regions.back().contours;
    if (move || contours.empty()) contours.emplace_back();
    contours.back().push_back({x, y});
  }
  return regions;
}

// Whether (x, y) is dark after every region was drawn in its order.
bool painted_dark(const std::vector<PAINTED_REGION>& regions, double x, double y) {
  bool dark = false;
  for (const PAINTED_REGION& r : regions) {
    bool inside = false;
    for (std::vector<IPOINT> c : r.contours) {
      c.push_back(c.front());
      inside = inside != even_odd(c, x, y);
    }
    if (inside) dark = !r.clear;
  }
  return dark;
}

}  // namespace

// Regions that lie in the holes of other regions, the pour first as CAD tools write it: whether holes
// become clear levels or are cut open, every point dark in the original is dark in the export and no
// other. Read by painting the regions in order, a lost island shows as original copper gone.
TEST_F(GerberExport, RegionsInHolesKeepTheirCopper) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::string names[] = {"island-in-hole", "nested-three-deep", "islands-in-several-holes", "interlocked-rings"};
  for (const std::string& name : names) {
    const std::string path = std::string(FORMATS_TEST_DATA) + "/export-islands/" + name + ".gbr";
    const std::vector<PAINTED_REGION> original = painted_regions(read_test_file(path));
    for (const uint8_t options : {uint8_t{0}, uint8_t{EXPORT_STRIPS}}) {
      clear_database(true, false);
      CFile_List list;
      list.names = {path};
      ASSERT_TRUE(import_file_list_guessed(list)) << name;
      mark(1);
      export_settings.export_options() = options;
      export_settings.set_gerber_format(NUMBER_FORMAT{OUTPUT_LEADING_ZEROS | OUTPUT_ABSOLUTE | OUTPUT_G75, 2, 5});
      const std::string text = export_to(EXPORT_EXTENDED);
      const std::vector<PAINTED_REGION> exported = painted_regions(text);
      int lost = 0, added = 0;
      // A grid of 0.05 inch over the fixtures' 5 inch square, off every edge and bridge line.
      for (int i = 0; i < 104; ++i)
        for (int j = 0; j < 104; ++j) {
          const double x = -10000 + 5000 * i + 1234, y = -10000 + 5000 * j + 2345;
          const bool want = painted_dark(original, x, y), have = painted_dark(exported, x, y);
          lost += want && !have;
          added += have && !want;
        }
      EXPECT_EQ(lost, 0) << name << ", options " << int(options) << "\n" << text;
      EXPECT_EQ(added, 0) << name << ", options " << int(options);
    }
  }
}

// The C shape as the contour record of a custom aperture: the macro's outline statements are simple
// and cover exactly the group.
TEST_F(GerberExport, CutContourMacroCoversTheGroup) {
  PRIM_LIST_BUILDER b("C", 2);
  PRIMITIVE nest;
  nest.polarity = 1;
  nest.type = PRIM_CONTOURS;
  lPOLY* chain = nullptr;
  lPOLY** tail = &chain;
  for (const auto& o : c_shape(-1500000)) {
    *tail = make_poly(o);
    tail = &(*tail)->next;
  }
  nest.contours = new_polygroup(chain, NO_NET);
  b.append(nest);
  APERTURE rec;
  rec.dcode = 10;
  ASSERT_TRUE(set_custom_from_builder(b, rec.shape));
  std::string text;
  {
    XFORM_SCOPE scope;
    output_format.set_number_format({0, 2, 5});
    const std::string path = folder / "ap.txt";
    ASSERT_TRUE(open_data_file(path.c_str(), "wb", 0, false));
    write_aperture_definition(rec);
    ASSERT_TRUE(close_data_file());
    text = read_test_file(path);
  }
  // Outline statements "4,1,n,x,y,...,angle" in inches, back in database units about the C's corner.
  std::vector<std::vector<IPOINT>> outlines;
  for (size_t at = text.find("*\r\n4,1,"); at != std::string::npos; at = text.find("*\r\n4,1,", at + 1)) {
    std::string statement = text.substr(at + 3, text.find('*', at + 3) - at - 3);
    std::vector<double> numbers;
    for (size_t k = 0; k < statement.size();) {
      const size_t e = std::min(statement.find(',', k), statement.size());
      numbers.push_back(std::stod(statement.substr(k, e - k)));
      k = e + 1;
    }
    ASSERT_GE(numbers.size(), 4u);
    const size_t n = static_cast<size_t>(numbers[2]);
    ASSERT_EQ(numbers.size(), 3 + 2 * (n + 1) + 1) << statement;
    std::vector<IPOINT> pts;
    for (size_t k = 0; k <= n; ++k)
      pts.push_back(
          {std::llround(numbers[3 + 2 * k] * 1e6) + 1500000, std::llround(numbers[4 + 2 * k] * 1e6) + 1500000});
    EXPECT_EQ(crossing_edge_pairs(pts), 0) << statement;
    outlines.push_back(pts);
  }
  EXPECT_GE(outlines.size(), 2u) << text;
  double have = 0;
  for (const auto& o : outlines) have += path_area(o);
  EXPECT_NEAR(have, C_AREA, C_AREA * 1e-9);
  int wrong = 0;
  for_each_c_sample([&](int32_t x, int32_t y) {
    int covered = 0;
    for (const auto& o : outlines) covered += even_odd(o, x, y) ? 1 : 0;
    if (covered != (in_c_shape(x, y) ? 1 : 0) && ++wrong <= 5) ADD_FAILURE() << x << " " << y << " covered " << covered;
  });
}

TEST_F(GerberExport, TimeStampAndHeaderFileFromTheSettingsFolder) {
  pad(1, 1, aperture(10, shape(SHAPE_ROUND, 10000)), 0, 0);
  mark(1);
  write_test_file(folder / "GBX_HDR.ADD", "G04 site*\x01\r\n");
  write_test_file("GBX_HDR.ADD", "from the current directory");
  export_settings.rs274x_options(0) = RS274X_TIME_STAMP;
  const std::string text = export_to(EXPORT_EXTENDED);
  std::remove("GBX_HDR.ADD");
  ASSERT_EQ(text.compare(0, 13, "G04 Output by"), 0) << text;
  const size_t second = text.find("*\r\nG04 ") + 7;
  EXPECT_EQ(text.find("*\r\n%FSLAX25Y25*%\r\n"), second + 24) << "the date line is ctime's 24 characters";
  EXPECT_NE(text.find("%IPPOS*%\r\nG04 site*\r\n%ADD10"), std::string::npos) << "control bytes dropped";
  EXPECT_EQ(text.find("current directory"), std::string::npos);
}

TEST_F(GerberExport, NumberFormatsKeepEveryDigitOfNegativeCoordinates) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, -1250000, -10);
  mark(1);
  const struct {
    NUMBER_FORMAT format;
    const char* flash;
  } cases[] = {
      {{OUTPUT_LEADING_ZEROS | OUTPUT_ABSOLUTE | OUTPUT_G75, 2, 5}, "G1X-125000Y-1D3*"},
      {{OUTPUT_ABSOLUTE | OUTPUT_G75, 2, 5}, "G1X-0125Y-0000001D3*"},  // trailing zeros cut, sign kept apart
      {{OUTPUT_LEADING_ZEROS | OUTPUT_ABSOLUTE | OUTPUT_METRIC, 3, 4}, "G1X-317500Y-3D3*"},
  };
  for (const auto& c : cases) {
    export_settings.set_gerber_format(c.format);
    const std::string text = export_to(EXPORT_BASIC);
    EXPECT_NE(text.find(c.flash), std::string::npos) << text;
  }
}

TEST_F(GerberExport, ApertureDefinitions) {
  APERTURE_SHAPE thermal;
  set_thermal_aperture({100000, 80000, 15000, 45.0, 4}, thermal);
  const struct {
    APERTURE_SHAPE shape;
    bool metric;
    const char* text;
  } cases[] = {
      {shape(SHAPE_ROUND, 50000), false, "%ADD10C,0.05*%\r\n"},
      {shape(SHAPE_ROUND, 50000, 20000), false, "%ADD10C,0.05X0.02*%\r\n"},
      {shape(SHAPE_ROUND, 0), false, "%ADD10C,0.0*%\r\n"},
      {shape(SHAPE_SQUARE, 60000), false, "%ADD10R,0.06X0.06*%\r\n"},
      {shape(SHAPE_OBROUND, 60000, 30000), false, "%ADD10O,0.06X0.03*%\r\n"},
      {shape(SHAPE_OCTAGON, 50000), false, "%ADD10P,0.05412X8X22.5*%\r\n"},
      {shape(SHAPE_DIAMOND, 40000), false, "%ADD10P,0.04X4X0*%\r\n"},
      {shape(SHAPE_ROUND, 50000), true, "%ADD10C,1.27*%\r\n"},
      {shape(SHAPE_BLANKED, 50000), false, ""},
      // Without the thermal-primitive option a thermal is its ring (a moire of one ring) and its
      // cuts (cleared centred rectangles).
      {thermal, false,
       "%AMD10*\r\n6,0.0,0.0,0.1,0.01,0.0,1,0.0,0.0,0.0*\r\n21,0,0.106001,0.015,0.0,0.0,135.0*\r\n"
       "21,0,0.106001,0.015,0.0,0.0,45.0*%\r\n%ADD10D10*%\r\n"},
  };
  APERTURE_SHAPE two_cuts;
  set_thermal_aperture({100000, 80000, 15000, 90.0, 2}, two_cuts);
  TEST_FOLDER files;
  auto definition = [&](const APERTURE_SHAPE& s, bool metric) {
    APERTURE rec;
    rec.dcode = 10;
    rec.shape = s;
    XFORM_SCOPE scope;
    output_format.set_number_format({static_cast<uint8_t>(metric ? OUTPUT_METRIC : 0), 2, 5});
    const std::string path = files / "ap.gbr";
    EXPECT_TRUE(open_data_file(path.c_str(), "wb", 0, false));
    write_aperture_definition(rec);
    EXPECT_TRUE(close_data_file());
    return read_test_file(path);
  };
  for (const auto& c : cases) EXPECT_EQ(definition(c.shape, c.metric), c.text) << c.shape.description();
  // With the option, four cuts are the thermal primitive; other cut counts stay the ring and the
  // cleared cuts (two opposite cuts are one line through the centre).
  export_settings.rs274x_options(0) = RS274X_THERMAL_PRIMITIVE;
  EXPECT_EQ(definition(thermal, false), "%AMD10*\r\n7,0,0,0.1,0.08,0.015,45.0*%\r\n%ADD10D10*%\r\n");
  EXPECT_EQ(definition(two_cuts, false),
            "%AMD10*\r\n6,0.0,0.0,0.1,0.01,0.0,1,0.0,0.0,0.0*\r\n21,0,0.106,0.015,0.0,0.0,90.0*%\r\n"
            "%ADD10D10*%\r\n");
}

TEST_F(GerberExport, EnvironmentCommentsAndMdaList) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 50000));
  const uint32_t d11 = aperture(11, shape(SHAPE_OCTAGON, 50000));
  pad(1, 1, d10, 0, 0);
  pad(1, 1, d11, 1000, 0);
  mark(1);
  export_settings.rs274x_options(0) = RS274X_ENVIRONMENT;
  const std::string ext = export_to(EXPORT_EXTENDED);
  EXPECT_NE(ext.find("%ADD10C,0.05*%\r\nG04:---MVTenv:A011:16,0.05,0.0 *\r\n%ADD11P,0.05412X8X22.5*%\r\n"),
            std::string::npos)
      << ext;

  export_settings.mda_options() = MDA_MILS | MDA_CRLF;
  pad(2, 1, d10, 0, 0);
  layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
  mark(2);
  const std::string mda = export_to(EXPORT_MDA);
  EXPECT_NE(mda.find("G04%PAR.%*\r\nG04%MODE=ABS;%*\r\nG04%ZERO=LEADING;%*\r\nG04%UNIT=INCHES;%*\r\n"
                     "G04%FORM=2.5;%*\r\nG04%IMTP=POS;%*\r\nG04%EOP.%*\r\nG04%APR,1000.%*\r\n"
                     "G04%A010:CIR,50.%*\r\n"),
            std::string::npos)
      << mda;
}

TEST_F(GerberExport, StepAndRepeat) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  insert_sr_stack.push({3, 2, 1000000, 500000, 1});
  pad(1, 1, d10, 0, 0);
  insert_sr_stack.clear();
  insert_sr_stack.push({2, 1, -250000, 0, 2});  // a negative step has no SR form
  pad(2, 1, d10, 0, 0);
  insert_sr_stack.clear();
  mark(1);
  export_settings.rs274x_options(0) = RS274X_STEP_REPEAT;
  export_settings.export_options() = EXPORT_STRIPS;
  const std::string sr = export_to(EXPORT_EXTENDED);
  EXPECT_NE(sr.find("%ADD10C,0.01*%"), std::string::npos) << "apertures used only inside blocks are defined";
  EXPECT_NE(sr.find("\r\n%SRX3Y2I1J0.5*%\r\n%LPD*%\r\nX0Y0D2*D10*G1X0Y0D3*%SR*%\r\n%LPD*%\r\nX0Y0D2*"),
            std::string::npos)
      << sr;

  auto flashes = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("D3*"); at != std::string::npos; at = text.find("D3*", at + 1)) ++n;
    return n;
  };
  const std::string basic = export_to(EXPORT_BASIC);
  EXPECT_EQ(flashes(basic), 6u) << basic;
  EXPECT_NE(basic.find("X200000D3*Y50000D3*"), std::string::npos) << basic;

  layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
  mark(2);
  const std::string negative = export_to(EXPORT_EXTENDED);
  EXPECT_EQ(negative.find("%SR"), std::string::npos) << negative;
  EXPECT_NE(negative.find("X-25000D3*"), std::string::npos) << negative;
}

TEST_F(GerberExport, FailedExportLeavesTheOldFileAndNoTemporary) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, 0, 0);
  mark(1);
  const std::string path = folder / "out.gbr";
  write_test_file(path, "old contents");

  // A coordinate too large for the format.
  pad(1, 1, d10, 990000000, 0);
  EXPECT_FALSE(export_files(path, EXPORT_EXTENDED));
  EXPECT_EQ(read_test_file(path), "old contents");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.gbr"}));

  // Cancel.
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_FALSE(export_files(path, EXPORT_EXTENDED));
  EXPECT_EQ(read_test_file(path), "old contents");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.gbr"}));

  // A rename that cannot replace the target (a folder in its place).
  const std::string blocked = folder / "blocked";
  std::filesystem::create_directory(blocked);
  write_test_file(blocked + "/keep", "x");
  clear_database(true, false);
  pad(1, 1, aperture(10, shape(SHAPE_ROUND, 10000)), 0, 0);
  mark(1);
  EXPECT_FALSE(export_files(blocked, EXPORT_EXTENDED));
  EXPECT_EQ(read_test_file(blocked + "/keep"), "x");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.gbr", "blocked"}));
  last_error_number = 0;
}

TEST_F(GerberExport, LayerByLayerFilesAndPolarityMix) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, 0, 0);
  pad(2, 1, d10, 1000, 0);
  pad(3, 1, d10, 2000, 0);
  layer_attrs[1].name = folder / "a.gbr";
  layer_attrs[2].name = folder / "A.GBR";  // the same file, ignoring case
  layer_attrs[3].name = folder / "b.gbr";
  mark(1), mark(2), mark(3);
  EXPECT_TRUE(export_files("", EXPORT_EXTENDED));
  const std::string a = read_test_file(folder / "a.gbr");
  EXPECT_NE(a.find("X0Y0D2*D10*G1X0Y0D3*%ADD10C,0.01*%\r\n\r\n%LPD*%\r\nX0Y0D2*D10*G1X100Y0D3*"), std::string::npos)
      << a;
  EXPECT_NE(read_test_file(folder / "b.gbr").find("X200Y0D3*"), std::string::npos);

  layer_attrs[2].cfg.state |= LAYER_NEGATIVE;
  EXPECT_FALSE(export_files("", EXPORT_EXTENDED));
  EXPECT_EQ(last_error_number, 85);
  last_error_number = 0;
}

TEST_F(GerberExport, QuestionsAnsweredNoWriteNothing) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  APERTURE_SHAPE blank = shape(SHAPE_ROUND, 20000);
  blank.toggle_blank();
  const uint32_t d11 = aperture(11, blank);
  pad(1, 1, d10, 0, 0);
  pad(1, 1, d11, 5000, 0);
  mark(1);
  // Batch answers Yes: the blanked element is left out and its aperture is not defined.
  const std::string text = export_to(EXPORT_EXTENDED);
  EXPECT_EQ(text.find("ADD11"), std::string::npos) << text;
  EXPECT_EQ(text.find("X500"), std::string::npos) << text;

  const std::string path = folder / "out.gbr";
  write_test_file(path, "old");
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);  // overwrite
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);   // blanked element
  EXPECT_FALSE(export_files(path, EXPORT_EXTENDED));
  EXPECT_EQ(read_test_file(path), "old");

  // Hidden pads answered No: nothing is written and no "Aborted".
  const uint8_t saved = view_visibility_flags;
  view_visibility_flags &= static_cast<uint8_t>(~0x01);
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(export_files(path, EXPORT_EXTENDED));
  view_visibility_flags = saved;
  EXPECT_EQ(read_test_file(path), "old");
  EXPECT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(status_line_text.find("Aborted"), std::string::npos);
  last_error_number = 0;
}

// The environment beside a Basic Gerber file is replaced with the file: an existing one is asked
// about as the export's other files are, and a No writes neither.
TEST_F(GerberExport, BasicEnvironmentIsAskedAboutWithItsFile) {
  pad(1, 1, aperture(10, shape(SHAPE_ROUND, 10000)), 0, 0);
  mark(1);
  const std::string path = folder / "out.gbr", env = folder / "out.env";
  write_test_file(env, "old");
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(export_files(path, EXPORT_BASIC));
  EXPECT_EQ(read_test_file(env), "old");
  EXPECT_EQ(folder.names(), std::set<std::string>{"out.env"});
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  EXPECT_TRUE(export_files(path, EXPORT_BASIC));
  EXPECT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(read_test_file(env).rfind("[<4\n", 0), 0u) << read_test_file(env);
  EXPECT_TRUE(std::filesystem::exists(path));
  last_error_number = 0;
}

TEST_F(GerberExport, MdaMergeLinksTheNextLayerAndRefusesPolaritySwitches) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, 0, 0);
  pad(2, 1, d10, 0, 0);
  layer_attrs[1].name = folder / "top.mda";
  // A relative layer name is written in the current folder: make that the test's folder.
  FOLDER_KEEPER keep;
  ASSERT_TRUE(set_current_folder(layer_attrs[1].name.c_str()));
  layer_attrs[2].name = "next.mda";
  mark(1), mark(2);
  export_settings.mda_options() = MDA_MERGE | MDA_UNIQUE_NAMES;
  EXPECT_TRUE(export_files("", EXPORT_MDA));
  EXPECT_EQ(layer_attrs[2].name, "next.L2") << "unique names end in .L and the layer number";
  const std::string top = read_test_file(layer_attrs[1].name);
  EXPECT_NE(top.find("G04%MRGE=PAINT;%*G04%NEXT==\"next.L2\";%*G04%NFLG=MERGE;%*"), std::string::npos) << top;

  layer_attrs[2].name = folder / "next.mda";
  export_settings.mda_options() = 0;
  pad(1, 2, d10, 100, 0);  // a clear level
  EXPECT_FALSE(export_files("", EXPORT_MDA));
  EXPECT_EQ(last_error_number, 160);
  last_error_number = 0;
}

// Layer by layer, layer names that keep folders of their own: the NEXT link names the next file from
// where the file lies, and the import follows it there.
TEST_F(GerberExport, MdaMergeLinksTheNextLayerInAnotherFolder) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, 0, 0);
  pad(2, 1, d10, 200000, 0);
  layer_attrs[1].name = "a/top.mda";
  layer_attrs[2].name = "b/inner.mda";
  mark(1), mark(2);
  export_settings.mda_options() = MDA_MERGE;
  ASSERT_TRUE(export_files("", EXPORT_MDA, folder.path())) << status_line_text;
  const std::string top = read_test_file(folder / "a/top.mda");
  EXPECT_NE(top.find("G04%NEXT==\"../b/inner.mda\";%*"), std::string::npos) << top;
  clear_database(true, false);
  CFile_List list;
  list.names = {folder / "a/top.mda"};
  ASSERT_TRUE(import_file_list_guessed(list)) << status_line_text;
  EXPECT_TRUE(layer_has_elements(1));
  EXPECT_TRUE(layer_has_elements(2)) << "the linked file follows on the next layer";
}

// Selected elements keep their level: a layer exports the same, and a polarity switch refuses the
// same, whichever of its elements are selected. A polygon with a hole over a clear level is written
// in strips.
TEST_F(GerberExport, SelectedElementsExportAsUnselected) {
  auto build = [&](uint32_t selected) {
    clear_database(true, false);
    const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
    find_or_create_bucket({int(selected & 1), 1, 1}, EL_PAD, d10);
    add_pad_record(0, 0);
    find_or_create_bucket({int((selected >> 1) & 1), 1, 2}, EL_PAD, d10);
    add_pad_record(100, 0);
    find_or_create_bucket({int((selected >> 2) & 1), 1, 3}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new_polygroup(make_poly({{0, 0}, {300000, 0}, {300000, 300000}, {0, 300000}}), NO_NET);
    g->add_hole(make_poly({{100000, 100000}, {100000, 200000}, {200000, 200000}, {200000, 100000}}));
    add_polygon_record(g);
    mark(1);
  };
  build(0);
  const std::string unselected = export_to(EXPORT_EXTENDED);
  EXPECT_EQ(unselected.find("%LPC*%", unselected.find("G36")), std::string::npos) << "strips, no clear hole";
  for (uint32_t selected = 1; selected < 8; ++selected) {
    SCOPED_TRACE(selected);
    build(selected);
    EXPECT_EQ(export_to(EXPORT_EXTENDED), unselected);
    EXPECT_FALSE(export_files(folder / "out.mda", EXPORT_MDA));
    EXPECT_EQ(last_error_number, 160);
    last_error_number = 0;
  }
}

TEST_F(GerberExport, FlashStylesAndStrokedPads) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 10000));
  pad(1, 1, d10, 0, 0);
  pad(1, 1, d10, 1000, 0);
  mark(1);
  const struct {
    int8_t style;
    const char* body;
  } styles[] = {
      {0, "D10*G1X100Y0D3*X0D3*"},
      {1, "D10*G1X100Y0D2*D3*X0D2*D3*"},
      {2, "D10*G1X100Y0D2*G55D3*G1X0Y0D2*G55D3*"},  // G55 breaks the modal G1: both words again
      {3, "D10*G1X100Y0D3*D3*X0D3*D3*"},
  };
  for (const auto& c : styles) {
    export_settings.flash_style = c.style;
    const std::string text = export_to(EXPORT_BASIC);
    EXPECT_EQ(text, std::string(c.body) + "M02*") << int(c.style);
  }
  export_settings.flash_style = 0;

  // A cross draws two strokes with its bar; an obround of the second form one stroke.
  clear_database(true, false);
  aperture(10, shape(SHAPE_ROUND, 10000));
  const uint32_t cross = aperture(20, shape(SHAPE_CROSS, 110000, 10));
  const uint32_t obround = aperture(21, shape(SHAPE_OBROUND2, 30000, 10000));
  pad(1, 1, cross, 0, 0);
  pad(1, 1, obround, 0, 500000);
  mark(1);
  EXPECT_EQ(export_to(EXPORT_BASIC),
            "D10*G1X-5000Y0D2*X5000D1*X0Y-5000D2*Y5000D1*D21*X-1000Y50000D2*X1000D1*X0Y0D2*M02*");
}

namespace {

PRIMITIVE prim(uint8_t polarity, uint8_t type, int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2 = 0,
               int32_t y2 = 0) {
  PRIMITIVE p;
  p.polarity = polarity, p.type = type, p.width = width, p.height = height;
  p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
  return p;
}

// A clockwise arc primitive about (cx, cy) from start to end (relative ends).
PRIMITIVE arc_prim(uint8_t type, int32_t width, int32_t cx, int32_t cy, lPOINT s, lPOINT e, int32_t r) {
  lSEG seg;
  seg.x1 = s.x, seg.y1 = s.y, seg.x2 = e.x, seg.y2 = e.y, seg.cx = cx, seg.cy = cy, seg.r = r;
  seg.flags = SEG_ARC | SEG_NORMALIZED;
  seg.compute_quadrant_mask();
  PRIMITIVE p;
  p.type = type;
  p.width = width;
  set_arc_words(p.arc, seg);
  return p;
}

// One record of every kind, paint and scratch mixed, turned by 30 degrees.
APERTURE_SHAPE every_kind_custom() {
  PRIM_LIST_BUILDER b("EVERY", 2);
  b.append(prim(1, PRIM_CIRCLE, 20000, 0, 10000, 0));
  b.append(prim(1, PRIM_RECT, 30000, 10000, 0, 20000));
  b.append(prim(0, PRIM_LINE_SQUARE, 5000, 0, -30000, -30000, -10000, -30000));
  b.append(prim(1, PRIM_LINE_ROUND, 6000, 0, 10000, -30000, 30000, -20000));
  b.append(prim(1, PRIM_RING, 20000, 10000, -20000, 20000));
  PRIMITIVE tri = prim(0, PRIM_POLYGON, 0, 0, 0, 0);
  tri.points = {{0, 0}, {10000, 0}, {0, 10000}};
  b.append(tri);
  // A 12-degree arc of radius 5000: two chords.
  b.append(arc_prim(PRIM_ARC_SQUARE, 2000, 40000, 0, {5000, 0}, {4891, -1040}, 5000));
  b.append(arc_prim(PRIM_ARC_ROUND, 2000, -40000, 0, {0, 5000}, {1040, 4891}, 5000));
  PRIMITIVE nest = prim(1, PRIM_CONTOURS, 0, 0, 0, 0);
  lPOLY* outer = make_poly({{50000, 50000}, {70000, 50000}, {70000, 70000}, {50000, 70000}});
  outer->next = make_poly({{55000, 55000}, {55000, 65000}, {65000, 65000}, {65000, 55000}});
  nest.contours = new_polygroup(outer, NO_NET);
  b.append(nest);
  APERTURE_SHAPE s;
  EXPECT_TRUE(set_custom_from_builder(b, s));
  XFORM_SCOPE keep;
  set_rotation_transform(30.0);
  EXPECT_TRUE(rotate_custom_primitives(s));
  return s;
}

}  // namespace

// The macro of a custom aperture with every primitive kind, a target, the MDA items of both and a
// sub-figure reference, against golden text.
TEST_F(GerberExport, CustomAndTargetForms) {
  const APERTURE_SHAPE custom = every_kind_custom();
  APERTURE_SHAPE target = shape(SHAPE_TARGET, 100000, 0);
  auto written = [&](const std::function<void()>& write) {
    XFORM_SCOPE scope;
    output_format.set_number_format({0, 2, 5});
    const std::string path = folder / "ap.txt";
    EXPECT_TRUE(open_data_file(path.c_str(), "wb", 0, false));
    write();
    EXPECT_TRUE(close_data_file());
    return read_test_file(path);
  };
  APERTURE rec;
  rec.dcode = 10;
  rec.shape = custom;
  export_settings.rs274x_options(0) = RS274X_ENVIRONMENT;
  EXPECT_EQ(written([&] { write_aperture_definition(rec); }),
            read_test_file(std::string(FORMATS_TEST_DATA) + "/golden/every_primitive_macro.txt"));
  rec.dcode = 11;
  rec.shape = target;
  // Target type 0: a ring and a disc, then the cross hairs cleared.
  EXPECT_EQ(written([&] { write_aperture_definition(rec); }),
            "G04:---MVTenv:A011:6,0.1,0 *\r\n%AMD11*\r\n6,0.0,0.0,0.1,0.015625,0.0,1,0.0,0.0,0.0*\r\n"
            "1,1,0.04375,0.0,0.0*\r\n21,0,0.1,0.00625,0.0,0.0,90.0*\r\n21,0,0.1,0.00625,0.0,0.0,0.0*%\r\n"
            "%ADD11D11*%\r\n");

  // MDA list items in database units (inch job: 1,000,000 per inch).
  write_aperture_list_header(false, "%*");
  EXPECT_EQ(written([&] { write_aperture_list_entry(rec, "%*"); }),
            "G04%A011:%*G04%ARC,15625,X0,Y0,X42188,Y0;%*G04%CIR,43750;%*G04%-LNE,6250,X0,Y-50000,X0,Y50000;"
            "%*G04%-LNE,6250,X-50000,Y0,X50000,Y0.%*");
  rec.dcode = 10;
  rec.shape = custom;
  EXPECT_EQ(written([&] { write_aperture_list_entry(rec, "%*"); }),
            read_test_file(std::string(FORMATS_TEST_DATA) + "/golden/every_primitive_list.txt"));

  // Arc edges of contours become chords of 2.5 degrees, and the user is told once.
  {
    PRIM_LIST_BUILDER round("ROUND", 2);
    PRIMITIVE disc = prim(1, PRIM_CONTOURS, 0, 0, 0, 0);
    disc.contours = new_polygroup(new lPOLY(0, 0, 20000), NO_NET);
    round.append(disc);
    APERTURE_SHAPE s;
    ASSERT_TRUE(set_custom_from_builder(round, s));
    rec.dcode = 13;
    rec.shape = s;
    platform::headless_ui().reset();
    const std::string text = written([&] { write_aperture_definition(rec); });
    EXPECT_EQ(text.rfind("%AMD13*\r\n4,1,144,\r\n", 0), 0u) << text;
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_NE(
        platform::headless_ui().boxes()[0].text.find("D13 is a custom aperture containing polygons with arc edges"),
        std::string::npos);
  }

  // A custom aperture that is one regular polygon is a polygon definition, not a macro; one vertex
  // off by more than a unit makes it a macro again.
  {
    PRIM_LIST_BUILDER square("SQUARE", 2);
    PRIMITIVE q = prim(1, PRIM_POLYGON, 0, 0, 0, 0);
    q.points = {{10000, 10000}, {-10000, 10000}, {-10000, -10000}, {10000, -10000}};
    square.append(q);
    APERTURE_SHAPE s;
    ASSERT_TRUE(set_custom_from_builder(square, s));
    rec.dcode = 14;
    rec.shape = s;
    EXPECT_EQ(written([&] { write_aperture_definition(rec); }), "%ADD14P,0.028284X4X45*%\r\n");
    PRIM_LIST_BUILDER skew("SKEW", 2);
    q.points[2] = {-10002, -10000};
    skew.append(q);
    ASSERT_TRUE(set_custom_from_builder(skew, s));
    rec.shape = s;
    EXPECT_EQ(written([&] { write_aperture_definition(rec); }).rfind("%AMD14*\r\n4,1,4,", 0), 0u);
  }

  // A sub-figure reference has no list entry; the MDA header names it in a SUBF line.
  APERTURE_SHAPE sub;
  make_bare_custom_shape(sub, "panel.mda", 100000);
  sub.data[4] = 3;
  sub.data[5] = 2;
  rec.shape = sub;
  EXPECT_EQ(written([&] { write_aperture_list_entry(rec, "%*"); }), "");
  pad(1, 1, aperture(12, sub), 0, 0);
  mark(1);
  export_settings.mda_options() = 0;
  const std::string mda = export_to(EXPORT_MDA);
  EXPECT_NE(mda.find("G04%SUBF==12,2,\"panel.mda\";%*"), std::string::npos) << mda;
  EXPECT_EQ(mda.find("A012"), std::string::npos) << mda;
  // A name that would break the header line is refused.
  make_bare_custom_shape(sub, "a;b.mda", 100000);
  sub.data[4] = 3;
  set_dcode_shape(12, sub);
  platform::headless_ui().reset();
  EXPECT_FALSE(export_files(folder / "bad.gbr", EXPORT_MDA));
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("D12: apertures of type"), std::string::npos)
      << platform::headless_ui().boxes().back().text;
}

// A clearing ring clears only its annulus: one clearing outline whose vertices lie on the two
// circles, nothing painted; a ring without area writes nothing.
TEST_F(GerberExport, ClearingRingPaintsNothing) {
  const struct {
    int32_t outer, inner;
    const char* body;  // nullptr: the cut-open annulus
  } cases[] = {
      {40000, 20000, nullptr},
      {40000, 0, "*\r\n1,1,0.1,0.0,0.0*\r\n1,0,0.04,0.01,0.0*%\r\n"},
      {40000, 40000, "*\r\n1,1,0.1,0.0,0.0*%\r\n"},
      {40000, 50000, "*\r\n1,1,0.1,0.0,0.0*%\r\n"},
  };
  for (const auto& c : cases) {
    PRIM_LIST_BUILDER b("RING", 2);
    b.append(prim(1, PRIM_CIRCLE, 100000, 0, 0, 0));
    b.append(prim(0, PRIM_RING, c.outer, c.inner, 10000, 0));
    APERTURE rec;
    rec.dcode = 10;
    ASSERT_TRUE(set_custom_from_builder(b, rec.shape));
    std::string text;
    {
      XFORM_SCOPE scope;
      output_format.set_number_format({0, 2, 5});
      const std::string path = folder / "ap.txt";
      ASSERT_TRUE(open_data_file(path.c_str(), "wb", 0, false));
      write_macro_body(rec.shape, rec.dcode);
      ASSERT_TRUE(close_data_file());
      text = read_test_file(path);
    }
    if (c.body) {
      EXPECT_EQ(text, c.body) << c.outer << " " << c.inner;
      continue;
    }
    const std::string head = "*\r\n1,1,0.1,0.0,0.0*\r\n4,0,";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_EQ(text.find("*\r\n1,", head.size()), std::string::npos) << "a painted circle after the ring";
    std::string rest = text.substr(head.size());
    std::vector<double> numbers;
    for (size_t k = 0; k < rest.size() && rest[k] != '*';) {
      const size_t e = std::min(rest.find(',', k), rest.find('*', k));
      numbers.push_back(std::stod(rest.substr(k, e - k)));
      k = rest[e] == '*' ? e : e + 1;
    }
    const size_t n = static_cast<size_t>(numbers[0]);
    ASSERT_EQ(numbers.size(), 1 + 2 * (n + 1) + 1) << text;
    int on_outer = 0, on_inner = 0;
    for (size_t k = 0; k <= n; ++k) {
      const double r = std::hypot(numbers[1 + 2 * k] * 1e6 - 10000, numbers[2 + 2 * k] * 1e6) * 2;
      if (std::fabs(r - c.outer) <= 4) ++on_outer;
      else if (std::fabs(r - c.inner) <= 4) ++on_inner;
      else ADD_FAILURE() << "vertex off both circles: " << r;
    }
    EXPECT_GT(on_outer, 100);
    EXPECT_GT(on_inner, 100);
  }
}

// An arc record far out keeps its start point in the MDA list item: centre plus offset passes the
// 32-bit range.
TEST_F(GerberExport, ArcItemFarOutKeepsItsStart) {
  PRIM_LIST_BUILDER b("FAR", 2);
  b.append(arc_prim(PRIM_ARC_SQUARE, 2000, 2147000000, 0, {1000000, 0}, {0, -1000000}, 1000000));
  APERTURE rec;
  rec.dcode = 10;
  ASSERT_TRUE(set_custom_from_builder(b, rec.shape));
  XFORM_SCOPE scope;
  output_format.set_number_format({0, 2, 5});
  write_aperture_list_header(false, "%*");
  const std::string path = folder / "ap.txt";
  ASSERT_TRUE(open_data_file(path.c_str(), "wb", 0, false));
  write_aperture_list_entry(rec, "%*");
  ASSERT_TRUE(close_data_file());
  const std::string text = read_test_file(path);
  EXPECT_NE(text.find(",X2147000000,Y0,X2148000000,Y0"), std::string::npos) << text;
}

namespace {

// Every flash of layer 1 as shape type, sizes and point, in a fixed order.
std::vector<std::string> flashes_of_layer_1() {
  std::vector<std::string> out;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) {
      EXPECT_EQ(b->type, EL_PAD);
      const APERTURE_SHAPE& a = aperture_at(b->aperture).shape;
      for (EL_REC* r = b->first; r; r = r->next) {
        const auto* p = static_cast<const PAD_REC*>(r);
        out.push_back(str_printf("%d %d,%d at %d,%d", a.type, a.first_size, a.second_size, p->x, p->y));
      }
    }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Legend layers of KiCad draw dots as zero-length strokes in millimetres. Each becomes a flash of its
// aperture at the stroke's point (the same copper for every aperture shape; a polygon aperture is kept
// as a custom one), and the flashes come back from the Extended Gerber output unchanged.
TEST_F(GerberExport, ZeroLengthStrokesOfEveryApertureShapeRoundTripAsFlashes) {
  const std::string path = folder / "legend.gbr";
  write_test_file(path,
                  "%TF.GenerationSoftware,KiCad,Pcbnew,7.0.1*%\n%TF.FileFunction,Legend,Top*%\n%FSLAX46Y46*%\n"
                  "%MOMM*%\n%LPD*%\nG01*\n%ADD10C,0.150000*%\n%ADD11R,0.300000X0.200000*%\n"
                  "%ADD12O,0.400000X0.200000*%\n%ADD13P,0.400000X6X0*%\n"
                  "D10*\nX1270000Y2540000D02*\nX1270000Y2540000D01*\n"
                  "D11*\nX2540000Y2540000D02*\nX2540000Y2540000D01*\n"
                  "D12*\nX3810000Y2540000D02*\nX3810000Y2540000D01*\n"
                  "D13*\nX5080000Y2540000D02*\nX5080000Y2540000D01*\nM02*\n");
  const auto import = [](const std::string& file) {
    IMPORT_OPTIONS_SCOPE options;
    current_import_file = IMPORT_FILE();
    current_import_file.path = file;
    import_layer_current = 1;
    import_polarity = 0;
    EXPECT_TRUE(ReadGerberFile(nullptr, 0, 0));
    commit_new_elements_quiet(false, true);
    transcode_begin(nullptr);
  };
  import(path);
  const std::vector<std::string> imported = flashes_of_layer_1();
  std::vector<std::string> expected{
      str_printf("%d 5906,0 at 50000,100000", SHAPE_ROUND),
      str_printf("%d 11811,7874 at 100000,100000", SHAPE_RECT),
      str_printf("%d 15748,7874 at 150000,100000", SHAPE_OBROUND),
      str_printf("%d 15748,13638 at 200000,100000", SHAPE_CUSTOM),
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(imported, expected);
  mark(1);
  export_to(EXPORT_EXTENDED);
  clear_database(true, false);
  import(folder / "out.gbr");
  EXPECT_EQ(flashes_of_layer_1(), imported);
}

namespace {

// The element lines of the job's dump, sorted, each trace from its lesser end (a writer may draw a
// trace either way).
std::vector<std::string> element_lines() {
  std::vector<std::string> out;
  const std::string dump = dump_job();
  for (size_t at = 0; at < dump.size();) {
    const size_t end = dump.find('\n', at);
    std::string line = dump.substr(at, end - at);
    if (const size_t t = line.find(" TRACE D"); t != std::string::npos) {
      char dcode[16] = {}, rest[64] = {};
      long long x1, y1, x2, y2;
      if (std::sscanf(line.c_str() + t, " TRACE %15s %lld %lld %lld %lld %63s", dcode, &x1, &y1, &x2, &y2, rest) == 6 &&
          std::make_pair(x2, y2) < std::make_pair(x1, y1))
        line = line.substr(0, t) + str_printf(" TRACE %s %lld %lld %lld %lld %s", dcode, x2, y2, x1, y1, rest);
    }
    if (line.rfind("EL ", 0) == 0) out.push_back(line);
    at = end == std::string::npos ? dump.size() : end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Extended Gerber written from the absolute origin and from the cursor location, from an inch and a
// metric job each in a number format of its own resolution, and imported as a user imports it:
// every flash, trace, arc and region is where it was, or, written from the cursor, where it was less
// the cursor.
TEST_F(GerberExport, EveryOriginReadsBackToTheSamePlaces) {
  const lPOINT cursor{250000, -100000};
  const auto build = [](lPOINT o) {
    const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, 50000)), d11 = aperture(11, shape(SHAPE_RECT, 60000, 30000));
    trace(1, 1, d10, o.x, o.y, o.x + 1000000, o.y);
    trace(1, 1, d10, o.x + 1000000, o.y, o.x + 1000000, o.y + 500000);
    pad(1, 1, d11, o.x - 1250000, o.y + 2000000);
    polygon(1, {{{o.x, o.y}, {o.x + 3000000, o.y}, {o.x + 3000000, o.y + 3000000}, {o.x, o.y + 3000000}}});
    arc(1, d10, o.x + 4000000, o.y, {0, 500000}, {0, -500000}, 500000);
  };
  for (const int unit : {UNIT_INCH, UNIT_MM})
    for (const int format : {EXPORT_EXTENDED})
      for (const bool absolute : {true, false}) {
        SCOPED_TRACE(std::string(unit == UNIT_MM ? "metric job " : "inch job ") +
                     (format == EXPORT_MDA ? "MDA " : "Extended ") + (absolute ? "absolute" : "cursor"));
        set_unit_globals(unit);
        clear_database(true, false);
        build(absolute ? lPOINT{0, 0} : lPOINT{-cursor.x, -cursor.y});
        const std::vector<std::string> expected = element_lines();
        clear_database(true, false);
        build({0, 0});
        mark(1);
        // 2.6 inch or 3.5 mm: one output count is one database unit.
        const uint8_t flags = static_cast<uint8_t>(export_settings.gerber_format().flags & ~OUTPUT_METRIC);
        export_settings.set_gerber_format(unit == UNIT_MM
                                              ? NUMBER_FORMAT{static_cast<uint8_t>(flags | OUTPUT_METRIC), 3, 5}
                                              : NUMBER_FORMAT{flags, 2, 6});
        export_settings.origin_is_absolute = absolute;
        export_settings.cursor = cursor;
        const std::string text = export_to(format);
        clear_database(true, false);
        ASSERT_TRUE(import_selected_files({folder / "out.gbr"})) << text;
        EXPECT_EQ(element_lines(), expected) << text;
        export_settings = EXPORT_SETTINGS();
        settings_block.reset_defaults();
        if (HasFailure()) break;
      }
  set_unit_globals(UNIT_INCH);
}

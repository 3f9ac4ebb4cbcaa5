#include "formats/dpf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/export_driver.h"
#include "formats/tests/writer_job_builders.h"
#include "model/aperture_outlines.h"
#include "model/custom_apertures.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/stroke_text.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/clock.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/comma_locale.h"

using namespace writer_job;

namespace {

constexpr int32_t IN = 1000000;                 // database units per inch in an inch job
constexpr std::time_t FIXED_TIME = 1767225600;  // Thu Jan  1 00:00:00 2026 UTC

std::string golden_path(const std::string& name) { return std::string(FORMATS_TEST_DATA) + "/dpf/" + name; }

class DpfExport : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    unmark_all();
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].name.clear();
    layer_attrs[2].cfg.state &= static_cast<uint8_t>(~LAYER_NEGATIVE);
    reset_net_names();
    last_error_number = 0;
  }

  // The marked layers into one file; its bytes.
  std::string export_combined(const std::string& name = "out.dpf") {
    FixedUtcClock clock(FIXED_TIME);
    const std::string path = folder / name;
    EXPECT_TRUE(export_files(path, EXPORT_DPF)) << status_line_text;
    return read_test_file(path);
  }

  TEST_FOLDER folder;
};

// A text group on layer 1 with the strokes of its description, as the text commands make it.
void stroked_text(uint32_t ap, const TEXT_SPEC& spec) {
  TEXT_BLOCK* text = text_group(1, ap, spec, [] {});
  ASSERT_TRUE(text->stroke()) << spec.font;
}

// A routing path of the tool on the layer's first level.
void path(int layer, uint32_t tool, std::vector<lPOINT> points) {
  find_or_create_bucket({0, static_cast<uint8_t>(layer), 1}, EL_PATH, tool);
  add_path_record(new pkPOLY_D(make_poly(points, true), tool));
  current_element = {};
}

// The stroke items of the text record that starts with the head (" V" and its origin), and what
// follows their closing parenthesis up to the line end.
struct TEXT_RECORD {
  std::string strokes, tail;
};
TEXT_RECORD text_record(const std::string& file, const std::string& head) {
  const size_t start = file.find(head);
  if (start == std::string::npos) return {};
  const size_t open = file.find(",(", file.find("\"),", start));
  const size_t close = file.find(')', open);
  const size_t end = file.find("\r\n", close);
  return {file.substr(open + 2, close - open - 2), file.substr(close + 1, end - close - 1)};
}

// Every record kind and the edge cases of the format, on layer 1 of an inch job.
void build_board() {
  const int32_t gnd = net_names.add("GND"), vcc = net_names.add("VCC");
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
  pad(1, 1, d10, 0, 0, 5);
  pad(1, 1, d10, 9 * IN / 2, 3 * IN, gnd);
  pad(1, 1, d10, 0, -IN / 4);
  pad(1, 1, aperture(11, shape(SHAPE_SQUARE, 60000, 20000)), IN, IN);
  // A to B, B to C and D to C: one chain (added last to first, as adders put records in front).
  const uint32_t d12 = aperture(12, shape(SHAPE_RECT, 50000, 30000));
  trace(1, 1, d12, {0, IN}, {IN, IN});
  trace(1, 1, d12, {IN, 0}, {IN, IN});
  trace(1, 1, d12, {0, 0}, {IN, 0}, 217);
  // Two quarter arcs meeting at (2.5, 0): the second is written backwards.
  const uint32_t d13 = aperture(13, shape(SHAPE_ROUND, 8000));
  arc(1, d13, {3 * IN, 0}, {3 * IN, -IN / 2}, {5 * IN / 2, 0});
  arc(1, d13, {2 * IN, 0}, {2 * IN, IN / 2}, {5 * IN / 2, 0});
  pad(1, 1, aperture(14, shape(SHAPE_OBROUND, 80000, 40000)), 2 * IN, 2 * IN);
  APERTURE_SHAPE rounded = shape(SHAPE_ROUNDED_RECT, 100000, 50000);
  rounded.first_word = 10000;
  pad(1, 1, aperture(15, rounded), 2 * IN, IN);
  APERTURE_SHAPE thermal;
  ASSERT_TRUE(set_thermal_aperture(THERMAL_PARAMS{100000, 60000, 15000, 45, 4}, thermal));
  pad(1, 1, aperture(16, thermal), 3 * IN, IN);
  APERTURE_SHAPE tool;
  NC_TOOL{3, 35000, TOOL_PLATED}.to_shape(tool);
  pad(1, 1, aperture(17, tool), 3 * IN, 2 * IN);
  pad(1, 1, aperture(18, shape(SHAPE_OCTAGON, 50000)), 4 * IN, IN);
  pad(1, 1, aperture(19, shape(SHAPE_DIAMOND, 40000)), 4 * IN, 2 * IN);
  // The clear level: a pad and a square with a square hole on net VCC.
  pad(1, 2, d10, IN / 2, IN / 2);
  polygon(
      1, 2,
      {{{0, 0}, {IN, 0}, {IN, IN}, {0, IN}}, {{IN / 4, IN / 4}, {IN / 4, IN / 2}, {IN / 2, IN / 2}, {IN / 2, IN / 4}}},
      vcc);
  // A 2 x 2 block of one pad, steps of one inch.
  insert_sr_stack.push({2, 2, IN, IN, next_sr_block_id()});
  pad(1, 1, d10, 4 * IN, 0);
  insert_sr_stack.clear();
  // A one-line text, a text of two lines and a group of plain elements.
  TEXT_SPEC ab;
  ab.text = "AB";
  ab.font = "Roman (Hershey)";
  ab.height = IN / 10;
  ab.origin_x = IN, ab.origin_y = 2 * IN;
  text_group(1, d13, ab, [&] {
    trace(1, 1, d13, {IN + IN / 20, 2 * IN + IN / 10}, {IN + IN / 10, 2 * IN});
    trace(1, 1, d13, {IN, 2 * IN}, {IN + IN / 20, 2 * IN + IN / 10});
  });
  TEXT_SPEC two_lines = ab;
  two_lines.text = "A\nB";
  two_lines.origin_y = 5 * IN / 2;
  text_group(1, d13, two_lines, [&] { trace(1, 1, d13, {IN, 5 * IN / 2}, {IN, 11 * IN / 4}); });
  text_group(1, d10, TEXT_SPEC{}, [&] { pad(1, 1, d10, IN / 4, 3 * IN); });
  // Turned and mirrored texts in our fonts, and a turned one in a font we do not have.
  const struct {
    const char* text;
    double angle;
    uint8_t mirrored;
    int32_t y;
  } turned[] = {{"R90", 90, 0, IN / 2}, {"MX", 0, 1, 3 * IN / 2}, {"R37M", 37, 1, 5 * IN / 2}};
  for (const auto& t : turned) {
    TEXT_SPEC spec = ab;
    spec.text = t.text, spec.angle = t.angle, spec.mirrored = t.mirrored;
    spec.origin_x = 7 * IN / 2, spec.origin_y = t.y;
    stroked_text(d13, spec);
  }
  TEXT_SPEC foreign = ab;
  foreign.font = "Sans";
  foreign.angle = 90;
  foreign.origin_x = 3 * IN / 2, foreign.origin_y = IN / 2;
  text_group(1, d13, foreign, [&] { trace(1, 1, d13, {3 * IN / 2, IN / 2}, {3 * IN / 2 - IN / 10, IN / 2}); });
  mark(1);
}

}  // namespace

TEST_F(DpfExport, GoldenFilesInEveryUnit) {
  build_board();
  dpf_options.dpf_flags = DPF_NETLIST | DPF_FORCE_EXTENSION;
  const struct {
    uint8_t units;
    const char* golden;
  } cases[] = {{DPF_UNITS_INCH, "board_inch.dpf"}, {DPF_UNITS_MIL, "board_mil.dpf"}, {DPF_UNITS_MM, "board_mm.dpf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    dpf_options.dpf_units = c.units;
    const std::string text = export_combined();
    EXPECT_EQ(text, read_test_file(golden_path(c.golden)));
  }

  // The edge cases, as the inch file shows them.
  dpf_options.dpf_units = DPF_UNITS_INCH;
  const std::string inch = export_combined();
  for (const char* line : {
           "U=INCH X-0.025,5.005Y-0.504,3.005\r\n",       // the box: apertures' extents, the block's repeats
           "N304,name=\"GND\"\r\nN305,name=\"VCC\"\r\n",  // named nets above every plain number
           "A11=D,0.06,0.02,SR\r\n",                      // a square with a hole
           " N217 M0,0 D1,0 D1,1 D0,1\r\n",               // one chain, the third trace reversed
           " M2,0.5 C2.5,0,2,0,CW C3,-0.5,3,0,CCW\r\n",   // the second arc reversed
           " N5 F0,0",                                    // a net before its pad
           "A10000=CONTOUR,REVERSE N305 M0,0",            // a clear polygon with its net
           ";***Steps for A10001\r\n F0,0 F0,1 F1,1 F1,0\r\n;***End of steps for A10001\r\n",
           " V1,2,(\"AB\"),0.08421,Roman (Hershey),( M0,0 D0.05,0.1 D0.1,0)\r\n",
           " V0,0,(\"\"),0,<Unknown>,( F0.25,3)\r\n", "),R=90\r\n", "),M=X\r\n",
           "),R=37,M=X\r\n",                                       // turned and mirrored texts written upright
           " V1.5,0.5,(\"AB\"),0.08421,Sans,( M0,0 D-0.1,0)\r\n",  // not our font: its own strokes
       })
    EXPECT_NE(inch.find(line), std::string::npos) << line << "\n" << inch;
  EXPECT_EQ(inch.find("A\nB"), std::string::npos) << "a text of two lines has no text record";
}

TEST_F(DpfExport, TurnedAndMirroredTextsAreWrittenUpright) {
  TEXT_SPEC upright;
  upright.text = "Ag,1";
  upright.height = IN / 10;
  upright.spacing_x = IN / 50;
  upright.origin_x = IN, upright.origin_y = IN;
  const struct {
    const char* font;
    double angle;
    uint8_t mirrored;
    const char* tail;  // after the strokes and the text's own spacing
  } cases[] = {
      {"Roman (Hershey)", 90, 0, ",R=90"}, {"Italic (Hershey)", 37.5, 0, ",R=37.5"},
      {"Gothic (Hershey)", 0, 1, ",M=X"},  {"ODB Standard", 270, 1, ",R=270,M=X"},
      {"5X7", 180, 0, ",R=180"},           {"Roman (Hershey)", 0, 0, ""},
  };
  // The spacing of its own that every one of them has.
  const std::string spacing = ",S=0.02,0";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.angle) + (c.mirrored ? " mirrored" : ""));
    clear_database(true, false);
    const uint32_t d13 = aperture(13, shape(SHAPE_ROUND, 8000));
    upright.font = c.font;
    stroked_text(d13, upright);
    TEXT_SPEC turned = upright;
    turned.angle = c.angle, turned.mirrored = c.mirrored;
    turned.origin_x = 3 * IN;
    stroked_text(d13, turned);
    mark(1);
    const std::string file = export_combined();
    const TEXT_RECORD expected = text_record(file, " V1,1,");
    const TEXT_RECORD written = text_record(file, " V3,1,");
    ASSERT_FALSE(expected.strokes.empty()) << file;
    // The same strokes relative to the origin as the upright text's, stroked by the job's own code.
    EXPECT_EQ(written.strokes, expected.strokes);
    EXPECT_EQ(written.tail, spacing + c.tail);
  }

  // A font we do not have cannot be stroked again: its own turned strokes and no ",R=".
  clear_database(true, false);
  const uint32_t d13 = aperture(13, shape(SHAPE_ROUND, 8000));
  TEXT_SPEC foreign = upright;
  foreign.font = "Sans";
  foreign.angle = 90;
  text_group(1, d13, foreign, [&] { trace(1, 1, d13, {IN, IN}, {IN, IN + IN / 10}); });
  mark(1);
  const TEXT_RECORD own = text_record(export_combined(), " V1,1,");
  EXPECT_EQ(own.strokes, " M0,0 D0,0.1");
  EXPECT_EQ(own.tail, spacing);

  // A missing font file is reported as wherever text is stroked, and the file is not replaced.
  clear_database(true, false);
  TEXT_SPEC roman = foreign;
  roman.font = "Roman (Hershey)";
  stroked_text(aperture(13, shape(SHAPE_ROUND, 8000)), roman);
  mark(1);
  const std::string path = folder / "fonts_missing.dpf";
  write_test_file(path, "old");
  const TEST_FOLDER no_fonts;
  set_font_folder(no_fonts.path());
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);  // overwrite the old file
  {
    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    EXPECT_FALSE(export_files(path, EXPORT_DPF));
  }
  set_font_folder("");
  EXPECT_EQ(last_error_number, 25);
  EXPECT_EQ(read_test_file(path), "old");
}

TEST_F(DpfExport, LinesEndWithTheItemThatPassesOneHundredCharacters) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
  for (int i = 0; i < 40; ++i) pad(1, 1, d10, i * 1234567, -i * 7654321);
  mark(1);
  std::istringstream lines(export_combined());
  std::vector<std::string> items_lines;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(" F", 0) == 0) items_lines.push_back(line.substr(0, line.size() - 1));
  ASSERT_GE(items_lines.size(), 3u);
  int pads = 0;
  for (size_t i = 0; i < items_lines.size(); ++i) {
    const std::string& l = items_lines[i];
    const size_t last_item = l.rfind(" F");
    pads += static_cast<int>(std::count(l.begin(), l.end(), 'F'));
    EXPECT_LE(last_item, 100u) << l;
    if (i + 1 < items_lines.size()) {
      EXPECT_GT(l.size(), 100u) << l;
    }
  }
  EXPECT_EQ(pads, 40);
}

TEST_F(DpfExport, LayerByLayerFileNames) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
  for (int l = 1; l <= 3; ++l) pad(l, 1, d10, l * IN, 0);
  const struct {
    std::vector<std::string> names;  // of layers 1, 2, 3 (empty: not marked)
    std::set<std::string> files;
  } cases[] = {
      {{"top.gbr", "top.cmp"}, {"top.gbr.dpf", "top.cmp.dpf"}},
      {{"top.gbr", "bottom.gbr"}, {"top.dpf", "bottom.dpf"}},
      {{"inner.gbr", "INNER.GBR", "outer.gbr"}, {"inner.dpf", "outer.dpf"}},
  };
  for (const auto& c : cases) {
    TEST_FOLDER out;
    unmark_all();
    for (size_t i = 0; i < c.names.size(); ++i) {
      layer_attrs[i + 1].name = out / c.names[i];
      mark(static_cast<int>(i + 1));
    }
    EXPECT_TRUE(export_files("", EXPORT_DPF));
    EXPECT_EQ(out.names(), c.files) << c.names[0];
    if (c.names.size() == 3) {
      // The two layers of one name share one file with one header whose box covers both.
      const std::string both = read_test_file(out / "inner.dpf");
      EXPECT_EQ(both.rfind("U=INCH X0.995,2.005Y-0.005,0.005\r\n", 0), 0u) << both;
      EXPECT_EQ(both.find("U=", 1), std::string::npos) << both;
      EXPECT_NE(both.find(" F1,0\r\n"), std::string::npos) << both;
      EXPECT_NE(both.find(" F2,0\r\n"), std::string::npos) << both;
    }
  }

  // Without the ".dpf" rule the layer's own name is the file.
  dpf_options.dpf_flags = 0;
  TEST_FOLDER plain;
  unmark_all();
  layer_attrs[1].name = plain / "top.gbr";
  mark(1);
  EXPECT_TRUE(export_files("", EXPORT_DPF));
  EXPECT_EQ(plain.names(), (std::set<std::string>{"top.gbr"}));
}

TEST_F(DpfExport, UnnamedLayersAndEmptyExports) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
  pad(1, 1, d10, 0, 0);
  pad(2, 1, d10, 0, 0);
  // No marked layer: nothing to write, and that is no failure.
  EXPECT_TRUE(export_files("", EXPORT_DPF));
  EXPECT_EQ(folder.names(), std::set<std::string>{});

  layer_attrs[2].name = folder / "named.gbr";
  mark(1), mark(2);
  EXPECT_TRUE(export_files("", EXPORT_DPF));  // the batch answer ignores layer 1
  EXPECT_EQ(folder.names(), (std::set<std::string>{"named.dpf"}));

  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  {
    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    EXPECT_FALSE(export_files("", EXPORT_DPF));
  }

  // A layer whose elements are hidden gives the box 0, 0, 0, 0.
  unmark_all();
  mark(3);
  EXPECT_EQ(export_combined().rfind("U=INCH X0,0Y0,0\r\n", 0), 0u);
}

TEST_F(DpfExport, FailuresDiscardTheOpenFileAndKeepEarlierOnes) {
  const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
  pad(1, 1, d10, 0, 0);
  pad(2, 1, d10, 0, 0);
  layer_attrs[1].name = folder / "one.gbr";
  layer_attrs[2].name = folder / "two.gbr";
  write_test_file(folder / "two.dpf", "old");
  layer_attrs[2].cfg.state |= LAYER_NEGATIVE;
  mark(1), mark(2);
  EXPECT_FALSE(export_files("", EXPORT_DPF));
  EXPECT_EQ(last_error_number, 127);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"one.dpf", "two.dpf"})) << "no temporary file stays";
  EXPECT_EQ(read_test_file(folder / "two.dpf"), "old");
  EXPECT_NE(read_test_file(folder / "one.dpf").find(" F0,0"), std::string::npos);
  layer_attrs[2].cfg.state &= static_cast<uint8_t>(~LAYER_NEGATIVE);

  // Questions answered No, and an undefined shape: the combined file keeps its old contents. A
  // blanked aperture is asked about only for a text (its pads and traces are hidden).
  const std::string combined = folder / "all.dpf";
  APERTURE_SHAPE blanked = shape(SHAPE_ROUND, 20000);
  blanked.toggle_blank();
  const struct {
    const char* what;
    APERTURE_SHAPE shape;
    uint8_t type;
    int error;
  } cases[] = {
      {"text of a blanked aperture, warning 24", blanked, EL_GROUP, -1},
      {"octagon trace, warning 31", shape(SHAPE_OCTAGON, 20000), EL_TRACE, -1},
      {"undefined shape, error 50", APERTURE_SHAPE(), EL_PAD, 50},
      {"routing path, warning 44", shape(SHAPE_ROUND, 20000), EL_PATH, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_test_file(combined, "old");
    clear_database(true, false);
    const uint32_t d10 = aperture(10, shape(SHAPE_ROUND, IN / 100));
    pad(1, 1, d10, 0, 0);
    const uint32_t ap = aperture(20, c.shape);
    if (c.type == EL_PAD) pad(1, 1, ap, IN, IN);
    else if (c.type == EL_TRACE) trace(1, 1, ap, {0, 0}, {IN, 0});
    else if (c.type == EL_PATH) path(1, 3, {{0, 0}, {IN, 0}, {IN, IN}});
    else text_group(1, ap, TEXT_SPEC{}, [&] { trace(1, 1, d10, {0, 0}, {IN, 0}); });
    mark(1);
    platform::headless_ui().queue_answer(platform::BoxAnswer::yes);  // overwrite the old file
    if (c.error < 0) platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    {
      MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
      EXPECT_FALSE(export_files(combined, EXPORT_DPF));
    }
    EXPECT_EQ(last_error_number, c.error);
    EXPECT_EQ(read_test_file(combined), "old");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"one.dpf", "two.dpf", "all.dpf"}));
    EXPECT_TRUE(platform::headless_ui().is_clean()) << "every question was asked";
    last_error_number = 0;
    platform::headless_ui().reset();
  }

  // Yes (the batch answer) to the blanked aperture of a text skips the text.
  clear_database(true, false);
  const uint32_t round = aperture(10, shape(SHAPE_ROUND, IN / 100));
  pad(1, 1, round, 0, 0);
  text_group(1, aperture(20, blanked), TEXT_SPEC{}, [&] { trace(1, 1, round, {0, 0}, {IN, 0}); });
  mark(1);
  const std::string written = export_combined();
  EXPECT_EQ(written.find("\r\n V"), std::string::npos) << written;
  EXPECT_NE(written.find("A10=C,0.01\r\n F0,0\r\n"), std::string::npos) << written;
}

namespace {

struct DPF_EDGE {
  double x1, y1, x2, y2;
};

// The outlines of the "COMPLEX,(" definition of the first aperture line, as straight edges.
std::vector<std::vector<DPF_EDGE>> complex_outlines(const std::string& text) {
  std::vector<std::vector<DPF_EDGE>> outlines;
  const size_t begin = text.find("COMPLEX,(\r\n");
  const size_t end = text.find("\r\n)", begin);
  if (begin == std::string::npos || end == std::string::npos) return outlines;
  std::istringstream items(text.substr(begin + 11, end - begin - 11));
  double x = 0, y = 0;
  for (std::string item; items >> item;) {
    const char kind = item[0];
    double nx = 0, ny = 0;
    if (std::sscanf(item.c_str() + 1, "%lf,%lf", &nx, &ny) != 2) continue;
    if (kind == 'M') outlines.emplace_back();
    else if (!outlines.empty()) outlines.back().push_back({x, y, nx, ny});
    x = nx, y = ny;
  }
  return outlines;
}

// The edges cross at a point inside both (touching and overlapping along a cut line do not count).
bool edges_cross(const DPF_EDGE& a, const DPF_EDGE& b) {
  auto side = [](double ax, double ay, double bx, double by, double px, double py) {
    const double c = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return c > 1e-12 ? 1 : c < -1e-12 ? -1 : 0;
  };
  const int s1 = side(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1), s2 = side(a.x1, a.y1, a.x2, a.y2, b.x2, b.y2);
  const int s3 = side(b.x1, b.y1, b.x2, b.y2, a.x1, a.y1), s4 = side(b.x1, b.y1, b.x2, b.y2, a.x2, a.y2);
  return s1 * s2 < 0 && s3 * s4 < 0;
}

}  // namespace

TEST_F(DpfExport, ComplexOutlineOfCustomApertureWithHoles) {
  // A 0.4 x 0.2 inch plate with two square holes side by side.
  auto rect = [](uint8_t polarity, int32_t w, int32_t h, int32_t x, int32_t y) {
    PRIMITIVE p;
    p.type = PRIM_RECT, p.polarity = polarity, p.width = w, p.height = h, p.x1 = x, p.y1 = y;
    return p;
  };
  PRIM_LIST_BUILDER builder("PLATE", 2);
  builder.append(rect(1, 400000, 200000, 0, 0));
  builder.append(rect(0, 50000, 50000, -100000, 20000));
  builder.append(rect(0, 50000, 50000, 100000, -20000));
  APERTURE_SHAPE plate;
  ASSERT_TRUE(set_custom_from_builder(builder, plate));
  pad(1, 1, aperture(30, plate), 0, 0);
  mark(1);
  const std::string text = export_combined();
  ASSERT_NE(text.find("A30=COMPLEX,(\r\n"), std::string::npos) << text;

  const auto outlines = complex_outlines(text);
  ASSERT_GE(outlines.size(), 2u) << text;
  std::vector<DPF_EDGE> all;
  double area = 0;
  for (const auto& o : outlines) {
    for (const DPF_EDGE& e : o) {
      area += (e.x1 * e.y2 - e.x2 * e.y1) / 2;
      all.push_back(e);
    }
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(edges_cross(all[i], all[j])) << i << " " << j << "\n" << text;
  POLYGROUP_LIST reference;
  ASSERT_TRUE(flash_outline_into(reference, plate));
  const double expected = reference.area() / (static_cast<double>(IN) * IN);
  EXPECT_NEAR(std::fabs(area), expected, 1e-9);
  EXPECT_NEAR(expected, 0.08 - 2 * 0.0025, 1e-12);
}

TEST_F(DpfExport, SameBytesUnderACommaLocale) {
  build_board();
  dpf_options.dpf_flags = DPF_NETLIST | DPF_FORCE_EXTENSION;
  dpf_options.dpf_units = DPF_UNITS_MM;
  const std::string plain = export_combined();
  COMMA_LOCALE_SCOPE comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built here";
  EXPECT_EQ(export_combined(), plain);
}

// DPF has no record for a routing path: it is left out only when the user agrees, as the Gerber
// writers ask, naming the layer and where the path is.
TEST_F(DpfExport, RoutingPathsAreLeftOutOnlyWhenTheUserAgrees) {
  pad(2, 1, aperture(10, shape(SHAPE_ROUND, IN / 100)), 0, 0);
  path(2, 3, {{IN, IN / 2}, {2 * IN, IN / 2}, {2 * IN, IN}});
  mark(2);
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  std::string written;
  {
    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    written = export_combined();
  }
  EXPECT_EQ(last_error_number, 0);
  EXPECT_EQ(written.find(" M1,0.5"), std::string::npos) << written;
  EXPECT_TRUE(platform::headless_ui().is_clean()) << "the warning was asked";
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_NE(platform::headless_ui().boxes()[0].text.find("Routing paths cannot be exported"), std::string::npos)
      << platform::headless_ui().boxes()[0].text;
  EXPECT_NE(platform::headless_ui().boxes()[0].text.find("There is a path in layer 2 at (1.0, 0.5)."),
            std::string::npos)
      << platform::headless_ui().boxes()[0].text;
  platform::headless_ui().reset();
}

// One file draws its layers in order, and a clear level erases what the file drew before it: a layer
// with clear levels after another is refused, with the old file kept, where first it reads back as
// the job holds it.
TEST_F(DpfExport, AClearLevelAfterAnotherLayerIsRefused) {
  for (const bool clear_layer_first : {false, true}) {
    SCOPED_TRACE(clear_layer_first ? "the clear levels' layer first" : "the clear levels' layer second");
    clear_database(true, false);
    const uint32_t small = aperture(10, shape(SHAPE_ROUND, IN / 10)),
                   disc = aperture(11, shape(SHAPE_ROUND, 4 * IN / 10));
    const int pads = clear_layer_first ? 2 : 1, levels = clear_layer_first ? 1 : 2;
    pad(pads, 1, small, IN / 2, IN / 2);
    polygon(levels, 1, {{{0, 0}, {IN, 0}, {IN, IN}, {0, IN}}});
    pad(levels, 2, disc, IN / 2, IN / 2);
    mark(1), mark(2);
    const std::string path = folder / "both.dpf";
    write_test_file(path, "old");
    platform::headless_ui().queue_answer(platform::BoxAnswer::yes);  // overwrite the old file
    const bool written = export_files(path, EXPORT_DPF);
    EXPECT_EQ(written, clear_layer_first) << status_line_text;
    if (!written) {
      EXPECT_EQ(last_error_number, 42);
      EXPECT_EQ(read_test_file(path), "old");
    }
    last_error_number = 0;
    platform::headless_ui().reset();
  }
}

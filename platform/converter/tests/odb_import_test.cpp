// The ODB++ conversion end to end: hand-made jobs as folders and archives converted, each layer's
// Gerber read back with our Gerber reader and its area compared with the shapes' formulas; the
// transform records of step-repeats followed to where they place the child's features; the entries,
// the netlist and components; and the hostile archives refused.

#include "platform/converter/odb_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <set>

#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "geometry/layer_poly_set.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/units.h"
#include "platform/converter/converter_verbosity.h"
#include "platform/converter/tests/odb_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/base64.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"

namespace {

constexpr double PI = std::numbers::pi;
constexpr double SQIN = 645.16;  // mm² per square inch

struct CONVERTED {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
  std::string step_read;
  std::vector<std::string> steps_left_out;
  std::string folder;
  std::vector<std::array<std::string, 3>> entries;  // file, layer, type
  std::map<std::string, std::string> files;         // by file name
};

CONVERTED convert(const std::string& path) {
  ODB_IMPORT_INFO info;
  info.path = path;
  CONVERTED out;
  out.ok = ODBImport(&info);
  out.error = info.error_text;
  out.warnings = info.warnings;
  out.step_read = info.step_read;
  out.steps_left_out = info.steps_left_out;
  out.folder = info.output_folder;
  for (const ODB_LAYER_ENTRY* e = info.entries.get(); e; e = e->next.get()) {
    out.entries.push_back({e->file_name, e->layer_name, e->layer_type});
    out.files[e->file_name] = read_test_file(info.output_folder + e->file_name);
  }
  if (!info.output_folder.empty()) delete_temp_folder(info.output_folder.c_str());
  return out;
}

class OdbImport : public ::testing::Test {
 protected:
  void SetUp() override { set_unit_globals(UNIT_INCH); }
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
  }

  // The job converted from a folder and from each kind of archive; all must give the same files.
  CONVERTED convert_every_way(const ODB_TREE& tree) {
    write_odb_folder(folder_ / "job", tree);
    CONVERTED first = convert(folder_ / "job");
    EXPECT_TRUE(first.ok) << first.error;
    for (const char* format : {"tgz", "tar", "zip"}) {
      SCOPED_TRACE(format);
      const std::string archive = folder_ / (std::string("job.") + format);
      EXPECT_TRUE(write_odb_archive(archive, format, tree));
      const CONVERTED other = convert(archive);
      EXPECT_TRUE(other.ok) << other.error;
      EXPECT_EQ(other.files, first.files);
    }
    return first;
  }

  // The area in mm² of the Gerber text read into layer 1 of an empty inch job.
  double area_read_back(const std::string& gerber) {
    clear_database(true, false);
    const std::string path = folder_ / "layer.gbr";
    write_test_file(path, gerber);
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    import_layer_current = 1;
    import_polarity = 0;
    EXPECT_TRUE(ReadGerberFile(nullptr, 0, 0));
    commit_new_elements_quiet(false, true);
    LAYER_POLY_SET set(1, true);
    EXPECT_TRUE(prepare_from_layer(set, 1, false, 0));
    set.tree_to_list();
    double area = 0;
    for (const lPOLYGROUP* g = set.groups.first; g; g = g->next) area += g->area();
    const double per_mm = units_per_mil * 1000 / 25.4;
    return area / (per_mm * per_mm);
  }

  TEST_FOLDER folder_;
  IMPORT_OPTIONS_SCOPE options_;
};

std::string pads_of(const std::vector<std::string>& symbols, const char* units = "INCH") {
  std::string text = std::string("UNITS=") + units + "\n";
  for (size_t i = 0; i < symbols.size(); ++i) text += "$" + std::to_string(i) + " " + symbols[i] + "\n";
  // Every symbol at every orientation, 0.25 inch apart.
  const char* orients[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8 33", "9 211.5"};
  const double pitch = std::string(units) == "MM" ? 6.35 : 0.25;
  for (size_t i = 0; i < symbols.size(); ++i)
    for (size_t k = 0; k < std::size(orients); ++k)
      text += "P " + std::to_string(pitch * static_cast<double>(k)) + " " +
              std::to_string(pitch * static_cast<double>(i)) + " " + std::to_string(i) + " P 0 " + orients[k] + "\n";
  return text;
}

// The part of a disc of radius r on one side of its centre within a band of half width a about an axis
// through the centre: what one air gap of a thermal cuts out of a ring, with the hole's part taken off.
double half_strip(double r, double a) { return a * std::sqrt(r * r - a * a) + r * r * std::asin(a / r); }

TEST_F(OdbImport, FeatureKindsReadBackWithTheirAreas) {
  const double mil2 = 1e-6;  // square inch per square mil
  const struct {
    const char* name;
    std::string features;
    bool metric;
    double area;  // mm²
  } cases[] = {
      {"round, square and rectangles at every orientation",
       pads_of({"r50", "s40", "rect60x30", "oval60x30", "rect60x30xr10", "rect60x30xc10"}), false,
       10 * SQIN * mil2 * (PI * 625 + 1600 + 1800 + (900 + PI * 225) + (1800 - (4 - PI) * 100) + (1800 - 2 * 100))},
      {"other standard symbols at every orientation",
       pads_of({"di60x30", "oct60x40x10", "donut_r60x30", "hex_l60x40x10", "tri60x40", "el60x30"}), false,
       10 * SQIN * mil2 * (900 + (2400 - 200) + PI * (900 - 225) + (2400 - 400) + 1200 + PI * 450)},
      {"donuts, half oval and butterflies at every orientation",
       pads_of({"donut_rc60x40x10", "donut_rc60x40x10xr15", "donut_o60x40x10", "donut_sr60x40", "donut_s60x40xr10",
                "oval_h60x40", "bfr60", "bfs60"}),
       false,
       10 * SQIN * mil2 *
           (1600 + (1600 - (4 - PI) * 200) + (400 + 300 * PI) + (3600 - 400 * PI) + (2000 - (4 - PI) * 100) +
            (1600 + 200 * PI) + 450 * PI + 1800)},
      {"round thermals with any number of gaps, square and round gap ends",
       pads_of({"ths60x40x30x3x10", "thr60x40x45x4x10"}), false,
       10 * SQIN * mil2 *
           ((500 * PI - 3 * (half_strip(30, 5) - half_strip(20, 5))) +
            (500 * PI - 4 * (half_strip(30, 10) - half_strip(20, 10)) + 8 * 12.5 * PI))},
      {"square thermals: gaps to the sides and corners, open corners, round pen, round hole",
       pads_of(
           {"s_ths60x40x0x4x10", "s_ths60x40x45x4x10", "s_tho60x40x0x4x10", "s_thr60x40x0x4x10", "sr_ths60x40x0x4x10"}),
       false,
       10 * SQIN * mil2 *
           (1600 + (2000 - 400 * std::sqrt(2.0)) + 1200 + (2000 - (4 - PI) * 25 - 800 + 100 * PI) +
            (3600 - 400 * PI - 4 * (300 - half_strip(20, 5))))},
      {"rectangular and oval thermals",
       pads_of({"rc_ths80x60x0x4x10x10", "rc_tho80x60x0x4x10x10", "rc_ths80x60x0x4x10x10xr15", "o_ths80x40x0x4x10x10",
                "oblong_ths80x40x0x4x10x10xr"}),
       false,
       10 * SQIN * mil2 *
           (2000 + 1600 + (2000 - (4 - PI) * 200) +
            (800 + 300 * PI - 2 * (half_strip(20, 5) - half_strip(10, 5)) - 200) +
            (800 + 300 * PI - 2 * (half_strip(20, 10) - half_strip(10, 10)) - 400 + 100 * PI))},
      {"metric sizes", pads_of({"r1000", "rect2000x1000"}, "MM"), true, 10 * (PI / 4 + 2)},
      {"lines and arcs, round and square",
       "$0 r10\n$1 s10\nL 0 0 1 0 0 P 0\nL 0 0.5 0.5 0.5 1 P 0\nA 2 0 1.5 0.5 1.5 0 0 P 0 N\n", false,
       SQIN * (0.01 + PI * 25e-6 + 0.51 * 0.01 + PI / 4 * 0.01 + PI * 25e-6)},
      {"negative features clear what lies below",
       "$0 s100\n$1 r50\n$2 r10\nP 0 0 0 P 0 0\nP 0 0 1 N 0 0\nL -1 0 -0.5 0 2 N 0\n", false,
       SQIN * (0.01 - PI * 0.025 * 0.025)},
      {"surface with straight and arc edges", "S P 0\nOB 0 0 I\nOS 1 0\nOC 1 1 1 0.5 N\nOS 0 1\nOS 0 0\nOE\nSE\n",
       false, SQIN * (1 + PI / 8)},
      {"metric surface", "UNITS=MM\nS P 0\nOB 0 0 I\nOS 10 0\nOS 10 5\nOS 0 5\nOE\nSE\n", true, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CONVERTED out = convert_every_way(odb_job({{"top", "SIGNAL"}}, {{"top", c.features}}, c.metric));
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_NEAR(area_read_back(out.files.at(out.entries[0][0])), c.area, c.area * 3e-3);
  }
}

TEST_F(OdbImport, PadOrientationsTurnClockwiseAfterTheMirror) {
  // A triangle with its apex up (+y) and a ring with one gap towards +x, each with the half plane
  // y > 0 (triangle) or x > 0 (ring) cleared: what is left tells where the apex and the gap point.
  const double apex_up = 900, apex_sideways = 600, apex_down = 300;  // mil² of the triangle left
  const double ring_half = PI * (900 - 400) / 2, gap = 100;          // mil² of the ring left
  const struct {
    const char* orient;
    double triangle, ring;
  } cases[] = {
      {"0", apex_up, ring_half},
      {"1", apex_sideways, ring_half - gap / 2},
      {"2", apex_down, ring_half - gap},
      {"3", apex_sideways, ring_half - gap / 2},
      {"4", apex_up, ring_half - gap},
      {"6", apex_down, ring_half},
      {"8 180", apex_down, ring_half - gap},
      {"9 0", apex_up, ring_half - gap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orient);
    const std::string o = c.orient;
    const std::string features =
        "$0 tri60x40\n$1 rect200x100\n$2 ths60x40x0x1x10\n$3 rect100x200\n"
        "P 0 0 0 P 0 " +
        o +
        "\nP 0 0.05 1 N 0 0\n"
        "P 1 0 2 P 0 " +
        o + "\nP 1.05 0 3 N 0 0\n";
    write_odb_folder(folder_ / "turns", odb_job({{"top", "SIGNAL"}}, {{"top", features}}));
    const CONVERTED out = convert(folder_ / "turns");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_NEAR(area_read_back(out.files.at(out.entries[0][0])) / (SQIN * 1e-6), c.triangle + c.ring, 12);
  }
}

TEST_F(OdbImport, CompressedJobFilesReadAsPlainOnes) {
  const std::string features = pads_of({"r50", "rect60x30xr10"});
  ODB_TREE plain = odb_job({{"top", "SIGNAL"}}, {{"top", features}});
  ODB_TREE compressed = plain;
  compressed.erase("steps/pcb/layers/top/features");
  compressed["steps/pcb/layers/top/features.Z"] = compress_z(features);
  ASSERT_NE(compressed["steps/pcb/layers/top/features.Z"].substr(0, 2), features.substr(0, 2));
  write_odb_folder(folder_ / "plain", plain);
  const CONVERTED expected = convert(folder_ / "plain");
  ASSERT_TRUE(expected.ok) << expected.error;
  EXPECT_EQ(convert_every_way(compressed).files, expected.files);
}

TEST_F(OdbImport, UnknownSymbolsStopTheConversionNamingThemAndTheLayer) {
  write_odb_folder(folder_ / "odd", odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\n$1 zigzag40\nP 0 0 1 P 0 0\n"}}));
  const CONVERTED out = convert(folder_ / "odd");
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.entries.empty());
  EXPECT_NE(out.error.find("zigzag40"), std::string::npos) << out.error;
  EXPECT_NE(out.error.find("layer top"), std::string::npos) << out.error;
}

TEST_F(OdbImport, NegativeMatrixLayersReadBackAsNegativeLayers) {
  // The plane's features stay as drawn; the layer, not its features, carries the inversion.
  const std::string features = "$0 r50\n$1 s40\nP 0 0 0 P 0 0\nP 1 0 1 N 0 0\n";
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}, {"gnd", "POWER_GROUND"}}, {{"top", features}, {"gnd", features}});
  std::string& matrix = tree["matrix/matrix"];
  matrix.replace(matrix.rfind("POLARITY=POSITIVE"), 17, "POLARITY=NEGATIVE");
  const CONVERTED out = convert_every_way(tree);
  ASSERT_EQ(out.entries.size(), 2u);
  for (const bool negative : {false, true}) {
    SCOPED_TRACE(negative ? "negative" : "positive");
    EXPECT_NEAR(area_read_back(out.files.at(out.entries[negative ? 1 : 0][0])), SQIN * PI * 625e-6, 1e-3);
    EXPECT_EQ((layer_attrs[1].cfg.state & LAYER_NEGATIVE) != 0, negative);
  }
}

TEST_F(OdbImport, UserSymbolsArePlacedTurnedAndWithTheirPadsPolarity) {
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top",
                                                 "$0 bar\n$1 s300\n"
                                                 "P 0 0 0 P 0 1\n"
                                                 "P 1 0 0 P 0 9 45\n"
                                                 "P 3 0 1 P 0 0\nP 3 0 0 N 0 0\n"}});
  tree["symbols/bar/features"] = "UNITS=INCH\n$0 r10\nL -0.1 0 0.1 0 0 P 0\n";
  const CONVERTED out = convert_every_way(tree);
  const double bar = 0.2 * 0.01 + PI * 25e-6;
  EXPECT_NEAR(area_read_back(out.files.at(out.entries[0][0])), SQIN * (2 * bar + 0.09 - bar), SQIN * 1e-4);
  // Turned a quarter clockwise: the first bar runs down the y axis.
  EXPECT_NE(out.files.at(out.entries[0][0]).find("X0Y2540000D02*\nG01X0Y-2540000D01*"), std::string::npos);
  tree["symbols/loop/features"] = "$0 loop\nP 0 0 0 P 0 0\n";
  tree["steps/pcb/layers/top/features"] = "$0 loop\nP 0 0 0 P 0 0\n";
  write_odb_folder(folder_ / "loop", tree);
  const CONVERTED looped = convert(folder_ / "loop");
  EXPECT_FALSE(looped.ok);
  EXPECT_NE(looped.error.find("nested"), std::string::npos) << looped.error;
}

// Where the flashes of a converted file land when its transform records are carried out as the
// reader does: mirror, quarter turns counter-clockwise, then the offset; a push composes the
// record's transform with the current one.
std::set<std::pair<long, long>> placed_flashes(const std::string& gerber) {
  struct XFM {
    bool mx = false, my = false;
    int turns = 0;
    long dx = 0, dy = 0;
    std::pair<long, long> apply(long x, long y) const {
      if (mx) x = -x;
      if (my) y = -y;
      for (int i = 0; i < turns; ++i) std::tie(x, y) = std::pair{-y, x};
      return {x + dx, y + dy};
    }
  };
  std::vector<XFM> stack;
  XFM current;
  std::set<std::pair<long, long>> out;
  const std::regex push(R"(G04:---QTR:XFM_PUSH:(-?\d+),(-?\d+),(\d+),(-?\d+),(-?\d+)\*)");
  const std::regex flash(R"(X(-?\d+)Y(-?\d+)D03\*)");
  std::istringstream in(gerber);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, push)) {
      stack.push_back(current);
      XFM local{std::stol(m[1]) > 0, std::stol(m[2]) > 0, std::stoi(m[3]) / 90, std::stol(m[4]), std::stol(m[5])};
      // local first, then current
      XFM both;
      both.mx = local.mx != current.mx;
      both.turns = (current.turns + (current.mx ? 4 - local.turns : local.turns)) % 4;
      std::tie(both.dx, both.dy) = current.apply(local.dx, local.dy);
      current = both;
    } else if (line.rfind("G04:---QTR:X", 0) == 0) {
      EXPECT_FALSE(stack.empty());
      current = stack.back();
      stack.pop_back();
    } else if (std::regex_match(line, m, flash)) {
      out.insert(current.apply(std::stol(m[1]), std::stol(m[2])));
    }
  }
  EXPECT_TRUE(stack.empty());
  return out;
}

TEST_F(OdbImport, StepRepeatsPlaceTheirChildAtEveryPosition) {
  // A child with one pad 1 mm right of its datum (1, 0), repeated 2 x 3 from (10, 20) by (5, 7) mm.
  const struct {
    const char* name;
    double angle;
    bool mirror;
    bool records;  // placed by transform records, not by the converter
  } cases[] = {
      {"plain", 0, false, true},
      {"turned", 90, false, true},
      {"turned and mirrored", 270, true, true},
      {"at 30 degrees", 30, false, false},
      {"mirrored at 150 degrees", 150, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r500\nP 50 50 0 P 0 0\n"}}, true);
    tree["matrix/matrix"] += "STEP {\n   COL=2\n   NAME=UNIT\n}\n";
    tree["steps/unit/stephdr"] = "UNITS=MM\nX_DATUM=1\nY_DATUM=0\n";
    tree["steps/unit/layers/top/features"] = "UNITS=MM\n$0 r500\nP 2 0 0 P 0 0\n";
    tree["steps/pcb/stephdr"] =
        "UNITS=MM\nSTEP-REPEAT {\n   NAME=UNIT\n   X=10\n   Y=20\n   DX=5\n   DY=7\n   NX=2\n"
        "   NY=3\n   ANGLE=" +
        std::to_string(c.angle) + "\n   MIRROR=" + (c.mirror ? "YES" : "NO") + "\n}\n";
    const CONVERTED out = convert_every_way(tree);
    ASSERT_EQ(out.entries.size(), 1u);
    const std::string& gerber = out.files.at(out.entries[0][0]);
    EXPECT_EQ(gerber.find("XFM_PUSH") != std::string::npos, c.records);
    // The pad 1 mm from the datum: mirrored in x, then turned clockwise by the angle.
    const double a = -c.angle * PI / 180, px = c.mirror ? -1 : 1;
    std::set<std::pair<long, long>> expected{{50000000, 50000000}};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        expected.insert(
            {std::lround((10 + 5 * i + px * std::cos(a)) * 1e6), std::lround((20 + 7 * j + px * std::sin(a)) * 1e6)});
    EXPECT_EQ(placed_flashes(gerber), expected);
  }
}

// A chain of steps each placing the next is read as deep as a job nests blocks, and past that is
// refused as too deep; a step that places itself again is refused as a loop. Once a chain one step
// too long was called a loop.
TEST_F(OdbImport, ATooLongChainOfStepsIsToldFromALoop) {
  const auto chain = [](int steps) {
    ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 1 1 0 P 0 0\n"}});
    for (int k = 1; k < steps; ++k) {
      tree["matrix/matrix"] += str_printf("STEP {\n   COL=%d\n   NAME=S%d\n}\n", k + 1, k);
      tree[str_printf("steps/s%d/layers/top/features", k)] = "$0 r10\nP 2 2 0 P 0 0\n";
    }
    for (int k = 0; k + 1 < steps; ++k)
      tree[k == 0 ? std::string("steps/pcb/stephdr") : str_printf("steps/s%d/stephdr", k)] = str_printf(
          "UNITS=INCH\nSTEP-REPEAT {\n   NAME=S%d\n   X=0\n   Y=0\n   DX=0\n   DY=0\n   NX=1\n"
          "   NY=1\n   ANGLE=0\n   MIRROR=NO\n}\n",
          k + 1);
    return tree;
  };
  write_odb_folder(folder_ / "deepest", chain(MAX_REPEAT_NESTING + 1));
  const CONVERTED deepest = convert(folder_ / "deepest");
  EXPECT_TRUE(deepest.ok) << deepest.error;
  write_odb_folder(folder_ / "too_deep", chain(MAX_REPEAT_NESTING + 2));
  const CONVERTED too_deep = convert(folder_ / "too_deep");
  EXPECT_FALSE(too_deep.ok);
  EXPECT_NE(too_deep.error.find("the step-repeats of step pcb nest more than 16 deep"), std::string::npos)
      << too_deep.error;
  ODB_TREE loop = chain(3);
  loop["steps/s2/stephdr"] =
      "UNITS=INCH\nSTEP-REPEAT {\n   NAME=S1\n   X=0\n   Y=0\n   DX=0\n   DY=0\n   NX=1\n   NY=1\n   ANGLE=0\n"
      "   MIRROR=NO\n}\n";
  write_odb_folder(folder_ / "loop", loop);
  const CONVERTED looped = convert(folder_ / "loop");
  EXPECT_FALSE(looped.ok);
  EXPECT_NE(looped.error.find("place themselves"), std::string::npos) << looped.error;
}

// A panel whose layers together would write more copies than a job may take is refused before any
// of its layers is written: once the first was written out before the next passed the bound.
TEST_F(OdbImport, APanelPastTheBoundWritesNoLayerFirst) {
  const PRIVATE_TEMP_FOLDER private_temp;
  std::string unit = "$0 r5\n";
  for (int i = 0; i < 999; ++i) unit += str_printf("P %.2f 0 0 P 0 0\n", i * 0.01);
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}, {"inner", "SIGNAL"}, {"bottom", "SIGNAL"}}, {});
  tree["matrix/matrix"] += "STEP {\n   COL=2\n   NAME=UNIT\n}\n";
  for (const char* layer : {"top", "inner", "bottom"})
    tree[std::string("steps/unit/layers/") + layer + "/features"] = unit;
  // 2,000 placements of 1,000 records a layer: two layers fit the bound, three do not.
  tree["steps/pcb/stephdr"] =
      "UNITS=INCH\nSTEP-REPEAT {\n   NAME=UNIT\n   X=0\n   Y=0\n   DX=10\n   DY=0.1\n   NX=50\n   NY=40\n"
      "   ANGLE=0\n   MIRROR=NO\n}\n";
  write_odb_folder(folder_ / "panel", tree);
  SetVerbosity(2);
  testing::internal::CaptureStderr();
  const CONVERTED out = convert(folder_ / "panel");
  const std::string said = testing::internal::GetCapturedStderr();
  SetVerbosity(0);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error.find("at most 5000000"), std::string::npos) << out.error;
  EXPECT_EQ(said.find("wrote"), std::string::npos) << said;
}

TEST_F(OdbImport, SurfacesAndTextsBecomeMarkerRecords) {
  const CONVERTED out = convert_every_way(
      odb_job({{"top", "SIGNAL"}},
              {{"top",
                "S P 0\nOB 0 0 I\nOS 1 0\nOS 1 1\nOS 0 1\nOE\nOB 0.2 0.2 H\nOS 0.4 0.2\nOS 0.4 0.4\nOE\nSE\n"
                "T 1 2 standard P 0 0.1 0.2 1.5 'R1 A' 1\n"
                "T 1 2 standard N 5 0.1 0.2 1 'x' 1\n"
                "B 0 0 UPC39 standard P 0 0.1 0.2 1 N E 'X' 1\n"}}));
  const std::string& g = out.files.at(out.entries[0][0]);
  // Both contours as regions of their own, grouped by the one S record that follows them.
  EXPECT_EQ(std::count(g.begin(), g.end(), '\n') > 0, true);
  size_t regions = 0;
  for (size_t at = g.find("G36*"); at != std::string::npos; at = g.find("G36*", at + 1)) ++regions;
  EXPECT_EQ(regions, 2u);
  EXPECT_LT(g.rfind("G37*"), g.find("G04:---QTR:S*"));
  std::string r1 = "R1 A", x = "x";
  base64_encode_in_place(r1);
  base64_encode_in_place(x);
  EXPECT_NE(g.find("G04:---QTR:TEXT:25400000,50800000,2540000,5080000,1.5,0,N," + r1 + "*"), std::string::npos) << g;
  // Orientation 5: mirrored and turned 90 degrees clockwise, which is 270 counter-clockwise.
  EXPECT_NE(g.find("%LPC*%\nG04:---QTR:TEXT:25400000,50800000,2540000,5080000,1,270,Y," + x + "*"), std::string::npos);
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_NE(out.warnings[0].find("layer top"), std::string::npos);
}

TEST_F(OdbImport, EntriesCarryLayerTypesNetlistAndComponents) {
  ODB_TREE tree = odb_job({{"sst", "SILK_SCREEN"},
                           {"smt", "SOLDER_MASK"},
                           {"comp_+_top", "COMPONENT"},
                           {"top", "SIGNAL"},
                           {"gnd", "POWER_GROUND"},
                           {"bottom", "SIGNAL"},
                           {"smb", "SOLDER_MASK"},
                           {"drill", "DRILL"},
                           {"notes", "DOCUMENT"}},
                          {{"top", "$0 r10\nP 1 1 0 P 0 0\n"}});
  tree["steps/pcb/profile"] = "S P 0\nOB 0 0 I\nOS 2 0\nOS 2 1\nOS 0 1\nOE\nSE\n";
  tree["steps/pcb/netlists/cadnet/netlist"] =
      "H optimize n\n$0 GND\n$1 VCC\n#\n0 1 1 0.005 T e e\n1 1.5 0.5 0.01 B e e\n";
  tree["steps/pcb/layers/comp_+_top/components"] =
      "# CMP 0\nCMP 0 1.25 0.5 90 N R1 RES ;0=1\nTOP 0 1.2 0.5 0 N 0 0 1\nTOP 1 1.3 0.5 0 N 1 0 2\n";
  const CONVERTED out = convert_every_way(tree);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"sst", "SKU"},   {"smt", "MSU"},   {"top", "CPU"},     {"gnd", "PW1"},    {"bottom", "CPL"}, {"smb", "MSL"},
      {"drill", "DRI"}, {"notes", "OTH"}, {"profile", "BOL"}, {"cadnet", "NET"}, {"components", ""}};
  ASSERT_EQ(out.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out.entries[i][1], expected[i].first);
    EXPECT_EQ(out.entries[i][2], expected[i].second);
  }
  EXPECT_EQ(out.entries[9][0], "netlist.ipc");
  EXPECT_EQ(out.entries[10][0], "components.dat");
  EXPECT_EQ(out.files.at("components.dat"),
            "CMP 0 TOP R1 0 1.250000 0.500000 90 0 RES\nPIN 0 1 1.200000 0.500000\nPIN 0 2 1.300000 0.500000\n");
  const std::string& ipc = out.files.at("netlist.ipc");
  EXPECT_NE(ipc.find("327GND"), std::string::npos);
  EXPECT_NE(ipc.find("A01X+010000Y+010000"), std::string::npos) << ipc;
  EXPECT_NE(ipc.find("A00X+015000Y+005000"), std::string::npos);
  // The profile as a board outline: its four edges drawn.
  EXPECT_NE(out.files.at(out.entries[8][0]).find("G01X50800000Y25400000D01*"), std::string::npos);
}

TEST_F(OdbImport, PicksTheTopOfTheStepTree) {
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 9 9 0 P 0 0\n"}});
  tree["matrix/matrix"] =
      "UNITS=INCH\nSTEP {\nNAME=UNIT\n}\nSTEP {\nNAME=PANEL\n}\nSTEP {\nNAME=PCB\n}\n"
      "LAYER {\nROW=1\nCONTEXT=BOARD\nTYPE=SIGNAL\nNAME=TOP\n}\n";
  tree["steps/unit/layers/top/features"] = "$0 r10\nP 1 1 0 P 0 0\n";
  tree["steps/panel/stephdr"] = "STEP-REPEAT {\nNAME=PCB\nX=0\nY=0\nNX=1\nNY=1\nANGLE=0\nMIRROR=NO\n}\n";
  tree["steps/pcb/stephdr"] = "STEP-REPEAT {\nNAME=UNIT\nX=0\nY=0\nNX=1\nNY=1\nANGLE=0\nMIRROR=NO\n}\n";
  const CONVERTED out = convert_every_way(tree);
  ASSERT_EQ(out.entries.size(), 1u);
  EXPECT_EQ(placed_flashes(out.files.at(out.entries[0][0])),
            (std::set<std::pair<long, long>>{{25400000, 25400000}, {228600000, 228600000}}));
}

// Three versions of one board side by side, none placing another: the one with the profile and the
// most features is read, whatever its place in the matrix, and the others are named as left out.
TEST_F(OdbImport, OfUnrelatedStepsReadsTheOneWithProfileAndMostDataAndNamesTheOthers) {
  const auto pads = [](int n) {
    std::string text = "$0 r10\n";
    for (int i = 0; i < n; ++i) text += "P " + std::to_string(i) + " 0 0 P 0 0\n";
    return text;
  };
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}, {"rout", "ROUT"}}, {});
  tree["matrix/matrix"] =
      "UNITS=INCH\nSTEP {\nNAME=ORIG\n}\nSTEP {\nNAME=EDIT\n}\nSTEP {\nNAME=THIRD\n}\n"
      "LAYER {\nROW=1\nCONTEXT=BOARD\nTYPE=SIGNAL\nNAME=TOP\n}\nLAYER "
      "{\nROW=2\nCONTEXT=BOARD\nTYPE=ROUT\nNAME=ROUT\n}\n";
  const std::string profile = "S P 0\nOB 0 0 I\nOS 60 0\nOS 60 1\nOS 0 1\nOE\nSE\n";
  tree["steps/orig/layers/top/features"] = pads(12);
  tree["steps/edit/layers/top/features"] = pads(53);
  tree["steps/edit/layers/rout/features"] = "$0 r10\nL 0 0 60 0 0 P 0\n";
  tree["steps/edit/profile"] = profile;
  tree["steps/third/layers/top/features"] = pads(80);  // more pads, but no board profile
  const CONVERTED out = convert_every_way(tree);
  ASSERT_EQ(out.entries.size(), 3u);
  EXPECT_EQ(placed_flashes(out.files.at(out.entries[0][0])).size(), 53u);
  EXPECT_EQ(out.entries[2][1], "profile");
  EXPECT_EQ(out.step_read, "edit");
  EXPECT_EQ(out.steps_left_out, (std::vector<std::string>{"orig", "third"}));

  // With no profile anywhere the most features decide; a single top names nothing.
  tree.erase("steps/edit/profile");
  std::filesystem::remove_all(folder_ / "job");
  EXPECT_EQ(placed_flashes(convert_every_way(tree).files.begin()->second).size(), 80u);
  tree["steps/third/stephdr"] =
      "STEP-REPEAT {\nNAME=ORIG\nX=0\nY=0\nNX=1\nNY=1\nANGLE=0\nMIRROR=NO\n}\n"
      "STEP-REPEAT {\nNAME=EDIT\nX=0\nY=0\nNX=1\nNY=1\nANGLE=0\nMIRROR=NO\n}\n";
  EXPECT_EQ(convert_every_way(tree).steps_left_out, std::vector<std::string>{});
}

// The folders the conversion makes in our temporary folder (other processes share the rest).
std::set<std::filesystem::path> temp_entries() {
  std::set<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(temp_folder())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("odb", 0) == 0 || name.rfind("zip", 0) == 0) out.insert(e.path());
  }
  return out;
}

TEST_F(OdbImport, HostileJobsAreRefusedLeavingNothing) {
  const PRIVATE_TEMP_FOLDER private_temp;  // other tests convert at the same time
  const ODB_TREE good = odb_job({{"top", "SIGNAL"}}, {{"top", "$0 r10\nP 1 1 0 P 0 0\n"}});
  const struct {
    const char* name;
    std::vector<ODB_ARCHIVE_ENTRY> extra;
  } cases[] = {
      {"parent folder entry", {{"../escaped.txt", "x", ""}}},
      {"absolute entry", {{folder_ / "absolute.txt", "x", ""}}},
      {"link entry", {{"job/steps/pcb/layers/top/link", "", "/etc/passwd"}}},
  };
  for (const char* format : {"tgz", "zip"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format) + ": " + c.name);
      const std::string archive = folder_ / (std::string("bad.") + format);
      ASSERT_TRUE(write_odb_archive(archive, format, good, c.extra));
      const CONVERTED out = convert(archive);
      EXPECT_FALSE(out.ok);
      EXPECT_NE(out.error.find("refused"), std::string::npos) << out.error;
      EXPECT_TRUE(out.entries.empty());
      EXPECT_FALSE(std::filesystem::exists(folder_ / "absolute.txt"));
    }

  // A truncated .tgz, random bytes as a features file and as the archive, a folder without a job.
  const std::string tgz = folder_ / "job.tgz";
  ASSERT_TRUE(write_odb_archive(tgz, "tgz", good));
  const std::string whole = read_test_file(tgz);
  write_test_file(folder_ / "cut.tgz", whole.substr(0, whole.size() / 2));
  ODB_TREE random_features = good;
  random_features["steps/pcb/layers/top/features"] = std::string("\x9f\x00\xfe\x13garbage\n", 13);
  write_odb_folder(folder_ / "random", random_features);
  write_test_file(folder_ / "random.tgz", "\x1f\x8b random bytes");
  std::filesystem::create_directories(folder_ / "empty");
  // Steps that place each other many times over, and a repeat of a hundred million copies.
  ODB_TREE loop = good;
  loop["matrix/matrix"] += "STEP {\nNAME=A\n}\n";
  std::string repeats;
  for (int i = 0; i < 10; ++i)
    repeats += "STEP-REPEAT {\nNAME=A\nNX=1\nNY=1\n}\nSTEP-REPEAT {\nNAME=PCB\nNX=1\nNY=1\n}\n";
  loop["steps/a/stephdr"] = repeats;
  loop["steps/pcb/stephdr"] = repeats;
  write_odb_folder(folder_ / "loop", loop);
  ODB_TREE huge = good;
  huge["matrix/matrix"] += "STEP {\nNAME=UNIT\n}\n";
  huge["steps/pcb/stephdr"] = "STEP-REPEAT {\nNAME=UNIT\nDX=1\nDY=1\nNX=10000\nNY=10000\n}\n";
  write_odb_folder(folder_ / "huge", huge);
  for (const char* path : {"cut.tgz", "random", "random.tgz", "empty", "missing.zip", "loop", "huge"}) {
    SCOPED_TRACE(path);
    const std::set<std::filesystem::path> before = temp_entries();
    const CONVERTED out = convert(folder_ / path);
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.error.empty());
    EXPECT_TRUE(out.folder.empty());
    EXPECT_EQ(temp_entries(), before);
  }
}

}  // namespace

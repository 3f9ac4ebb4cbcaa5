// Offsets of real shapes: the differences of the copper layers of the four-layer board (one layer
// less another, as `camtool outline` and `camtool geom difference` make them), each group grown or
// shrunk on its own and judged against the exact offset of the group as given, sampled: every
// point of the answer lies at the distance within the tolerance of the arc fitting before the
// offset (and a sharp corner no nearer), and the grid points away from the exact boundary lie on
// the side of the answer the exact offset puts them.
//
// OFFSET_BOARD_SWEEP=1 judges every group of every ordered pair of layers at more distances of both
// signs, round and sharp, and every group of every layer and of its differences at and a unit
// about the half widths of the layer's own traces (several minutes).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/offset.h"
#include "geometry/poly_text.h"
#include "geometry/tests/ring_oracle.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

class BoardOffsets : public ::testing::Test {
 protected:
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    dir = std::filesystem::temp_directory_path() / ("camtool_board_offsets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  // The copper of a layer as `camtool outline` writes it; its file.
  static std::string layer(const std::string& name) {
    const std::string file = (dir / (name + ".txt")).string();
    if (std::filesystem::exists(file)) return file;
    const CAMTOOL_RESULT made =
        camtool_run({"outline", "--layer", "1", "--out", file,
                     std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/ESP32-PoE_Rev_M-" + name + ".gbr"});
    EXPECT_EQ(made.status, 0) << made.err;
    return file;
  }

  // Layer a less layer b, as camtool prints it, read back.
  static const POLYGROUP_LIST& difference(const std::string& a, const std::string& b) {
    static std::map<std::string, POLYGROUP_LIST> made;
    const std::string key = a + " - " + b;
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const CAMTOOL_RESULT r = camtool_run({"geom", "difference", layer(a), layer(b)});
    EXPECT_EQ(r.status, 0) << r.err;
    POLYGROUP_LIST& out = made[key];
    std::string error;
    EXPECT_TRUE(read_polygon_text(r.out, out, error)) << error;
    return out;
  }

  // What is wrong with the offset of one group by d; empty when nothing is.
  static std::string offset_miss(const lPOLYGROUP& g, int32_t d, bool sharp, int grid = 60) {
    lPOLYGROUP given(g);
    given.next = nullptr;
    given.set_orientation(true);
    given.clean();
    if (given.is_degenerate()) return {};
    const double tolerance = std::min(std::abs(d) / 10, 250) + 8;
    const ring_oracle::EXACT_OFFSET exact(ring_oracle::flattened_segments(&given), std::abs(d / 2), d > 0,
                                          tolerance + 50, grid);
    lPOLYGROUP* answer = nullptr;
    try {
      answer = offset_polygroup(d, g, sharp, nullptr, false);
    } catch (const OFFSET_FAILURE& e) {
      return e.text;
    }
    const ring_oracle::VERDICT v = exact.judge(answer, tolerance, sharp);
    free_polygroup_list(answer);
    if (v.off_distance == 0 && v.wrong == 0) return {};
    return std::to_string(v.off_distance) + " points off the distance by up to " + std::to_string(v.worst) + ", " +
           std::to_string(v.wrong) + " of " + std::to_string(v.judged) + " grid points on the wrong side; first " +
           v.first;
  }
};
std::filesystem::path BoardOffsets::dir;

// The widths of the round apertures the layer's Gerber file draws with (D01 after selecting them),
// in database units (a million to the inch): its traces' widths.
std::vector<int32_t> trace_widths(const std::string& name) {
  std::ifstream in(std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/ESP32-PoE_Rev_M-" + name + ".gbr");
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const double unit = text.find("%MOIN*%") != std::string::npos ? 1e6 : 1e6 / 25.4;
  std::map<int, double> round;
  std::set<int32_t> drawn;
  int current = -1;
  std::istringstream blocks(text);
  std::string block;
  while (std::getline(blocks, block, '*')) {
    while (!block.empty() && (block[0] == '\n' || block[0] == '\r' || block[0] == '%')) block.erase(0, 1);
    if (block.rfind("ADD", 0) == 0) {
      const size_t c = block.find('C', 3);
      if (c != std::string::npos && block.size() > c + 1 && block[c + 1] == ',')
        round[std::stoi(block.substr(3, c - 3))] = std::stod(block.substr(c + 2));
      continue;
    }
    const size_t g = block.rfind("G54", 0) == 0 ? 3 : 0;
    if (block.size() > g + 1 && block[g] == 'D' && std::isdigit(static_cast<unsigned char>(block[g + 1]))) {
      const int d = std::stoi(block.substr(g + 1));
      if (d >= 10) current = d;
      continue;
    }
    if (block.size() >= 3 && block.compare(block.size() - 3, 3, "D01") == 0 && round.count(current))
      drawn.insert(static_cast<int32_t>(std::lround(round[current] * unit)));
  }
  return {drawn.begin(), drawn.end()};
}

bool has_vertex(const lPOLYGROUP& g, const lPOINT& v) {
  for (const lPOLY* p = g.polygons; p; p = p->next)
    for (int32_t i = 0;;) {
      if (p->vertex_point(i) == v) return true;
      i = p->next_index(i);
      if (i == 0) break;
    }
  return false;
}

// Groups whose offsets were wrong, each named by a vertex of it: their faults, one by one.
TEST_F(BoardOffsets, PiecesOnceWrongMatchTheExactOffset) {
  const struct {
    const char* what;
    const char *a, *b;
    lPOINT vertex;
    int32_t d;
    bool sharp;
  } cases[] = {
      // Cusps between an edge and a pad's clearance: the fitting before the offset cut their tips
      // off (up to 900 units).
      {"a cusp", "In1_Cu", "In2_Cu", {975565, 2720330}, 20001, false},
      {"another cusp", "In1_Cu", "In2_Cu", {350787, 623819}, 8001, false},
      // A tip that turns back past the end of the arc fitted to the clearance beside it.
      {"a tip past an arc's end", "In1_Cu", "In2_Cu", {446666, 852708}, 20001, false},
      // A notch the first merging took away and the arc over it passed 193 units above.
      {"a notch under an arc", "B_Cu", "In2_Cu", {898104, 1137743}, -10001, false},
      // A sliver between an edge and an arc, turned round by the merging: its offset was empty.
      {"a sliver", "F_Cu", "B_Cu", {794038, 691326}, 5001, false},
      // Two arcs of almost one circle beside a notch: their offsets met far along them.
      {"arcs of almost one circle", "F_Cu", "B_Cu", {448837, 2364911}, -5001, false},
      // A spike's corner of almost a half turn, whose centre moved when rounded.
      {"a spike's corner", "In2_Cu", "In1_Cu", {1023807, 2588598}, 40001, false},
      // A diamond pad's clearance shrunk: its sides moved by h / sqrt 2.
      {"a diamond", "In1_Cu", "In2_Cu", {313242, 2790606}, -5001, false},
      // A clearance left open by a channel 2 units wider than twice the distance: the curve
      // pinched there, and its repair filled the clearance (5.5e8 square units of copper added).
      {"a clearance behind a channel", "In1_Cu", "F_Cu", {112779, 2616376}, 10001, false},
      // Mitres of corners across a narrow gap overlapping each other: the repair made their overlap
      // a hole, 3,000 units across.
      {"mitres across a gap", "In1_Cu", "F_Cu", {79799, 1582109}, 30001, true},
      {"mitres across a slot", "In2_Cu", "B_Cu", {673807, 1727557}, 10001, true},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.what) + " of " + c.a + " - " + c.b + ", d " + std::to_string(c.d);
    const POLYGROUP_LIST& diff = difference(c.a, c.b);
    const lPOLYGROUP* g = diff.first;
    while (g && !has_vertex(*g, c.vertex)) g = g->next;
    if (!g) {
      ADD_FAILURE() << what << ": no group has the vertex " << c.vertex.x << "," << c.vertex.y;
      continue;
    }
    EXPECT_EQ(offset_miss(*g, c.d, c.sharp), "") << what;
  }
}

// A group of the top layer whose traces of 6000 shrunk by 5998 leave strips two units wide: where
// a round corner of the offset leaves a vertex along the straight piece before it, the repair of
// the curve took a loop of copper beside it for a hole and dropped it (2.8e9 square units).
TEST_F(BoardOffsets, ALoopBesideATraceShrunkToTwoUnitsStays) {
  POLYGROUP_LIST whole;
  {
    std::ifstream in(layer("F_Cu"));
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    ASSERT_TRUE(read_polygon_text(text.str(), whole, error)) << error;
  }
  const lPOLYGROUP* g = whole.first;
  while (g && !has_vertex(*g, {782492, 1616899})) g = g->next;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(offset_miss(*g, -5998, false), "");
}

// Every group of every difference, grown and shrunk, round and sharp.
TEST_F(BoardOffsets, EveryGroupOfEveryDifference) {
  if (!std::getenv("OFFSET_BOARD_SWEEP")) GTEST_SKIP() << "set OFFSET_BOARD_SWEEP=1 to offset every group";
  const char* names[] = {"F_Cu", "In1_Cu", "In2_Cu", "B_Cu"};
  const int32_t round[] = {40001, -40001, 20001, -20001, 10001, -10001, 5001,
                           -5001, 2501,   -2501, 1201,   -1201, 601,    -601};
  const int32_t sharp[] = {30001, -30001, 10001, -10001, 2501, -2501, 601, -601};
  for (const char* a : names)
    for (const char* b : names) {
      if (a == b) continue;
      int n = 0;
      for (const lPOLYGROUP* g = difference(a, b).first; g; g = g->next, ++n) {
        for (const int32_t d : round)
          EXPECT_EQ(offset_miss(*g, d, false), "") << a << " - " << b << ", group " << n << ", d " << d;
        for (const int32_t d : sharp)
          EXPECT_EQ(offset_miss(*g, d, true), "") << a << " - " << b << ", group " << n << ", d " << d << " sharp";
      }
    }
}

// Every group of a layer and of its differences with the other layers grown and shrunk by the
// widths of the layer's own traces and two units either side (the outlines moving by half of each,
// and a unit about it): a trace shrunk by its width runs to its centre line, its two sides'
// offsets meet, and the curve runs there and back along it; a gap as wide closes the same way.
// A pad on such a neck was lost, and a clearance joined by one filled with copper. By default one
// layer and one of its differences, every twenty-fifth group of a few hundred vertices at most, at three
// of the widths; OFFSET_BOARD_SWEEP=1 takes them all.
TEST_F(BoardOffsets, HalfWidthsOfTheLayersOwnTraces) {
  const bool sweep = std::getenv("OFFSET_BOARD_SWEEP") != nullptr;
  const std::vector<std::string> names = {"F_Cu", "In1_Cu", "In2_Cu", "B_Cu"};
  int judged = 0;
  for (const std::string& a : names) {
    if (!sweep && a != "B_Cu") continue;
    std::vector<int32_t> widths = trace_widths(a);
    ASSERT_FALSE(widths.empty()) << a;
    // By default the narrowest, a middle one and the widest.
    if (!sweep) widths = {widths.front(), widths[widths.size() / 2], widths.back()};
    std::vector<std::pair<std::string, const POLYGROUP_LIST*>> shapes;
    POLYGROUP_LIST whole;
    {
      std::ifstream in(layer(a));
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      ASSERT_TRUE(read_polygon_text(text.str(), whole, error)) << error;
    }
    shapes.emplace_back(a, &whole);
    for (const std::string& b : names)
      if (b != a && (sweep || b == "In1_Cu")) shapes.emplace_back(a + " - " + b, &difference(a, b));
    for (const auto& [what, list] : shapes) {
      int n = 0;
      for (const lPOLYGROUP* g = list->first; g; g = g->next, ++n) {
        if (!sweep && n % 25 != 0) continue;
        // A layer's pour, tens of thousands of vertices, is judged by the sweep only.
        int vertices = 0;
        for (const lPOLY* p = g->polygons; p; p = p->next) vertices += p->count;
        if (!sweep && vertices > 400) continue;
        for (const int32_t w : widths)
          for (const int32_t step : {-2, 0, 2})
            for (const int32_t sign : {-1, 1}) {
              const int32_t d = sign * (w + step);
              ++judged;
              EXPECT_EQ(offset_miss(*g, d, false), "") << what << ", group " << n << ", d " << d;
            }
      }
    }
  }
  EXPECT_GT(judged, 100);
}

}  // namespace

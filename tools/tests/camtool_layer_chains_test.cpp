// Chains of operations on the real copper of a four-layer board, as `camtool outline` makes it: a
// layer offset (grown or shrunk, round or sharp), combined with another layer, offset back, and made
// well formed (relaxed and strict), each result written as the kernel writes it and read back as the
// operand of the next step. Every intermediate result must be a valid operand: no ring crosses
// itself or another (touching at a vertex only where the operation allows it), every outline's
// exact area positive and every hole's negative, and the orientation the kernel reads (cached, or
// computed afresh) that of the area; its holes lie inside their outline (the group covers the area
// it lists). The areas are held to what the operations promise: a grown list covers what it grew
// from and a shrunk one lies inside it, at each offset; the boolean step covers Boost.Polygon's
// answer on the same operands; Make Well Formed changes nothing a valid list covers, and a twisted
// outline only where it was twisted.
//
// LAYER_CHAINS_SWEEP=1 runs every pair of whole layers through more distances and operations.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/offset.h"
#include "geometry/poly_text.h"
#include "geometry/polygon_area.h"
#include "geometry/tests/boolean_oracle.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

// What keeps a list of groups from being a valid operand; empty when it is one. `relaxed` lets a
// ring touch itself or another at a vertex.
std::string malformation(const POLYGROUP_LIST& list, bool relaxed) {
  int n = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    const std::string where = "group " + std::to_string(++n) + ": ";
    if (is_self_intersecting(*g, relaxed))
      return where + "rings meet at " + std::to_string(last_intersection_point.x) + "," +
             std::to_string(last_intersection_point.y);
    int k = 0;
    for (const lPOLY* p = g->polygons; p; p = p->next, ++k) {
      const bool outline = p == g->polygons;
      const int sign = twice_area(*p).sign();
      const std::string ring = (outline ? "the outline" : "hole " + std::to_string(k)) + " of area " +
                               std::to_string(p->signed_area()) + " (sign " + std::to_string(sign) + ")";
      if (sign != (outline ? 1 : -1)) return where + ring;
      // A copy keeps the cached orientation; one without it computes the orientation again.
      lPOLY cached(*p), fresh(*p);
      fresh.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
      const int want = sign > 0 ? 0 : 1;
      if (cached.get_orientation() != want || fresh.get_orientation() != want)
        return where + ring + " read as orientation " + std::to_string(cached.get_orientation()) + " cached, " +
               std::to_string(fresh.get_orientation()) + " computed";
    }
    if (g->polygons && g->polygons->next) {
      lPOLYGROUP alone(*g);
      alone.next = nullptr;
      const double listed = oracle::listed_area(&alone), covered = oracle::measure(oracle::set_of(&alone), 0).area;
      if (std::fabs(listed - covered) > 1 + oracle::flat_area_error(&alone))
        return where + "lists " + std::to_string(listed) + " and covers " + std::to_string(covered);
    }
  }
  return {};
}

// The list as camtool prints it, read back.
POLYGROUP_LIST written_and_read(const POLYGROUP_LIST& list) {
  POLYGROUP_LIST back;
  std::string error;
  EXPECT_TRUE(read_polygon_text(write_polygon_text(list), back, error)) << error;
  return back;
}

// The area of a less b (both taken as the union of their groups), and what flattening and rounding
// may make of it: the boundary moves by under a unit where operations meet.
struct EXCESS {
  double area = 0, tolerance = 0;
};
EXCESS excess(const POLYGROUP_LIST& a, const POLYGROUP_LIST& b) {
  EXCESS e;
  e.area = oracle::measure(oracle::subtract(oracle::set_of(a.first), oracle::set_of(b.first)), 0).area;
  e.tolerance = oracle::perimeter(a.first) + oracle::perimeter(b.first) + oracle::flat_area_error(a.first) +
                oracle::flat_area_error(b.first);
  return e;
}

// Each group of the list whose outline crosses itself once two neighbouring straight corners trade
// places (a twist), with the box the twist changes.
struct TWISTED {
  POLYGROUP_LIST groups, originals;
  std::vector<lRECT> boxes;
};
TWISTED twisted(const POLYGROUP_LIST& list) {
  TWISTED out;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) {
    if (!g->polygons || g->polygons->count < 8) continue;
    auto* copy = new lPOLYGROUP(*g);
    lPOLY& p = *copy->polygons;
    // Entries a, b, c, d in a row, all straight corners: b and c trade places.
    int32_t a = 0, b = p.next_index(a), c = p.next_index(b), d = p.next_index(c);
    bool done = false;
    for (int k = 0; k < p.count && !done; ++k) {
      if (!p.is_arc_entry(a) && !p.is_arc_entry(b) && !p.is_arc_entry(c) && !p.is_arc_entry(d)) {
        std::swap(p.points[b], p.points[c]);
        std::swap(p.points[b + 1], p.points[c + 1]);
        p.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
        p.recompute_bounds();
        if (is_self_intersecting(p, false)) {
          lRECT box = lRECT::empty();
          for (const int32_t i : {a, b, c, d}) box.extend(p.vertex_point(i).x, p.vertex_point(i).y);
          out.boxes.push_back(box);
          done = true;
          break;
        }
        std::swap(p.points[b], p.points[c]);
        std::swap(p.points[b + 1], p.points[c + 1]);
        p.recompute_bounds();
      }
      a = b, b = c, c = d, d = p.next_index(d);
    }
    if (!done) {
      delete copy;
      continue;
    }
    out.groups.push_front(copy);
    out.originals.push_front(new lPOLYGROUP(*g));
  }
  return out;
}

enum OP { UNION = oracle::UNION, INTERSECTION = oracle::INTERSECTION, DIFFERENCE = oracle::DIFFERENCE };

struct CHAIN {
  int32_t d;
  bool sharp;
  int op;
};

class LayerChains : public ::testing::Test {
 protected:
  static std::filesystem::path dir;
  static void SetUpTestSuite() {
    dir = std::filesystem::temp_directory_path() / ("camtool_chains_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  // A copper layer of the four-layer board (the inner ones with ground pours), as `camtool outline`
  // writes it, read back.
  static POLYGROUP_LIST board_layer(const std::string& name) {
    const std::string file = (dir / (name + ".txt")).string();
    const CAMTOOL_RESULT made =
        camtool_run({"outline", "--layer", "1", "--out", file,
                     std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/ESP32-PoE_Rev_M-" + name + ".gbr"});
    EXPECT_EQ(made.status, 0) << made.err;
    POLYGROUP_LIST out;
    std::string error;
    EXPECT_TRUE(read_polygon_text(read_test_file(file), out, error)) << error;
    return out;
  }

  static POLYGROUP_LIST offset(const POLYGROUP_LIST& in, int32_t d, bool sharp) {
    POLYGROUP_LIST out(in);
    try {
      out.offset(d, sharp, nullptr, false);
    } catch (const OFFSET_FAILURE& e) {
      ADD_FAILURE() << e.text;
    }
    return out;
  }

  // One step's result: valid in memory and as written; the written one goes on.
  static POLYGROUP_LIST step(const POLYGROUP_LIST& result, bool relaxed, const std::string& what) {
    EXPECT_EQ(malformation(result, relaxed), "") << what;
    POLYGROUP_LIST back = written_and_read(result);
    EXPECT_EQ(malformation(back, relaxed), "") << what << ", written and read back";
    return back;
  }

  // Both forms of Make Well Formed on a result: the command's (relaxed, orientation kept) and the
  // element outlines' (strict, reoriented). Neither changes what the result covers.
  static void well_formed(const POLYGROUP_LIST& in, const std::string& what) {
    for (const bool relaxed : {true, false}) {
      const std::string name = what + (relaxed ? ", made well formed (relaxed)" : ", made well formed (strict)");
      POLYGROUP_LIST repaired(in);
      repaired.make_well_formed(!relaxed, relaxed, false);
      step(repaired, relaxed, name);
      const EXCESS lost = excess(in, repaired), added = excess(repaired, in);
      EXPECT_LE(lost.area, lost.tolerance) << name << ": lost";
      EXPECT_LE(added.area, added.tolerance) << name << ": added";
    }
  }

  // a offset by d, combined with b, offset back by -d, made well formed.
  static void chain(const POLYGROUP_LIST& a, const POLYGROUP_LIST& b, const CHAIN& c, const std::string& name) {
    const std::string what = name + " offset by " + std::to_string(c.d) + (c.sharp ? " sharp" : "");
    const uint64_t give_ups = boolean_give_ups();
    // Offsets of groups with holes, and booleans, may leave a ring touching itself at a vertex.
    const POLYGROUP_LIST moved = step(offset(a, c.d, c.sharp), true, what);
    const EXCESS out_of_grown = excess(c.d > 0 ? a : moved, c.d > 0 ? moved : a);
    EXPECT_LE(out_of_grown.area, out_of_grown.tolerance) << what << ": the smaller is not inside the larger";

    const std::string combined = what + ", " + oracle::op_name(c.op) + " with the other layer";
    const POLYGROUP_LIST mixed = step(oracle::run_op(c.op, moved, b), true, combined);
    const oracle::SET want = oracle::expected(c.op, oracle::set_of(moved.first), oracle::set_of(b.first));
    const double tol = 0.5 * (oracle::perimeter(moved.first) + oracle::perimeter(b.first)) +
                       oracle::flat_area_error(moved.first) + oracle::flat_area_error(b.first) +
                       oracle::flat_area_error(mixed.first);
    EXPECT_NEAR(oracle::measure(oracle::set_of(mixed.first), 0).area, oracle::measure(want, 0).area, tol) << combined;

    const std::string back = combined + ", offset back";
    const POLYGROUP_LIST returned = step(offset(mixed, -c.d, c.sharp), true, back);
    const EXCESS beyond = excess(c.d > 0 ? returned : mixed, c.d > 0 ? mixed : returned);
    EXPECT_LE(beyond.area, beyond.tolerance) << back << ": the smaller is not inside the larger";
    well_formed(returned, back);
    EXPECT_EQ(boolean_give_ups(), give_ups) << what << ": the engine gave up";
  }
};
std::filesystem::path LayerChains::dir;

// An inner layer's ground pour and the top copper, cut to a corner of the board 0.4 inch square
// (traces 6000 wide bent at 45 degrees, pads, the pour's clearances), grown and shrunk, round and
// sharp, each combined with the other layer.
TEST_F(LayerChains, PourAndTopCopperStayValidOperands) {
  POLYGROUP_LIST window;
  window.push_front(new lPOLYGROUP(new lPOLY(lRECT{100000, 100000, 500000, 500000})));
  const POLYGROUP_LIST in1 = step(oracle::run_op(INTERSECTION, board_layer("In1_Cu"), window), true, "In1_Cu cut");
  const POLYGROUP_LIST top = step(oracle::run_op(INTERSECTION, board_layer("F_Cu"), window), true, "F_Cu cut");
  ASSERT_NE(in1.first, nullptr);
  ASSERT_NE(top.first, nullptr);
  chain(in1, top, {8000, false, DIFFERENCE}, "In1_Cu");
  chain(top, in1, {-6000, true, UNION}, "F_Cu");
  chain(top, in1, {20000, true, INTERSECTION}, "F_Cu");
  chain(in1, top, {-2000, false, UNION}, "In1_Cu");
  // Make Well Formed of outlines twisted to cross themselves: valid, and changed only where twisted.
  for (const POLYGROUP_LIST* layer : {&top, &in1}) {
    const TWISTED crossing = twisted(*layer);
    ASSERT_GE(crossing.boxes.size(), 3u);
    double twists = 0;
    for (const lRECT& b : crossing.boxes) twists += (double(b.xmax) - b.xmin) * (double(b.ymax) - b.ymin);
    for (const bool relaxed : {true, false}) {
      const std::string name = std::string(layer == &top ? "F_Cu" : "In1_Cu") + " twisted, made well formed" +
                               (relaxed ? " (relaxed)" : " (strict)");
      POLYGROUP_LIST repaired(crossing.groups);
      repaired.make_well_formed(!relaxed, relaxed, false);
      step(repaired, relaxed, name);
      const EXCESS lost = excess(crossing.originals, repaired), added = excess(repaired, crossing.originals);
      EXPECT_LE(lost.area, lost.tolerance + twists) << name << ": lost";
      EXPECT_LE(added.area, added.tolerance + twists) << name << ": added";
    }
  }
}

// Every ordered pair of whole layers, grown and shrunk by four distances, round and sharp, through
// every operation in turn.
TEST_F(LayerChains, EveryPairOfLayers) {
  if (!std::getenv("LAYER_CHAINS_SWEEP")) GTEST_SKIP() << "set LAYER_CHAINS_SWEEP=1 to chain every pair of layers";
  const char* names[] = {"F_Cu", "In1_Cu", "In2_Cu", "B_Cu"};
  std::vector<POLYGROUP_LIST> layers;
  for (const char* n : names) layers.push_back(board_layer(n));
  const int32_t distances[] = {2000, -8000, 30000, -30000};
  const int ops[] = {UNION, INTERSECTION, DIFFERENCE};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      if (i == j) continue;
      for (int k = 0; k < 4; ++k)
        chain(layers[i], layers[j], {distances[k], k % 2 == 1, ops[(i + j + k) % 3]},
              std::string(names[i]) + " with " + names[j]);
    }
}

}  // namespace

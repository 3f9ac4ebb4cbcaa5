// The partition of a random board's elements into nets against one computed independently: the
// connectivity of the elements' copies under Boost.Polygon, one extraction per board layer, joined
// through the plated holes and vias (a hole's copper stands on every board layer). Every shape lies
// on a 1000 grid with edges at +-300 from grid lines and holes of 400 at grid points, so no two
// shapes touch without overlapping and the copies are exact.

#include <gtest/gtest.h>

#include <boost/polygon/polygon.hpp>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "platform/headless/headless_ui.h"

namespace {

namespace bp = boost::polygon;

// Builds a seeded random board in the global element database, runs the extractor over it and
// compares the net numbers found in the elements' records with a grouping worked out from
// rectangle overlaps. build() keeps for each element a copied box and a pointer to its live net
// word, so one index links an element's expected component to its extracted net. Those pointers
// lead into database records, so the nets must be read before TearDown() clears the database.
constexpr int32_t GRID = 1000;
// Copper edges fall 300 or 700 past a multiple of 1000 and hole edges 200 or 800 past one. Pads at
// 0 and 1000 therefore stay 400 apart, and a hole's edge never meets a copper edge.
constexpr int32_t HALF = 300;
constexpr int32_t HOLE = 400;

struct PIECE {
  int board_layer;  // 0: a hole, on every board layer
  bp::rectangle_data<int32_t> box;
  int32_t* net;  // the element's net word
};

struct DISJOINT_SETS {
  std::vector<size_t> parent;
  explicit DISJOINT_SETS(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Each index visited on the way is pointed straight at the root, which shortens later searches.
  size_t find(size_t i) { return parent[i] == i ? i : parent[i] = find(parent[i]); }
  // Joining two indices of the same set only writes the root to itself, so repeated overlaps do no
  // harm.
  void join(size_t a, size_t b) { parent[find(a)] = find(b); }
};

class NetlistOracle : public ::testing::Test {
 protected:
  // The test calls this after each seed and the framework calls it once more at the end, so it has
  // to work on an already cleared board.
  void TearDown() override {
    for (int t = 1; t <= 2; ++t) nc_tool_table.type[t] = TOOL_UNDEFINED, nc_tool_table.size[t] = 0;
    clear_database(true, false);
    platform::headless_ui().reset();
    netlist_drill_layer = 0;
  }

  // A board of the seed: layers 1..count (top, inner signal layers, bottom) and the drill layer.
  std::vector<PIECE> build(uint32_t seed) {
    std::mt19937 random(seed);
    // The standard leaves the distribution's algorithm open, so a seed may give a different board
    // under another standard library.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int count = pick(2, 4);
    const int drill = count + 1;
    for (int l = 1; l <= count; ++l) {
      const uint8_t type = l == 1 ? LAYER_TYPE_CPU : l == count ? LAYER_TYPE_CPL : LAYER_TYPE_SIG;
      layer_attrs[l].cfg = {LAYER_VISIBLE, static_cast<uint8_t>(l), type};
    }
    layer_attrs[drill].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_SQUARE, 2 * HALF));
    const uint32_t square = dcode_index(10);
    nc_tool_table.size[1] = nc_tool_table.size[2] = HOLE;
    nc_tool_table.type[1] = TOOL_PLATED;
    nc_tool_table.type[2] = TOOL_VIA;
    for (int t = 1; t <= 2; ++t) {
      APERTURE_SHAPE tool(SHAPE_NC_TOOL, HOLE);
      // Ties D-code 20 to tool 1 (plated) and 21 to tool 2 (via), the two codes the holes pick
      // from below.
      tool.second_size = t;
      set_dcode_shape(19 + t, tool);
    }
    std::vector<PIECE> pieces;
    auto grid = [&] { return pick(0, 9) * GRID; };
    auto around = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t half) {
      return bp::rectangle_data<int32_t>(std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + half,
                                         std::max(y1, y2) + half);
    };
    for (int l = 1; l <= count; ++l) {
      for (int i = pick(3, 12); i > 0; --i) {
        const int32_t x = grid(), y = grid();
        EL_BUCKET* b = find_or_create_bucket({0, l, 1}, EL_PAD, square);
        add_pad_record(x, y);
        // Read after the record is added, because b->first is taken to be the new record.
        pieces.push_back({l, around(x, y, x, y, HALF), &static_cast<PAD_REC*>(b->first)->net});
      }
      for (int i = pick(2, 8); i > 0; --i) {
        const int32_t x = grid(), y = grid();
        const bool across = pick(0, 1);
        // One coordinate stays fixed, so a trace drawn with the square aperture fills exactly its
        // bounding box; a slanted one would not.
        const int32_t x2 = across ? grid() : x, y2 = across ? y : grid();
        if (x == x2 && y == y2) continue;
        EL_BUCKET* b = find_or_create_bucket({0, l, 1}, EL_TRACE, square);
        add_trace_record(x, y, x2, y2);
        pieces.push_back({l, around(x, y, x2, y2, HALF), &static_cast<TRACE_REC*>(b->first)->net});
      }
      for (int i = pick(0, 2); i > 0; --i) {
        const int32_t x = grid(), y = grid(), w = pick(1, 3) * GRID, h = pick(1, 3) * GRID;
        EL_BUCKET* b = find_or_create_bucket({0, l, 1}, EL_POLYGON, NO_APERTURE);
        lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{x - HALF, y - HALF, x + w + HALF, y + h + HALF}));
        add_polygon_record(g);
        pieces.push_back({l, around(x, y, x + w, y + h, HALF), &static_cast<POLY_REC*>(b->first)->group.net});
      }
    }
    std::set<std::pair<int32_t, int32_t>> drilled;
    for (int i = pick(2, 8); i > 0; --i) {
      const int32_t x = grid(), y = grid();
      if (!drilled.insert({x, y}).second) continue;  // one hole per place
      EL_BUCKET* b = find_or_create_bucket({0, drill, 1}, EL_PAD, dcode_index(pick(20, 21)));
      add_pad_record(x, y);
      // The square copy gives the same overlaps as a round hole: copper either covers the whole
      // box around a grid point or misses it.
      pieces.push_back({0, around(x, y, x, y, HOLE / 2), &static_cast<PAD_REC*>(b->first)->net});
    }
    // Leaves out the drill layer, which the test finds at layers + 1.
    layers = count;
    return pieces;
  }

  // Components of the overlap graph: per board layer its pieces and the holes, holes shared.
  std::vector<size_t> oracle(const std::vector<PIECE>& pieces) const {
    DISJOINT_SETS sets(pieces.size());
    for (int l = 1; l <= layers; ++l) {
      bp::connectivity_extraction_90<int32_t> extraction;
      // The extraction numbers its rectangles from 0 in order of insertion; ids turns such a
      // number back into an index in pieces.
      std::vector<size_t> ids;
      for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].board_layer == l || pieces[i].board_layer == 0) {
          extraction.insert(pieces[i].box);
          ids.push_back(i);
        }
      std::vector<std::set<int>> graph(ids.size());
      extraction.extract(graph);
      // The sets outlive each layer's pass, so a hole over pads on layers 1 and 3 puts both in one
      // component.
      for (size_t a = 0; a < graph.size(); ++a)
        for (int b : graph[a]) sets.join(ids[a], ids[static_cast<size_t>(b)]);
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < pieces.size(); ++i) out.push_back(sets.find(i));
    return out;
  }

  int layers = 0;
};

}  // namespace

TEST_F(NetlistOracle, RandomBoardsPartitionAsTheIndependentConnectivity) {
  std::string error;
  auto library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  ASSERT_NE(library, nullptr) << error;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<PIECE> pieces = build(seed);
    netlist_drill_layer = layers + 1;
    auto extract = [&] {
      NETLIST_EXTRACTOR extractor(library->api(), 0);
      extractor.set_title(::testing::TempDir() + "oracle_board");
      EXPECT_TRUE(extractor.extract(true, false));
      std::vector<int32_t> nets;
      for (const PIECE& p : pieces) nets.push_back(p.net ? *p.net >> 6 : 0);
      return nets;
    };
    const std::vector<int32_t> nets = extract();
    const std::vector<size_t> expected = oracle(pieces);
    // Labels differ between the two sides, so the maps check for a one-to-one match. With
    // components 0, 0, 2, nets 1, 1, 1 fail in the second map at piece 2, and nets 1, 2, 3 fail in
    // the first at piece 1.
    std::map<size_t, int32_t> net_of_component;
    std::map<int32_t, size_t> component_of_net;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_GE(nets[i], 1) << "piece " << i;
      const auto [a, fresh_a] = net_of_component.emplace(expected[i], nets[i]);
      const auto [b, fresh_b] = component_of_net.emplace(nets[i], expected[i]);
      EXPECT_EQ(a->second, nets[i]) << "piece " << i << " on board layer " << pieces[i].board_layer
                                    << " split from its component";
      EXPECT_EQ(b->second, expected[i]) << "piece " << i << " joined to another component";
    }
    EXPECT_EQ(extract(), nets);  // a rerun numbers the same
    TearDown();
    if (HasFailure()) break;
  }
}

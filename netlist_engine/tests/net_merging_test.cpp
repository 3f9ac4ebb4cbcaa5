/*
 * Tests how nets are joined across board layers and renumbered afterwards. The first tests work on
 * bare tables: a fast NET_TABLE is compared with a slow, plain model on random cases, then checked
 * on small tables worked by hand. The others run whole boards through the shared run state in a
 * fixed order: start_test_run, take_layer_contours for each layer, count_net_elements, then
 * merge_board_nets. Planes are handed over first so that they take the numbers from 1, while the
 * other contours start at 200. Merging also finds the holes and vias that short two planes, and
 * writes its files under run.base_filename.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "netlist_engine/contour_tree.h"
#include "netlist_engine/net_merging.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"
#include "utility/clock.h"

namespace {

// A net word holds the number above six flag bits: word(7) | 0x01 is 449, and 449 >> 6 is 7 again.
// Multiplying also works for -1, giving -64, and the right shift still yields -1 when flags are
// set.
int32_t word(int32_t number) { return number * 64; }
int32_t number_of(int32_t net_word) { return net_word >> 6; }

// The joining and compaction as first written, quadratic: the oracle of the fast ones.
struct LITERAL_NETS {
  // Maps each net to the survivor of its group; a net that was never joined maps to itself, and 0
  // means dropped.
  std::vector<int32_t> map;
  // Element count of each survivor. A net that has been joined into another one holds 0.
  std::vector<uint8_t> counts;

  // The list must be ascending, distinct and made of survivors: its front, the smallest number,
  // becomes the survivor, and the binary search relies on the order. A list of one net changes
  // nothing, not even the count.
  void join(const std::vector<int32_t>& list) {
    if (list.size() < 2) return;
    const int32_t s = list.front();
    for (int32_t v = 1; v < static_cast<int32_t>(map.size()); ++v) {
      if (v == s || !std::binary_search(list.begin(), list.end(), map[v])) continue;
      map[v] = s;
      // A net joined earlier already has count 0 here, so moving it to a new survivor does not
      // count its elements twice.
      counts[s] = saturated_count_sum(counts[s], counts[v]);
      counts[v] = 0;
    }
    // The minimum keeps a group of empty nets from being dropped by the compaction, which would
    // leave its members without a number.
    counts[s] = std::max<uint8_t>(counts[s], s < FIRST_SIGNAL_NET ? 2 : 1);
  }

  // Renumbers the survivors among nets a to b - 1 upwards from s and returns the last number
  // given, or s - 1 if none was kept. Numbers up to t are already final and are skipped.
  int32_t compact_range(int32_t a, int32_t b, int32_t s, int32_t t) {
    int32_t last = s - 1, prev = t;
    const int32_t n = static_cast<int32_t>(map.size());
    for (int32_t v = a; v < b; ++v) {
      // A survivor is the smallest of its group, so an entry not above prev belongs to a group
      // already handled and has its new number.
      if (map[v] <= prev) continue;
      if (counts[v] < 1) {
        map[v] = 0;
        continue;
      }
      prev = map[v];
      map[v] = ++last;
      // When the net keeps its number, moving the count would end by clearing it.
      if (v != last) {
        counts[last] = counts[v];
        counts[v] = 0;
      }
      // The other members lie above their survivor, so looking upwards from v reaches them all,
      // including signal nets that joined a plane net.
      for (int32_t w = v + 1; w < n; ++w)
        if (map[w] == prev) map[w] = last;
    }
    return last;
  }

  COMPACTION_RESULT compact(const COMPACTION_PLAN& plan) {
    COMPACTION_RESULT result;
    const int32_t n = static_cast<int32_t>(map.size());
    if (plan.plane_nets_from_1) {
      result.last_plane_net = compact_range(1, plan.first_non_plane_net, 1, 0);
      // Plane nets that reach into the signal numbers push the signal nets up: with 200 of them
      // kept, signals start at 201.
      if (result.last_plane_net >= FIRST_SIGNAL_NET) result.first_after_plane_nets = result.last_plane_net + 1;
    }
    // Without compaction the end is the table size, one past the highest net, not the highest net
    // itself.
    result.last_net = plan.compact_non_plane ? compact_range(plan.first_non_plane_net, n, result.first_after_plane_nets,
                                                             result.last_plane_net)
                                             : n;
    return result;
  }
};

// Two picks of the same net shrink to one entry here, which makes the join a no-op.
std::vector<int32_t> sorted_distinct(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

TEST(NetJoining, FastJoiningAndCompactionEqualTheLiteralOnesOnRandomCases) {
  // A fixed seed and plain remainders give the same cases on every platform, so a reported trial
  // number can be replayed.
  std::mt19937 random(31);
  for (int trial = 0; trial < 1000; ++trial) {
    const bool planes_from_1 = random() % 3 != 0;
    // Up to 300 plane nets: more than the plane range holds must follow the plane nets.
    const int32_t first_non_plane = planes_from_1 ? 200 + static_cast<int32_t>(random() % 100) : 200;
    const int32_t first_plane = planes_from_1 ? 1 : 200;
    // Leaves between 1 and 300 nets from first_non_plane upwards, so that range is not empty.
    const int32_t count = first_non_plane + 1 + static_cast<int32_t>(random() % 300);
    LITERAL_NETS literal;
    literal.counts.assign(count, 0);
    for (int32_t v = 0; v < count; ++v) literal.map.push_back(v);
    // Numbers from 200 up to first_non_plane start with count 0; the compaction keeps one only if
    // a join has made it a survivor.
    for (int32_t v = first_plane; v < count; ++v)
      if (v < 200 || v >= first_non_plane) literal.counts[v] = static_cast<uint8_t>(random() % 3);
    std::vector<int32_t> map = literal.map;
    std::vector<uint8_t> counts = literal.counts;
    // The table works on the vectors given to it, so map and counts show its result directly.
    NET_TABLE fast{map, counts};

    const int holes = static_cast<int>(random() % count);
    for (int h = 0; h < holes; ++h) {
      std::vector<int32_t> literal_list, fast_list;
      for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) {
        int32_t n = first_plane + static_cast<int32_t>(random() % (count - first_plane));
        if (!planes_from_1 && n < first_non_plane) n = first_non_plane;
        // The literal map is always fully updated and can be read directly; the fast table has to
        // be asked for the survivor.
        literal_list.push_back(literal.map[n]);
        fast_list.push_back(fast.survivor(n));
      }
      literal_list = sorted_distinct(literal_list);
      fast_list = sorted_distinct(fast_list);
      // Comparing before each join catches a wrong survivor at the hole where it first appears,
      // not only in the final tables.
      ASSERT_EQ(fast_list, literal_list) << "trial " << trial;
      literal.join(literal_list);
      fast.join(fast_list);
    }
    // One trial in eight on average keeps the signal numbers, to cover that branch as well.
    const COMPACTION_PLAN plan{planes_from_1, first_non_plane, random() % 8 != 0};
    const COMPACTION_RESULT expected = literal.compact(plan);
    const COMPACTION_RESULT got = compact_nets(fast, plan);
    ASSERT_EQ(map, literal.map) << "trial " << trial;
    ASSERT_EQ(counts, literal.counts) << "trial " << trial;
    ASSERT_EQ(got.last_plane_net, expected.last_plane_net);
    ASSERT_EQ(got.first_after_plane_nets, expected.first_after_plane_nets);
    ASSERT_EQ(got.last_net, expected.last_net);
  }
}

TEST(NetJoining, JoinedAndDroppedNetsCompact) {
  // Nets 0..270: plane nets 1..3, signal nets from 200.
  std::vector<int32_t> map(271);
  for (int32_t v = 0; v < 271; ++v) map[v] = v;
  std::vector<uint8_t> counts(271, 0);
  counts[1] = counts[3] = 1;  // plane net 2 is empty
  counts[250] = counts[260] = counts[270] = 1;
  NET_TABLE table{map, counts};
  table.join({250, 260});  // a plated hole between a top and a bottom pad
  table.join({3, 270});    // a single-element plane net joined: counts as connected
  EXPECT_EQ(counts[250], 2);
  EXPECT_EQ(counts[3], 2);
  // Net 1 stays 1, the empty net 2 goes to 0 and net 3 becomes 2, taking 270 along. Only two plane
  // numbers are used, so the signals still start at 200, where 250 and 260 land.
  const COMPACTION_RESULT result = compact_nets(table, {true, 200, true});
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 0);  // dropped, the numbers after it close up
  EXPECT_EQ(map[3], 2);
  EXPECT_EQ(map[270], 2);
  EXPECT_EQ(map[250], 200);
  EXPECT_EQ(map[260], 200);
  EXPECT_EQ(map[220], 0);
  EXPECT_EQ(result.last_plane_net, 2);
  EXPECT_EQ(result.first_after_plane_nets, 200);
  EXPECT_EQ(result.last_net, 200);

  // Kept numbers: only the plane range closes up; joined signal nets follow their survivor.
  std::vector<int32_t> kept_map(271);
  for (int32_t v = 0; v < 271; ++v) kept_map[v] = v;
  std::vector<uint8_t> kept_counts(271, 1);
  NET_TABLE kept{kept_map, kept_counts};
  kept.join({250, 260});
  // 271 is the table size: the signal range was not renumbered.
  EXPECT_EQ(compact_nets(kept, {true, 200, false}).last_net, 271);
  EXPECT_EQ(kept_map[260], 250);
  EXPECT_EQ(kept_map[199], 199);

  // A signal survivor keeps the summed count: one element among the joined nets stays unconnected.
  std::vector<int32_t> signal_map(241);
  for (int32_t v = 0; v < 241; ++v) signal_map[v] = v;
  std::vector<uint8_t> signal_counts(241, 0);
  signal_counts[240] = 1;
  NET_TABLE signal{signal_map, signal_counts};
  signal.join({230, 240});
  EXPECT_EQ(signal_counts[230], 1);
  EXPECT_EQ(signal_counts[240], 0);
}

TEST(NetJoining, ExactlyTwoHundredPlaneNetsLeaveNoNumberTwice) {
  std::vector<int32_t> map(302);
  for (int32_t v = 0; v < 302; ++v) map[v] = v;
  std::vector<uint8_t> counts(302, 1);
  // Nets 1 to 200 are planes and all are kept, so the last one is 200. Starting the signals at 200
  // as usual would give that number to net 201 too.
  const COMPACTION_RESULT result = compact_nets({map, counts}, {true, 201, true});
  EXPECT_EQ(result.last_plane_net, 200);
  EXPECT_EQ(result.first_after_plane_nets, 201);
  EXPECT_EQ(map[200], 200);
  EXPECT_EQ(map[201], 201);
  EXPECT_EQ(result.last_net, 301);
}

namespace {

// Four board layers: top CPU (1), plane GD1 (2), plane PW1 (3), bottom CPL (4), a drill layer (5)
// and a via layer L1-L4 (6). PW1 covers x 0..400, GD1 x 300..1000, the bottom contour everything.
// A plated hole at (100,100) joins the bottom contour to PW1; a via at (500,500) meets GD1
// directly and PW1 through the bottom layer; a via at (350,500) meets both planes directly.
class FourLayerBoard : public NetlistRunTest {
 protected:
  TEST_JOB job;
  CONTOURS top, gd1, pw1, bottom;
  // The last value is the minimum plane size: 1 asks for an area of 10000, which both plane
  // contours exceed, so they stay in the plane range.
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  std::string base;

  // These point at pads held by job, so they need each pad to stay in place while later ones are
  // added.
  PAD_REC* top_pad = nullptr;
  PAD_REC* bottom_pad = nullptr;
  PAD_REC* hole = nullptr;
  PAD_REC* indirect_via = nullptr;
  PAD_REC* direct_via = nullptr;

  void SetUp() override {
    NetlistRunTest::SetUp();
    platform::headless_ui().reset();
    base = ::testing::TempDir() + "four_layer_board";
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_GD1, 2);
    job.set_layer(3, LT_PW1, 3);
    job.set_layer(4, LT_CPL, 4);
    job.set_layer(5, LT_DRI, 0);
    job.set_layer(6, LT_VIA, 20, "L1-L4");
    // Lies on the only top contour, which no hole or via touches, so its net stays alone.
    top_pad = &job.add_pad(1, PAD_DCODE, 2050, 2050, word(1));
    bottom_pad = &job.add_pad(4, PAD_DCODE, 800, 800, word(1));
    job.add_trace(4, PAD_DCODE, 10, 900, 900, 900, word(1));
    job.add_pad(2, PAD_DCODE, 900, 900, word(1));
    job.add_pad(3, PAD_DCODE, 50, 900, word(1));
    hole = &job.add_pad(5, HOLE_DCODE, 100, 100, NO_NET);
    indirect_via = &job.add_pad(6, PAD_DCODE, 500, 500, NO_NET);
    direct_via = &job.add_pad(6, PAD_DCODE, 350, 500, NO_NET);
    top.add_rect(2000, 2000, 2100, 2100, 1);
    gd1.add_rect(300, 0, 1000, 1000, 1);
    pw1.add_rect(0, 0, 400, 1000, 1);
    bottom.add_rect(0, 0, 1000, 1000, 1);
    start_test_run(job, block);
    run.base_filename = base;
    // Removes a report left by an aborted run, since the test compares the whole file.
    std::remove((base + ".sct").c_str());
    // The order decides the numbers: GD1 gets 1 and PW1 gets 2, then the top contour 200 and the
    // bottom one 201.
    take_layer_contours(2, gd1.data(), gd1.count());
    take_layer_contours(3, pw1.data(), pw1.count());
    take_layer_contours(1, top.data(), top.count());
    take_layer_contours(4, bottom.data(), bottom.count());
  }

  void TearDown() override {
    // Any box still present fails the test, so a test that expects one must reset the UI before it
    // ends.
    for (const auto& box : platform::headless_ui().boxes()) ADD_FAILURE() << box.text;
    std::remove((base + ".sct").c_str());
    std::remove((base + ".__c_pn__").c_str());
    NetlistRunTest::TearDown();
  }

  // Returns an empty string when the file can't be opened, so a missing report shows up as a plain
  // mismatch.
  static std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace

TEST_F(FourLayerBoard, ViasBetweenPlanesAreReportedDirectAndIndirect) {
  ASSERT_EQ(gd1.net(0), 1);
  ASSERT_EQ(pw1.net(0), 2);
  ASSERT_EQ(bottom.net(0), 201);
  // The report's heading contains the time, so the clock is pinned to make the full text
  // comparable.
  const FIXED_CLOCK_SCOPE clock(86400 * 365);
  // Must precede the merge, whose compaction drops nets with a count of 0.
  count_net_elements();
  merge_board_nets();

  EXPECT_EQ(run.short_circuits, 2);
  // At (500,500) only GD1 and the bottom contour lie under the via. The hole has already joined
  // the bottom to PW1, so the second plane is reached through it.
  EXPECT_EQ(indirect_via->net & 0x10, 0x10);
  EXPECT_EQ(direct_via->net & 0x10, 0x10);
  EXPECT_EQ(hole->net & 0x10, 0);  // one plane only
  EXPECT_EQ(file_text(base + ".sct"),
            "                  Short Circuit Report -- " + ctime_text(86400 * 365) +
                "\n"
                "                  -----------------------------------------\n\n"
                "     X           Y        Type      Connected Plane Layers\n"
                "----------  ----------  --------  --------------------------------------------\n"
                "  0.000500    0.000500  indirect  GD1, PW1\n"
                "  0.000350    0.000500   direct   GD1, PW1\n");

  // Both planes and the bottom contour are one net now; the lone top pad is net 200.
  EXPECT_EQ(file_text(base + ".__c_pn__"), "2 1\n1\n3 1\n1\n");
  // The merge itself rewrites the pads: net 201 was joined through PW1 into net 1. Holes and vias
  // get their numbers only in the separate step below.
  EXPECT_EQ(number_of(bottom_pad->net), 1);
  EXPECT_EQ(number_of(top_pad->net), 200);
  EXPECT_EQ(run.last_plane_net, 1);
  EXPECT_EQ(run.last_net, 200);

  assign_hole_and_via_nets();
  EXPECT_EQ(number_of(hole->net), 1);
  EXPECT_EQ(number_of(indirect_via->net), 1);
  EXPECT_EQ(hole->net & 63, NO_NET & 63);  // flags kept

  mark_unconnected_nets();
  // The top pad is the only element of net 200, so it gets the flag; the bottom pad shares its net
  // with several elements.
  EXPECT_EQ(top_pad->net & 0x20, 0x20);
  EXPECT_EQ(bottom_pad->net & 0x20, 0);
}

TEST_F(FourLayerBoard, AnUnwritableReportStillCountsAndFlags) {
  run.base_filename = ::testing::TempDir() + "no_such_folder/board";
  count_net_elements();
  EXPECT_THROW(merge_board_nets(), NET_EXCEPTION);  // nor can the plane-net file be written
  // Just one box: the short circuit report that could not be opened raised none and did not stop
  // the merge.
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text,
            "Can't open intermediate file.\n" + ::testing::TempDir() + "no_such_folder/board.__c_pn__");
  // Without this, TearDown would report the expected box as a failure.
  platform::headless_ui().reset();
  EXPECT_EQ(run.short_circuits, 2);
  EXPECT_EQ(direct_via->net & 0x10, 0x10);
}

// The top contour covers the board and a hole joins it to PW1 first; a via then meets the top
// contour, GD1 and PW1, both planes directly. That the top layer, met before the planes, brought
// PW1 in through its joined net makes the via no less direct.
TEST_F(NetlistRunTest, AViaOnBothPlanesIsDirectWhateverLayerBroughtAPlaneFirst) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_GD1, 2);
  job.set_layer(3, LT_PW1, 3);
  job.set_layer(4, LT_CPL, 4);
  job.set_layer(5, LT_DRI, 0);
  job.set_layer(6, LT_VIA, 20, "L1-L4");
  // A layer without elements would be left out of the stack, so each gets one pad.
  for (int layer = 1; layer <= 4; ++layer) job.add_pad(layer, PAD_DCODE, 900, 900 + layer, word(1));
  // Meets the top contour, PW1 and the bottom one but not GD1, which starts at x 300. Nets 2, 200
  // and 201 thus become net 2 before the via is looked at.
  job.add_pad(5, HOLE_DCODE, 100, 100, NO_NET);
  PAD_REC& via = job.add_pad(6, PAD_DCODE, 350, 500, NO_NET);
  CONTOURS top, gd1, pw1, bottom;
  top.add_rect(0, 0, 1000, 1000, 1);
  gd1.add_rect(300, 0, 1000, 1000, 1);
  pw1.add_rect(0, 0, 400, 1000, 1);
  bottom.add_rect(0, 0, 1000, 1000, 1);
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  start_test_run(job, block);
  const std::string base = ::testing::TempDir() + "planes_met_directly";
  run.base_filename = base;
  std::remove((base + ".sct").c_str());
  take_layer_contours(2, gd1.data(), gd1.count());
  take_layer_contours(3, pw1.data(), pw1.count());
  take_layer_contours(1, top.data(), top.count());
  take_layer_contours(4, bottom.data(), bottom.count());
  count_net_elements();
  merge_board_nets();
  std::ifstream in(base + ".sct");
  std::stringstream text;
  text << in.rdbuf();
  std::remove((base + ".sct").c_str());
  std::remove((base + ".__c_pn__").c_str());
  // Only the via counts, as the hole touches a single plane.
  EXPECT_EQ(run.short_circuits, 1);
  EXPECT_EQ(via.net & 0x10, 0x10);
  // Searches for the line alone, because the clock is not fixed here and the heading varies.
  EXPECT_NE(text.str().find("  0.000350    0.000500   direct   GD1, PW1\n"), std::string::npos) << text.str();
}

TEST_F(NetlistRunTest, PasteFlashesTakeTheOuterLayersNetOrNoneWithoutOne) {
  // Layers processed individually skip the stack checks: no top outer layer here.
  TEST_JOB job;
  job.set_layer(1, LT_SIG, 1);
  job.set_layer(2, LT_CPL, 2);
  job.set_layer(3, LT_SPU, 0);
  job.set_layer(4, LT_SPL, 0);
  // Starts with a number and a flag to show that the number is replaced by -1 while the flag
  // stays.
  PAD_REC& top_paste = job.add_pad(3, PAD_DCODE, 50, 50, word(7) | 0x01);
  PAD_REC& bottom_paste = job.add_pad(4, PAD_DCODE, 50, 50, NO_NET);
  // Lies outside the bottom contour, so even with an outer layer present there is no net to take.
  PAD_REC& bare_paste = job.add_pad(4, PAD_DCODE, 5000, 5000, NO_NET);
  job.add_pad(2, PAD_DCODE, 50, 50, word(1) | 0x02);
  job.add_pad(1, PAD_DCODE, 50, 50, word(1));
  // Each board layer counts the drill holes under its nets, not its own pads.
  job.set_layer(5, LT_DRI, 0);
  job.add_pad(5, HOLE_DCODE, 50, 50, NO_NET);
  CONTOURS signal, bottom;
  signal.add_rect(0, 0, 100, 100, 1);
  bottom.add_rect(0, 0, 100, 100, 1);
  TLK_PARAM_BLOCK block{TLK_OPT_INDIVIDUAL_LAYERS, 0, 500, 1};
  start_test_run(job, block);
  take_layer_contours(1, signal.data(), signal.count());
  take_layer_contours(2, bottom.data(), bottom.count());
  count_net_elements();
  count_individual_layer_pads();
  // The counts are indexed by net number; the single hole at (50,50) lies in both contours and
  // gives each net 1.
  EXPECT_EQ(run.trace_counts[bottom.net(0)], 1);
  EXPECT_EQ(run.trace_counts[signal.net(0)], 1);

  assign_paste_layer_nets();
  EXPECT_EQ(top_paste.net, word(-1) | 0x01);
  EXPECT_EQ(number_of(bottom_paste.net), bottom.net(0));
  EXPECT_EQ(bare_paste.net, NO_NET);
}

TEST_F(NetlistRunTest, ABuriedViaJoinsOnlyTheLayersOfItsSpan) {
  TEST_JOB job;
  const int types[] = {LT_CPU, LT_SIG, LT_SIG, LT_CPL};
  std::vector<PAD_REC*> pads;
  CONTOURS contours[4];
  for (int layer = 1; layer <= 4; ++layer) {
    job.set_layer(layer, types[layer - 1], layer);
    pads.push_back(&job.add_pad(layer, PAD_DCODE, 5, 5, word(1)));
    contours[layer - 1].add_rect(0, 0, 10, 10, 1);
  }
  job.set_layer(5, LT_VIA, 20, "L2-L3");
  // The point lies inside all four contours, so only the span L2-L3 keeps the outer layers apart.
  job.add_pad(5, PAD_DCODE, 5, 5, NO_NET);
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  start_test_run(job, block);
  for (int layer = 1; layer <= 4; ++layer)
    take_layer_contours(layer, contours[layer - 1].data(), contours[layer - 1].count());
  allocate_net_tables();
  count_net_elements();
  merge_board_nets();
  // The contours start as 200 to 203. The via joins 202 into 201, and 203 closes up to 202.
  const int32_t expected[] = {200, 201, 201, 202};
  for (int layer = 0; layer < 4; ++layer) EXPECT_EQ(number_of(pads[layer]->net), expected[layer]) << layer + 1;
  // No layer is a plane, so joining two of them is not a short circuit.
  EXPECT_EQ(run.short_circuits, 0);
}

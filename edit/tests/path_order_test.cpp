// Sort By Proximity: the tour against a brute-force nearest-neighbour tour, the stored order and trace
// directions after a sort, the messages, and undo of the reorder (also after a cancel).

#include "edit/path_order.h"

#include <random>
#include <set>

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

// Checks the proximity sort at two levels. The pure tour function is compared with a slow
// exhaustive search and with hand-worked lengths, without touching a database. The command itself
// runs on small jobs in database 0: pads or traces go in through helpers that fix their stored
// order, the sort runs, and the record lists are read back in link order. The undo and cancel
// tests compare the bytes of the whole job before and after, so they depend on undoing steps in
// the reverse of the order they were made.
uint32_t d10() { return round_aperture(10, 100); }

// Pads stored in the given order (records are stored newest first).
void add_pads_in_order(int layer, std::vector<lPOINT> points) {
  // Added back to front because the newest record comes first in the list: for {A, B}, B goes in
  // first and A then lands ahead of it, so a read gives A, B.
  for (auto it = points.rbegin(); it != points.rend(); ++it) add_pad(0, layer, 1, d10(), it->x, it->y);
}

// Reads only the first bucket of the layer's first sublayer. That bucket must exist and hold pads,
// since neither the pointers nor the cast are checked.
std::vector<lPOINT> stored_pads(int layer) {
  std::vector<lPOINT> out;
  for (const EL_REC* r = element_dbs[0].layers[layer].first->first->first; r; r = r->next) {
    const auto* p = static_cast<const PAD_REC*>(r);
    out.push_back({p->x, p->y});
  }
  return out;
}

// Same walk as stored_pads, with the same need for a first bucket, here one of traces. The ends
// are kept in stored direction, so a trace turned round compares as different.
std::vector<std::array<int32_t, 4>> stored_traces(int layer) {
  std::vector<std::array<int32_t, 4>> out;
  for (const EL_REC* r = element_dbs[0].layers[layer].first->first->first; r; r = r->next) {
    const auto* t = static_cast<const TRACE_REC*>(r);
    out.push_back({t->x1, t->y1, t->x2, t->y2});
  }
  return out;
}

// The nearest-neighbour tour by scanning every remaining point, from the lowest point.
std::vector<uint32_t> brute_force_tour(const std::vector<lPOINT>& points, bool use_max) {
  std::vector<bool> used(points.size());
  // The start is the point with the lowest x, then the lowest y. At least one point is needed,
  // because index 0 is marked used even before the search.
  uint32_t current = 0;
  for (uint32_t i = 1; i < points.size(); ++i)
    if (points[i].x < points[current].x || (points[i].x == points[current].x && points[i].y < points[current].y))
      current = i;
  std::vector<uint32_t> order{current};
  used[current] = true;
  while (order.size() < points.size()) {
    uint32_t best = UINT32_MAX;
    uint64_t best_distance = UINT64_MAX;
    for (uint32_t i = 0; i < points.size(); ++i) {
      if (used[i]) continue;
      const uint64_t d = path_distance(points[current], points[i], use_max);
      // The strict comparison leaves a tie with the lowest index.
      if (d < best_distance) best = i, best_distance = d;
    }
    used[best] = true;
    order.push_back(current = best);
  }
  return order;
}

}  // namespace

using PathOrder = EditTest;

TEST(PathOrderTour, EqualsBruteForceNearestNeighbourWithoutTies) {
  for (const bool use_max : {false, true}) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "max metric " << use_max << ", seed " << seed);
      // Points on a coarse grid with jitter; a set only when no point has two nearest neighbours at
      // one distance, so that the tie rule does not decide.
      std::mt19937 random(seed);
      std::uniform_int_distribution<int32_t> coordinate(-500000, 500000);
      std::vector<lPOINT> points;
      std::set<std::pair<int32_t, int32_t>> seen;
      while (points.size() < 400) {
        const lPOINT p{coordinate(random), coordinate(random)};
        // Duplicates are dropped: two equal points are equally far from everything, so only a tie
        // rule could order them.
        if (seen.insert({p.x, p.y}).second) points.push_back(p);
      }
      const std::vector<uint32_t> expected = brute_force_tour(points, use_max);
      std::vector<PATH_ITEM> items;
      // A plain point is an item with both ends the same and the flag false.
      for (const lPOINT& p : points) items.push_back({p, p, false});
      const PATH_TOUR tour = proximity_tour(items, use_max);
      ASSERT_EQ(tour.order.size(), points.size());
      std::vector<uint32_t> got;
      for (const PATH_STOP& s : tour.order) got.push_back(s.item);
      EXPECT_EQ(got, expected);
      // The old length follows the random input order, which a nearest-neighbour tour of 400
      // points should easily beat.
      EXPECT_LE(tour.new_length, tour.old_length);
    }
  }
}

TEST(PathOrderTour, MetricsAndIdenticalPoints) {
  // The max metric takes the larger of the two offsets, so (3, 3) is 3. The other one is the
  // straight distance rounded to a whole number: sqrt(18) = 4.24 gives 4.
  EXPECT_EQ(path_distance({0, 0}, {3, 3}, true), 3u);
  EXPECT_EQ(path_distance({0, 0}, {4, 0}, true), 4u);
  EXPECT_EQ(path_distance({0, 0}, {3, 3}, false), 4u);
  // Identical points share a chain and follow each other with a hop of 0.
  std::vector<PATH_ITEM> items(50, PATH_ITEM{{7, 7}, {7, 7}, false});
  items.push_back({{-3, -2}, {}, false});
  items.push_back({{-2, -3}, {}, false});
  const PATH_TOUR tour = proximity_tour(items, false);
  ASSERT_EQ(tour.order.size(), items.size());
  // Item 50 has the lowest x, -3, so the tour starts there although it was added after the fifty
  // equal points.
  EXPECT_EQ(tour.order[0].item, 50u);
  EXPECT_EQ(tour.order[1].item, 51u);
  EXPECT_EQ(tour.new_length, 1 + 13);  // sqrt(2) and sqrt(181) rounded
}

TEST_F(PathOrder, ReordersFlashesAndTracesAndReports) {
  struct CASE {
    const char* name;
    bool traces;
    std::vector<std::array<int32_t, 4>> stored;  // pads use the first two words
    std::vector<std::array<int32_t, 4>> expected;
    const char* status;
  };
  // Lengths include the traces themselves as well as the hops. Flashes: 10 + 9 + 10 = 29 becomes 1
  // + 9 + 1 = 11, saving 18/29 = 62%. Traces: 10 + 20 + 9 = 39 becomes 10 + 1 + 9 = 20, saving
  // 19/39 = 49%.
  const std::vector<CASE> cases = {
      {"flashes 29 -> 11",
       false,
       {{0, 0}, {10, 0}, {1, 0}, {11, 0}},
       {{0, 0}, {1, 0}, {10, 0}, {11, 0}},
       "Improved by 62%"},
      {"traces 39 -> 20, both reversed",
       true,
       {{10, 0, 0, 0}, {20, 0, 11, 0}},
       {{0, 0, 10, 0}, {11, 0, 20, 0}},
       "Improved by 49%"},
      {"already in tour order",
       false,
       {{0, 0}, {1, 0}, {5, 0}},
       {{0, 0}, {1, 0}, {5, 0}},
       "Could not find a better reordering!"},
      {"single flash", false, {{4, 4}}, {{4, 4}}, "There were no active elements to sort!"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    for (auto it = c.stored.rbegin(); it != c.stored.rend(); ++it) {
      if (c.traces) add_trace(0, 1, 1, d10(), (*it)[0], (*it)[1], (*it)[2], (*it)[3]);
      else add_pad(0, 1, 1, d10(), (*it)[0], (*it)[1]);
    }
    {
      // The totals are an information box in the interactive messages mode.
      MESSAGES_MODE_SCOPE interactive{MESSAGES_INTERACTIVE};
      // Emptied first so that the last box read below comes from this sort and not from an earlier
      // case.
      platform::headless_ui().reset();
      sort_by_proximity(false);
      // Fatal on failure, because back() on an empty list is undefined.
      ASSERT_FALSE(platform::headless_ui().boxes().empty());
      EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.status), std::string::npos);
      platform::headless_ui().reset();
    }
    if (c.traces) {
      EXPECT_EQ(stored_traces(1), c.expected);
    } else {
      std::vector<lPOINT> expected;
      for (const auto& e : c.expected) expected.push_back({e[0], e[1]});
      EXPECT_EQ(stored_pads(1), expected);
    }
  }
}

TEST_F(PathOrder, BucketsOfOneApertureAreSortedTogether) {
  add_pads_in_order(1, {{0, 0}, {10, 0}});
  find_or_create_bucket({0, 1, 1}, EL_TRACE, d10());  // another type between
  add_trace_record(50, 50, 60, 60);
  // The new bucket is made current by hand, so that the next pad record goes into it and not
  // beside the first two pads.
  current_element.bucket = push_new_bucket(element_dbs[0].layers[1].first, EL_PAD, d10());  // a second D10
  add_pad_record(1, 0);
  sort_by_proximity(false);
  int pad_buckets = 0;
  for (const EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next) pad_buckets += b->type == EL_PAD;
  EXPECT_EQ(pad_buckets, 1);
  EXPECT_EQ(records_of(0, EL_PAD, d10()), 3);
}

// An earlier step that added traces is still undone after Sort turned them round.
TEST_F(PathOrder, UndoRestoresOrderSoEarlierStepsStillFindTheirTraces) {
  TEST_FOLDER folder;
  // The pads go on layer 2, which leaves the trace bucket as the first one on layer 1 for
  // undo_record_bucket below.
  add_pads_in_order(2, {{0, 0}, {10, 0}, {1, 0}, {11, 0}});
  const std::string original = job_file_bytes(folder);
  {
    UNDO_GROUP_SCOPE added;
    // Stored newest first, the traces run 10 to 0 and then 20 to 11, the layout that the sort
    // turns into 0 to 10 and 11 to 20.
    add_trace(0, 1, 1, d10(), 20, 0, 11, 0);
    add_trace(0, 1, 1, d10(), 10, 0, 0, 0);
    // Recorded inside the group scope, which ends before the sort, so adding the traces and
    // sorting are two separate undo steps.
    undo_record_bucket(element_dbs[0].layers[1].first->first, 0);
  }
  selection_filter.set_all_layers(true);
  const std::string with_traces = job_file_bytes(folder);
  ASSERT_TRUE(sort_by_proximity(false));
  // Without a real change here, the undo check that follows would pass even if undo did nothing.
  ASSERT_NE(job_file_bytes(folder), with_traces);
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == with_traces);
  // The second undo takes the added traces away, which works only if the first one gave them back
  // their stored ends.
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == original);
  EXPECT_EQ(records_of(0, EL_TRACE, d10()), 0);
}

TEST_F(PathOrder, EscapeAtEachPollKeepsEveryElementAndUndoGivesTheBytesBack) {
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(testing::Message() << "Escape at poll " << k);
    TEST_FOLDER folder;
    clear_database(true, false);
    selection_filter.set_all_layers(true);
    for (int layer = 1; layer <= 3; ++layer) add_pads_in_order(layer, {{0, 0}, {10, 0}, {1, 0}, {11, 0}});
    const std::string before = job_file_bytes(folder);
    // The port is a local of this round, so the saved one goes back right after the sort, before
    // any check, and no pointer to a dead object stays installed.
    ESCAPE_AT_POLL port(k);
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    const bool sorted = sort_by_proximity(false);
    platform::set_cancel_port(saved);
    // With a large k the sort may finish before poll k is reached. Then no abort is expected, but
    // the element count and the undo are still checked.
    if (port.polls() >= k) {
      EXPECT_FALSE(sorted);
      EXPECT_EQ(status_line_text, "Aborted");
    }
    // Three layers of four pads each, whether or not the sort was cut short.
    EXPECT_EQ(records_of(0, EL_PAD, d10()), 12);
    // A cancelled sort may leave no undo step, in which case the bytes must already match.
    if (undo_available()) undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before);
    undo_clear();
  }
}

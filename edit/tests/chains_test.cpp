// Chains and connected elements: a chain stops at a junction unless it branches, duplicates and full
// circles never lengthen it, a branching chain equals the end-point component of its start (checked
// against a union-find of random traces), and Connected takes the closure of touching elements of one
// level only.

#include <map>
#include <numeric>
#include <random>
#include <set>

#include "edit/chains.h"
#include "edit/tests/edit_test_support.h"

namespace {

// The ends of a trace in drawing order. The order does not matter to a chain, which may be
// followed from either end.
struct SEGMENT {
  int32_t x1, y1, x2, y2;
};

// The traces of the unselected table of layer 1 that moved to the selected table, by their ends.
std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> selected_traces() {
  std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> out;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_TRACE)
          for (EL_REC* r = b->first; r; r = r->next) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            out.insert({t->x1, t->y1, t->x2, t->y2});
          }
  return out;
}

void add_full_circle(int layer, uint32_t aperture, int32_t cx, int32_t cy, int32_t r) {
  find_or_create_bucket({0, layer, 1}, EL_ARC, aperture);
  ARC_WORDS a{};
  a.cx = cx, a.cy = cy, a.x1 = r, a.y1 = 0, a.x2 = r, a.y2 = 0, a.quadrants = QUAD_FULL_CIRCLE;
  add_arc_record(a);
}

}  // namespace

using Chains = EditTest;

TEST_F(Chains, FollowsJoinedEndsAndStopsAtJunctionsUnlessBranching) {
  const struct {
    const char* name;
    std::vector<SEGMENT> traces;
    lPOINT start;
    bool branching;
    int taken;
    const char* status;
  } cases[] = {
      {"single trace", {{0, 0, 1000, 0}}, {0, 0}, false, 1, "Chain length = 0.001 inch (one trace)"},
      {"T junction ends the chain",
       {{0, 0, 1000, 0}, {1000, 0, 2000, 0}, {1000, 0, 1000, 1000}},
       {0, 0},
       false,
       1,
       "Chain length = 0.001 inch (one trace)"},
      {"branching takes both arms",
       {{0, 0, 1000, 0}, {1000, 0, 2000, 0}, {1000, 0, 1000, 1000}},
       {0, 0},
       true,
       3,
       "Chain length = 0.003 inch (3 traces)"},
      {"a duplicate counts once",
       {{0, 0, 1000, 0}, {0, 0, 1000, 0}, {1000, 0, 1000, 2000}},
       {0, 0},
       false,
       2,
       "Chain length = 0.003 inch (2 traces)"},
      {"a path of three", {{0, 0, 0, 500}, {0, 500, 500, 500}, {500, 500, 500, 0}}, {500, 0}, false, 3, nullptr},
      // A whole number shows no point.
      {"three inches", {{0, 0, 3000000, 0}}, {3000000, 0}, false, 1, "Chain length = 3 inch (one trace)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t d10 = round_aperture(10, 10);
    for (const SEGMENT& t : c.traces) add_trace(0, 1, 1, d10, t.x1, t.y1, t.x2, t.y2);
    // The circle starts and ends at (1000, 0), the joint of the T and duplicate cases. If it
    // counted as an element ending there, it would lengthen the chain or turn a plain joint into a
    // junction.
    add_full_circle(1, d10, 0, 0, 1000);
    EXPECT_EQ(select_chain_at(c.start, false, c.branching), c.taken);
    if (c.status) {
      EXPECT_EQ(status_line_text, c.status);
    }
    EXPECT_EQ(static_cast<int>(selected_traces().size()), c.taken);
    // The same start and branching must give the same count in both directions, and the empty set
    // afterwards shows that duplicates do not stay behind in the selected table either.
    EXPECT_EQ(select_chain_at(c.start, true, c.branching), c.taken) << "removing takes the same chain back";
    EXPECT_TRUE(selected_traces().empty());
    clear_database(true, false);
    clear_apertures();
  }
}

// Two failures with the same result -1 but different messages: no traces in the job, and traces of
// which none ends at the point.
TEST_F(Chains, NoChainAtThePointOrNoTracesAtAll) {
  EXPECT_EQ(select_chain_at({0, 0}, false, false), -1);
  EXPECT_EQ(status_line_text, "Error 21: Nothing selected by frame");
  add_trace(0, 1, 1, round_aperture(10, 10), 0, 0, 1000, 0);
  EXPECT_EQ(select_chain_at({5, 5}, false, false), -1);
  EXPECT_EQ(status_line_text, "Error 114: There is no chain starting at cursor");
}

TEST_F(Chains, BranchingChainIsTheEndPointComponent) {
  // Random traces between the points of a small grid, so that many share ends.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coordinate(0, 7);
  const uint32_t d10 = round_aperture(10, 10);
  std::vector<SEGMENT> traces;
  std::map<std::pair<int32_t, int32_t>, int> point_ids;
  // Numbers the points in the order they are first met: emplace keeps the entry of a known point,
  // otherwise the current map size becomes the new number. Forty traces have at most 80 different
  // ends, so parent with two places per trace is large enough.
  const auto id = [&](int32_t x, int32_t y) {
    return point_ids.emplace(std::pair{x, y}, point_ids.size()).first->second;
  };
  while (traces.size() < 40) {
    const SEGMENT t{coordinate(rng) * 1000, coordinate(rng) * 1000, coordinate(rng) * 1000, coordinate(rng) * 1000};
    // A trace with both ends at one point joins nothing, so it is drawn again.
    if (t.x1 == t.x2 && t.y1 == t.y2) continue;
    traces.push_back(t);
    add_trace(0, 1, 1, d10, t.x1, t.y1, t.x2, t.y2);
  }
  std::vector<int> parent(2 * traces.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Finds the representative of a set and shortens the path on the way, by linking a point to its
  // grandparent at each step. Two points are connected exactly when their roots are equal.
  const auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const SEGMENT& t : traces) parent[root(id(t.x1, t.y1))] = root(id(t.x2, t.y2));
  const SEGMENT& first = traces.front();
  // Looking at the first end of a trace is enough, since the union above has put both its ends
  // into one set. Equal traces fall together here as they do in selected_traces, so the two sets
  // can be compared.
  std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> expected;
  for (const SEGMENT& t : traces)
    if (root(id(t.x1, t.y1)) == root(id(first.x1, first.y1))) expected.insert({t.x1, t.y1, t.x2, t.y2});
  select_chain_at({first.x1, first.y1}, false, true);
  EXPECT_EQ(selected_traces(), expected);
}

TEST_F(Chains, ConnectedTakesTheClosureOfTouchingElementsOfOneLevel) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 1, 1, d10, 0, 0);
  add_trace(0, 1, 1, d10, 40, 0, 1000, 0);    // touches the first pad
  add_pad(0, 1, 1, d10, 1040, 0);             // touches the trace only
  add_pad(0, 1, 1, d10, 3000, 0);             // apart
  add_trace(0, 1, 1, d10, 1080, 0, 2000, 0);  // touches the second pad: reached through it
  add_pad(0, 2, 1, d10, 0, 0);                // another layer: never offered
  CListE<DBP> candidates;
  DBP start;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        const DBP d{b, r};
        if (b->type == EL_PAD && static_cast<PAD_REC*>(r)->x == 0) start = d;
        candidates.AddTail(d);
      }
  // The list is input and output: it goes in with the elements of layer 1, the start among them,
  // and comes back with the connected ones only. The start itself is not in the result, so x = 0
  // is missing from the expected set, as is the pad at 3000, far beyond the last trace's end at
  // 2000.
  select_connected(candidates, start);
  std::set<int32_t> xs;
  for (const auto* n = candidates.head; n; n = n->next) {
    if (n->item.bucket->type == EL_PAD) xs.insert(static_cast<PAD_REC*>(n->item.record)->x);
    else xs.insert(static_cast<TRACE_REC*>(n->item.record)->x1);
  }
  EXPECT_EQ(xs, (std::set<int32_t>{40, 1040, 1080}));
}

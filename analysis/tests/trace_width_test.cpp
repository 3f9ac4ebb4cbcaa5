// The narrow-place search on shapes of known width: traces drawn as round-ended or square outlines
// at random angles, a neck between two pads, a ring narrow on one side. The width of each shape is
// known from how it was drawn, so every finding can be checked against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "analysis/trace_width.h"
#include "geometry/distance.h"

namespace {

struct FINDING {
  POINT_PAIR gap;
  bool severity;
};

class RECORDER : public DIM_VIOLATION_COLLECTOR {
 public:
  std::vector<FINDING> found;
  void collect(const POINT_PAIR& gap, bool severity, int) override { found.push_back({gap, severity}); }
};

// A trace from a to b of the width as one outline, counter-clockwise; round ends are flattened into
// chords, square ends are the width's ends.
lPOLY* trace_outline(double ax, double ay, double bx, double by, double width, bool round) {
  const double len = std::hypot(bx - ax, by - ay), ux = (bx - ax) / len, uy = (by - ay) / len;
  const double r = width / 2, nx = -uy, ny = ux;
  std::vector<int32_t> words;
  auto put = [&](double x, double y) {
    words.push_back(static_cast<int32_t>(std::lround(x)));
    words.push_back(static_cast<int32_t>(std::lround(y)));
  };
  const int cap_chords = round ? 12 : 1;
  // Round the end at c from the side -side to the side +side through the tip ahead.
  auto cap = [&](double cx, double cy, double sx, double sy, double ahead_x, double ahead_y) {
    for (int k = 0; k <= cap_chords; ++k) {
      const double t = M_PI * k / cap_chords, c = std::cos(t), s = std::sin(t);
      put(cx + r * (-c * sx + s * ahead_x), cy + r * (-c * sy + s * ahead_y));
    }
  };
  // Right side forward, round the far end, left side back, round the near end.
  cap(bx, by, nx, ny, ux, uy);
  cap(ax, ay, -nx, -ny, -ux, -uy);
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p->recompute_bounds();
  return p;
}

lPOLY* outline_through(std::initializer_list<lPOINT> points) {
  std::vector<int32_t> words;
  for (const lPOINT& p : points) words.insert(words.end(), {p.x, p.y});
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p->recompute_bounds();
  return p;
}

std::vector<FINDING> search(const POLYGROUP_LIST& list, uint32_t limit) {
  RECORDER recorder;
  WIDTH_REQUEST request;
  request.limit = limit;
  request.collector = &recorder;
  find_narrow_places(request, list);
  return recorder.found;
}

bool gap_in_box(const POINT_PAIR& g, lRECT box) {
  box.inflate(2);
  return box.contains(lPOINT{g.x1, g.y1}) && box.contains(lPOINT{g.x2, g.y2});
}

}  // namespace

TEST(TraceWidth, TracesOfKnownWidthAreFoundFewTimesEach) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), length(20000, 150000);
  std::uniform_int_distribution<int> width(2000, 8000);
  constexpr uint32_t LIMIT = 5000;
  struct TRACE {
    int32_t width;
    lRECT box;
  };
  std::vector<TRACE> traces;
  POLYGROUP_LIST list;
  for (int i = 0; i < 40; ++i) {
    int32_t w = width(rng);
    if (std::abs(w - static_cast<int32_t>(LIMIT)) < 3) w += 10;
    const double cx = (i % 8) * 400000.0, cy = (i / 8) * 400000.0, a = angle(rng), h = length(rng) / 2;
    lPOLY* p = trace_outline(cx - h * std::cos(a), cy - h * std::sin(a), cx + h * std::cos(a), cy + h * std::sin(a), w,
                             i % 2 == 0);
    traces.push_back({w, p->box});
    list.push_front(new lPOLYGROUP(p));
  }
  const std::vector<FINDING> found = search(list, LIMIT);
  const std::vector<FINDING> again = search(list, LIMIT);
  ASSERT_EQ(found.size(), again.size());
  for (size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k].gap, again[k].gap) << "same answer every run";

  for (const TRACE& t : traces) {
    int on_trace = 0;
    for (const FINDING& f : found) {
      if (!gap_in_box(f.gap, t.box)) continue;
      ++on_trace;
      EXPECT_NEAR(segment_length(f.gap), t.width, 1) << "trace of width " << t.width;
      EXPECT_TRUE(f.severity);
    }
    if (t.width < static_cast<int32_t>(LIMIT)) {
      EXPECT_GE(on_trace, 1) << "trace of width " << t.width;
      EXPECT_LE(on_trace, 3) << "trace of width " << t.width;
    } else {
      EXPECT_EQ(on_trace, 0) << "trace of width " << t.width;
    }
  }
}

TEST(TraceWidth, NecksAndRingsAroundHoles) {
  // Two pads joined by a neck 3000 wide: found in the neck, on the outer outline.
  POLYGROUP_LIST dumbbell;
  dumbbell.push_front(new lPOLYGROUP(outline_through({{0, 0},
                                                      {50000, 0},
                                                      {50000, 23500},
                                                      {70000, 23500},
                                                      {70000, 0},
                                                      {120000, 0},
                                                      {120000, 50000},
                                                      {70000, 50000},
                                                      {70000, 26500},
                                                      {50000, 26500},
                                                      {50000, 50000},
                                                      {0, 50000}})));
  std::vector<FINDING> found = search(dumbbell, 5000);
  ASSERT_FALSE(found.empty());
  for (const FINDING& f : found) {
    EXPECT_EQ(segment_length(f.gap), 3000);
    EXPECT_TRUE(gap_in_box(f.gap, {50000, 23500, 70000, 26500}));
    EXPECT_TRUE(f.severity);
  }
  EXPECT_LE(found.size(), 3u);
  EXPECT_TRUE(search(dumbbell, 3000).empty()) << "a neck as wide as the limit is not narrower";

  // A ring narrow on its left side: one side of the gap is the hole, so the finding is a warning.
  POLYGROUP_LIST ring;
  auto* g = new lPOLYGROUP(new lPOLY(lRECT{0, 0, 100000, 100000}));
  g->add_hole(new lPOLY(lRECT{3000, 20000, 80000, 80000}));
  g->set_orientation(true);
  ring.push_front(g);
  found = search(ring, 5000);
  ASSERT_FALSE(found.empty());
  for (const FINDING& f : found) {
    EXPECT_EQ(segment_length(f.gap), 3000);
    EXPECT_FALSE(f.severity);
    EXPECT_TRUE(gap_in_box(f.gap, {0, 20000, 3000, 80000}));
  }
}

TEST(TraceWidth, FilteredCollectorKeepsTheBestOfEachNeighbourhood) {
  RECORDER recorder;
  {
    FILTERED_DIM_VIOLATION_COLLECTOR filtered({0, 0, 1000, 1000}, recorder);
    filtered.add({0, 0, 0, 100}, true, 100);
    filtered.add({10, 0, 10, 100}, true, 100);     // within half its width of the first: dropped
    filtered.add({200, 0, 200, 100}, false, 100);  // far enough: kept
    filtered.add({30, 0, 30, 90}, true, 90);       // smaller: replaces the first
    filtered.add({600, 0, 600, 100}, true, 100);
    EXPECT_TRUE(recorder.found.empty()) << "nothing goes out before the flush";
    filtered.flush();
    EXPECT_TRUE(filtered.is_empty());
    filtered.add({900, 0, 900, 100}, true, 100);  // dropped with the collector, never written
  }
  std::vector<POINT_PAIR> gaps;
  for (const FINDING& f : recorder.found) gaps.push_back(f.gap);
  std::sort(gaps.begin(), gaps.end(), [](const POINT_PAIR& a, const POINT_PAIR& b) { return a.x1 < b.x1; });
  const std::vector<POINT_PAIR> expected{{30, 0, 30, 90}, {200, 0, 200, 100}, {600, 0, 600, 100}};
  EXPECT_EQ(gaps, expected);
  EXPECT_FALSE(recorder.found[0].severity && recorder.found[1].severity && recorder.found[2].severity);
}

// The contour fill engine: stroke fill of traced contours, tracing of F-aperture outlines from the
// element databases, and what a run leaves behind when it fails or is cancelled.

#include <algorithm>
#include <tuple>
#include <vector>

#include "geometry/polygon_tracer.h"
#include "model/contour_fill.h"
#include "model/model_hooks.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"
#include "platform/cancel_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"

namespace {

struct STROKE {
  int32_t y, x1, x2;
  auto operator<=>(const STROKE&) const = default;
};

void push_ring(const std::vector<lPOINT>& pts) {
  vertex_list.reset();
  for (const lPOINT& p : pts) vertex_list.add_point(p);
  finish_vertex_list_contour();
}

std::vector<lPOINT> box_ring(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The traces of one database layer, each from its left end.
std::vector<STROKE> strokes_in(int db, int layer) {
  std::vector<STROKE> out;
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) {
      if (b->type != EL_TRACE) continue;
      for (EL_REC* r = b->first; r; r = r->next) {
        const auto* t = static_cast<TRACE_REC*>(r);
        EXPECT_EQ(t->y1, t->y2);
        out.push_back({t->y1, std::min(t->x1, t->x2), std::max(t->x1, t->x2)});
      }
    }
  std::sort(out.begin(), out.end());
  return out;
}

class ContourFill : public JobTest {
 protected:
  void SetUp() override { round_aperture(10, 4); }
  void TearDown() override {
    run_polygon_tracing(100, 0, 0, 0);
    current_reader_dcode = 0;
    JobTest::TearDown();
  }
  // Fills the rings (pushed as a reader pushes them) with D10 on layer 1.
  std::vector<STROKE> fill(const std::vector<std::vector<lPOINT>>& rings, int32_t pitch, int32_t min_length = 0) {
    for (const auto& r : rings) push_ring(r);
    current_reader_dcode = 10;
    run_polygon_tracing(11, 16, min_length, pitch);
    return strokes_in(0, 1);
  }
};

}  // namespace

TEST_F(ContourFill, StrokeCases) {
  struct CASE {
    const char* what;
    std::vector<std::vector<lPOINT>> rings;
    int32_t pitch, min_length;
    std::vector<STROKE> expected;
  };
  const CASE cases[] = {
      {"rectangle at pitch 3", {box_ring(0, 0, 10, 10)}, 3, 0, {{0, 0, 10}, {3, 0, 10}, {6, 0, 10}, {9, 0, 10}}},
      {"pitch 0 is 1", {box_ring(0, 0, 10, 2)}, 0, 0, {{0, 0, 10}, {1, 0, 10}, {2, 0, 10}}},
      // Crossings at x = 2.5 and 7.5 round half away from zero along each edge.
      {"apex on a scan line gives no stroke", {{{0, 0}, {10, 0}, {5, 4}}}, 2, 0, {{0, 0, 10}, {2, 2, 7}}},
      {"hole on the outline's edge cancels in pairs",
       {box_ring(0, 0, 20, 10), box_ring(0, 2, 5, 8)},
       4,
       0,
       {{0, 0, 20}, {4, 5, 20}, {8, 5, 20}}},
      {"square with a square hole",
       {box_ring(0, 0, 30, 30), box_ring(10, 5, 20, 25)},
       10,
       0,
       {{0, 0, 30}, {10, 0, 10}, {10, 20, 30}, {20, 0, 10}, {20, 20, 30}, {30, 0, 30}}},
      {"minimum stroke length", {box_ring(0, 0, 4, 0 + 1), box_ring(10, 0, 15, 1)}, 1, 5, {{0, 10, 15}, {1, 10, 15}}},
  };
  const int8_t target = target_database;
  for (const CASE& c : cases) {
    EXPECT_EQ(fill(c.rings, c.pitch, c.min_length), c.expected) << c.what;
    EXPECT_EQ(target_database, target) << c.what;
    EXPECT_TRUE(element_dbs[2].is_empty()) << c.what;
    run_polygon_tracing(100, 0, 0, 0);
    clear_database(true, true);
    round_aperture(10, 4);
  }
}

TEST_F(ContourFill, StrokesCoverExactlyTheNestedRegion) {
  // Outline, hole and a diamond island; holes and island have no vertex on an even scan line but
  // the island's apexes, so sampling pixel centres between the crossings is exact.
  const auto outer = box_ring(0, 0, 40, 40), hole = box_ring(5, 7, 35, 33);
  const std::vector<lPOINT> island{{20, 12}, {28, 20}, {20, 28}, {12, 20}};
  const std::vector<STROKE> strokes = fill({island, outer, hole}, 2);
  auto in_region = [&](double x, int32_t y) {
    const bool in_outer = x >= 0 && x <= 40 && y >= 0 && y <= 40;
    const bool in_hole = x > 5 && x < 35 && y > 7 && y < 33;
    const bool in_island = std::abs(x - 20) + std::abs(y - 20) <= 8;
    return in_outer && (!in_hole || in_island);
  };
  for (int32_t y = 0; y <= 40; y += 2)
    for (int32_t x = -2; x < 42; ++x) {
      const double xs = x + 0.5;
      const bool covered = std::any_of(strokes.begin(), strokes.end(),
                                       [&](const STROKE& s) { return s.y == y && s.x1 <= xs && xs <= s.x2; });
      ASSERT_EQ(covered, in_region(xs, y)) << xs << "," << y;
    }
  // Every stroke lies on a scan line and no two overlap.
  for (size_t i = 1; i < strokes.size(); ++i) {
    if (strokes[i].y == strokes[i - 1].y) {
      EXPECT_LT(strokes[i - 1].x2, strokes[i].x1);
    }
  }
}

TEST_F(ContourFill, DcodeTooSmallToFillIsRefused) {
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 1));
  push_ring(box_ring(0, 0, 10, 10));
  current_reader_dcode = 12;
  run_polygon_tracing(11, 16, 0, 3);
  EXPECT_EQ(last_error_number, 11);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("Can't fill with D Code 12"), std::string::npos);
  EXPECT_TRUE(element_dbs[0].is_empty());
  EXPECT_NE(traced_contour_roots, nullptr) << "the tree stays for the caller";
  platform::headless_ui().reset();
  last_error_number = 0;
}

namespace {
// Answers "cancel" on the given poll.
struct CANCEL_ON_POLL : platform::CANCEL_PORT {
  int polls = 0, cancel_at = 0;
  bool escape_pressed() override { return ++polls == cancel_at; }
  void request_cancel() override {}
};
}  // namespace

TEST_F(ContourFill, EscapeDuringAFillLeavesNothingStaged) {
  for (int32_t x = 0; x < 50; x += 10) push_ring(box_ring(x, 0, x + 5, 20));
  current_reader_dcode = 10;
  CANCEL_ON_POLL port;
  port.cancel_at = 30;  // well inside the strokes of the second or third contour
  platform::CANCEL_PORT* old = platform::set_cancel_port(&port);
  reset_progress_timer(-0.001);  // every progress step polls
  const int8_t saved_target = target_database;
  target_database = 1;
  EXPECT_THROW(run_polygon_tracing(11, 16, 0, 1), OPERATION_ABORT);
  platform::set_cancel_port(old);
  reset_progress_timer(2);
  EXPECT_EQ(port.polls, 30);
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_TRUE(element_dbs[0].is_empty());
  EXPECT_EQ(target_database, 1) << "the caller's target database is back";
  target_database = saved_target;
  EXPECT_EQ(current_el_handle.type, EL_NONE);
}

namespace {

// The edit engine's element visit, reduced to layer 1 of both databases.
uint8_t visit_layer_one(uint8_t, const hooks::EDIT_VISITOR table[5], hooks::BUCKET_PREDICATE predicate, int) {
  struct CTX {
    const hooks::EDIT_VISITOR* table;
    hooks::BUCKET_PREDICATE predicate;
  } ctx{table, predicate};
  for (int db : {0, 1}) {
    const bool done = walk_layer_elements(
        element_dbs[db].layers[1], [](EL_BUCKET* b, void* a) { return static_cast<CTX*>(a)->predicate(b); },
        [](void* a) {
          // As the engine: 0 goes on, any other answer stops the walk.
          const hooks::EDIT_VISITOR v = static_cast<CTX*>(a)->table[current_element.bucket->type];
          return v == nullptr || v() == 0;
        },
        &ctx, true);
    if (!done) return 0;
  }
  return 1;
}

// An F aperture: polygon ID and kind (0 Auto, 1 exterior, 2 interior).
uint32_t f_aperture(int32_t dcode, int32_t id, int32_t kind) {
  APERTURE_SHAPE shape(SHAPE_POLYGON, id);
  shape.second_size = kind;
  set_dcode_shape(dcode, shape);
  return dcode_index(dcode);
}

void add_square(uint32_t ap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  add_trace(0, 1, 1, ap, x0, y0, x1, y0);
  add_trace(0, 1, 1, ap, x1, y1, x1, y0);  // drawn against the ring's direction
  add_trace(0, 1, 1, ap, x1, y1, x0, y1);
  add_trace(0, 1, 1, ap, x0, y0, x0, y1);
}

int count_list(const TRACED_CONTOUR* c) {
  int n = 0;
  for (; c; c = c->next) ++n;
  return n;
}

}  // namespace

TEST_F(ContourFill, ModeTwoTracesOutlineGroupsOfTheActiveLayers) {
  hooks::run_on_all_layers_with_predicate = visit_layer_one;
  const uint32_t poex = f_aperture(21, 1, 1), poin = f_aperture(22, 1, 2), poex2 = f_aperture(23, 1, 1);
  const uint32_t other_id = f_aperture(24, 2, 0), auto1 = f_aperture(25, 3, 0), auto2 = f_aperture(26, 3, 0);
  add_square(poex, 0, 0, 100, 100);
  add_square(poin, 20, 20, 40, 40);   // interior inside exterior: a hole
  add_square(poex2, 60, 60, 90, 90);  // exterior inside exterior: its own root
  add_square(other_id, 300, 0, 310, 10);
  // Two Auto D codes of one ID are traced together: one square drawn with both.
  add_trace(0, 1, 1, auto1, 500, 0, 510, 0);
  add_trace(0, 1, 1, auto1, 510, 0, 510, 10);
  add_trace(0, 1, 1, auto2, 510, 10, 500, 10);
  add_trace(0, 1, 1, auto2, 500, 10, 500, 0);
  add_pad(0, 1, 1, f_aperture(27, 4, 0), 0, 0);  // an ID with pads only is skipped
  ARC_WORDS circle{1000, 0, 1000, 0, 2000, 0, 1000, 31};
  find_or_create_bucket({0, 1, 1}, EL_ARC, other_id);
  add_arc_record(circle);

  model_hooks::window_test_disjoint_only = 0;
  run_polygon_tracing(2, 0, 0, 0);
  EXPECT_EQ(model_hooks::window_test_disjoint_only, 0) << "the pick-window test is restored";
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_TRUE(element_dbs[3].is_empty());
  EXPECT_TRUE(platform::headless_ui().boxes().empty()) << "no open polygon";

  ASSERT_EQ(count_list(traced_contour_roots), 5);
  int holes = 0, circles = 0;
  for (TRACED_CONTOUR* r = traced_contour_roots; r; r = r->next) {
    EXPECT_EQ(r->outline, 1);
    if (r->box == lRECT{1000, -1000, 3000, 1000} && r->count > 180) ++circles;
    for (TRACED_CONTOUR* h = r->first_child; h; h = h->next) {
      ++holes;
      EXPECT_EQ(r->dcode, 21);
      EXPECT_EQ(h->dcode, 22);
      EXPECT_EQ(h->outline, 0);
      EXPECT_EQ(h->box, (lRECT{20, 20, 40, 40}));
    }
  }
  EXPECT_EQ(holes, 1);
  EXPECT_EQ(circles, 1) << "a full F circle is a contour of its own";

  run_polygon_tracing(100, 0, 0, 0);
  EXPECT_EQ(traced_contour_roots, nullptr);
}

TEST_F(ContourFill, OpenOutlineGivesWarningFourInGapModeOne) {
  hooks::run_on_all_layers_with_predicate = visit_layer_one;
  const uint32_t ap = f_aperture(21, 1, 0);
  add_trace(0, 1, 1, ap, 0, 0, 1000, 0);
  add_trace(0, 1, 1, ap, 1000, 0, 1000, 1000);
  add_trace(0, 1, 1, ap, 1000, 1000, 0, 1000);
  for (int8_t mode : {1, 2}) {
    polygon_gap_mode = mode;
    run_polygon_tracing(2, 0, 0, 0);
    if (mode == 1) {
      EXPECT_EQ(traced_contour_roots, nullptr);
      EXPECT_EQ(last_message_code, 10004);
    } else {
      ASSERT_NE(traced_contour_roots, nullptr);
      EXPECT_EQ(traced_contour_roots->count, 4);
    }
    last_message_code = 0;
  }
  polygon_gap_mode = 1;
  last_error_number = 0;
}

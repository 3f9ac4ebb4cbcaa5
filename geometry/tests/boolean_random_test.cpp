// The engine against Boost.Polygon on seeded random operand pairs: rectangles, stars, circles and
// rounded rectangles on a coarse grid (so that edges touch, vertices coincide and shapes nest),
// with and without holes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "geometry/intersection_tests.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"

namespace {
// Shapes are drawn on a grid of SCALE units. With SCALE 100 the clean-up's fixed limits (spikes cut
// where 7 units wide, arcs with a sagitta of 5 straightened) stay small against them; with SCALE 1
// rounding to whole units and near-tangencies are everywhere.
struct SHAPES {
  std::mt19937 rng;
  const int32_t SCALE;
  SHAPES(uint32_t seed, int32_t scale) : rng(seed), SCALE(scale) {}

  int32_t pick(int32_t lo, int32_t hi, int32_t step) {
    const int32_t n = (hi - lo) / step + 1;
    return SCALE * (lo + step * static_cast<int32_t>(rng() % static_cast<uint32_t>(n)));
  }

  static lPOLY* from_words(const std::vector<int32_t>& w) {
    auto* p = new lPOLY();
    p->set_points(w.data(), static_cast<int32_t>(w.size()), 0);
    p->flags = 0;
    p->recompute_bounds();
    return p;
  }

  static lPOLY* rounded_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r) {
    return from_words({x1 + r, y1,     NO_POINT, x2 - r, y1 + r, r, 3, x2 - r, y1,
                       x2,     y1 + r, NO_POINT, x2 - r, y2 - r, r, 3, x2,     y2 - r,
                       x2 - r, y2,     NO_POINT, x1 + r, y2 - r, r, 3, x1 + r, y2,
                       x1,     y2 - r, NO_POINT, x1 + r, y1 + r, r, 3, x1,     y1 + r});
  }

  lPOLY* star(int32_t cx, int32_t cy, int32_t r_in, int32_t r_out) {
    const int n = 3 + static_cast<int>(rng() % 10);
    std::vector<int32_t> w;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      const double r = r_in + static_cast<double>(rng() % static_cast<uint32_t>(r_out - r_in + 1));
      const int32_t g = 10 * SCALE;
      w.push_back(cx + g * static_cast<int32_t>(std::lround(r * std::cos(a) / g)));
      w.push_back(cy + g * static_cast<int32_t>(std::lround(r * std::sin(a) / g)));
    }
    return from_words(w);
  }

  // An outline around (cx, cy) no larger than `size`, with a hole half of the time.
  lPOLYGROUP* group(int32_t cx, int32_t cy, int32_t size) {
    size *= SCALE;
    const int kind = static_cast<int>(rng() % 4);
    const bool hole = rng() % 2;
    lPOLYGROUP* g = nullptr;
    switch (kind) {
      case 0: {
        const int32_t w = pick(100, size / SCALE, 50), h = pick(100, size / SCALE, 50);
        g = make_polygroup(new lPOLY(lRECT{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}));
        if (hole) g->add_hole(new lPOLY(lRECT{cx - w / 4, cy - h / 4, cx + w / 4, cy + h / 4}));
        break;
      }
      case 1: {
        const int32_t r_out = pick(100, size / SCALE / 2, 10);
        g = make_polygroup(star(cx, cy, r_out / 2, r_out));
        if (hole) g->add_hole(new lPOLY(lRECT{cx - r_out / 8, cy - r_out / 8, cx + r_out / 8, cy + r_out / 8}));
        break;
      }
      case 2: {
        const int32_t d = pick(100, size / SCALE, 50);
        g = make_polygroup(new lPOLY(cx, cy, d));
        if (hole) g->add_hole(new lPOLY(cx, cy, d / 2));
        break;
      }
      default: {
        const int32_t w = pick(200, size / SCALE, 50), h = pick(200, size / SCALE, 50), r = pick(20, 80, 10);
        g = make_polygroup(rounded_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, r));
        if (hole) g->add_hole(new lPOLY(cx, cy, std::min(w, h) / 2));
        break;
      }
    }
    g->set_orientation(true);
    return g;
  }
};

struct RESULT {
  lPOLYGROUP* groups = nullptr;
  ~RESULT() { free_polygroup_list(groups); }
  void add(lPOLYGROUP* g) {
    if (!g) return;
    lPOLYGROUP** t = &groups;
    while (*t) t = &(*t)->next;
    g->next = nullptr;
    *t = g;
  }
};

void engine_union(RESULT& out, const lPOLYGROUP& a, const lPOLYGROUP& b) {
  auto* pa = new pkPOLY(a);
  auto* pb = new pkPOLY(b);
  pkPOLY* u = merge_pkpoly_pair(pa, pb);
  if (!u) {
    out.add(pa->take_group());
    out.add(pb->take_group());
  } else {
    out.add(u->take_group());
  }
  if (u != pa) delete pa;
  if (u != pb) delete pb;
  delete u;
}

void engine_intersection(RESULT& out, const lPOLYGROUP& a, const lPOLYGROUP& b) {
  pkPOLY pa(a), pb(b);
  intersect_pkpoly_pair(&out.groups, &pa, &pb);
}

void engine_difference(RESULT& out, const lPOLYGROUP& a, const lPOLYGROUP& b) {
  pkPOLY entry(new lPOLYGROUP(a)), cutter(new lPOLYGROUP(b));
  entry.prepare(true);
  cutter.prepare(false);
  CListE<pkPOLY> pieces;
  const int code = cut_pkpoly(&pieces, &entry, &cutter);
  if (code == 0 || code == 2) out.add(entry.take_group());
  while (pieces.count) out.add(pieces.RemoveHead().take_group());
}

// Well formed: no outline of the group crosses itself or another (touching is allowed: the engine
// leaves arcs that touch at a point as they are).
bool crosses(const lPOLYGROUP& g) {
  std::vector<EDGE_BOX_NODE*> trees;
  for (lPOLY* p = g.polygons; p; p = p->next) trees.push_back(build_edge_box_tree(p));
  bool found = false;
  for (size_t i = 0; i < trees.size() && !found; ++i) {
    found = edge_trees_cross(trees[i], trees[i]);
    for (size_t j = i + 1; j < trees.size() && !found; ++j) found = outlines_cross(trees[i], trees[j]);
  }
  for (EDGE_BOX_NODE* t : trees) delete t;
  return found;
}

std::string describe(const lPOLYGROUP& a, const lPOLYGROUP& b) {
  POLYGROUP_LIST l;
  l.first = new lPOLYGROUP(a);
  l.first->next = new lPOLYGROUP(b);
  return write_polygon_text(l);
}

std::string result_text(const lPOLYGROUP* groups) {
  POLYGROUP_LIST l;
  l.first = copy_polygroup_list(groups);
  return write_polygon_text(l);
}

int env_or(const char* name, int fallback) {
  const char* e = std::getenv(name);
  return e ? std::atoi(e) : fallback;
}

// Runs the three operations on seeded random pairs and compares each answer with Boost's. Strict:
// the engine must never fall back to its retry. Otherwise a retry is allowed when it recovers.
void run_cases(uint32_t seed, int32_t scale, int cases, bool strict) {
  BOOLEAN_ENGINE_GUARD guard(0);
  SHAPES shapes(static_cast<uint32_t>(env_or("BOOLEAN_RANDOM_SEED", static_cast<int>(seed))),
                env_or("BOOLEAN_RANDOM_SCALE", scale));
  const int32_t SCALE = shapes.SCALE;
  const int n = env_or("BOOLEAN_RANDOM_CASES", cases);
  const int only = env_or("BOOLEAN_RANDOM_ONLY", -1);
  const bool brief = std::getenv("BOOLEAN_RANDOM_BRIEF") != nullptr;
  int failed = 0;
  for (int k = 0; k < n && (brief || failed < 10); ++k) {
    std::unique_ptr<lPOLYGROUP> a(shapes.group(shapes.pick(300, 700, 50), shapes.pick(300, 700, 50), 600));
    std::unique_ptr<lPOLYGROUP> b(shapes.group(shapes.pick(300, 700, 50), shapes.pick(300, 700, 50), 600));
    if (only >= 0 && only != k) continue;
    const oracle::SET sa = oracle::set_of(a.get()), sb = oracle::set_of(b.get());
    // Flattening, plus half a unit along every edge for rounded meetings and the clean-up.
    const double tol = oracle::flat_area_error(a.get()) + oracle::flat_area_error(b.get()) +
                       0.5 * (oracle::perimeter(a.get()) + oracle::perimeter(b.get())) + 50.0 * SCALE;
    struct OP {
      const char* name;
      void (*run)(RESULT&, const lPOLYGROUP&, const lPOLYGROUP&);
      oracle::SET expect;
    } ops[] = {{"union", engine_union, oracle::unite(sa, sb)},
               {"intersection", engine_intersection, oracle::intersect(sa, sb)},
               {"difference", engine_difference, oracle::subtract(sa, sb)}};
    for (OP& op : ops) {
      clear_boolean_failures();
      RESULT got;
      op.run(got, *a, *b);
      const double min_area = 400.0 * SCALE * SCALE;
      const oracle::MEASURE want = oracle::measure(op.expect, min_area), have = oracle::measure(got.groups, min_area);
      bool crossing = false;
      for (const lPOLYGROUP* g = got.groups; g && !crossing; g = g->next) crossing = crosses(*g);
      bool retried = false, lost = false;
      for (const BOOLEAN_FAILURE& f : boolean_failures()) (f.recovered ? retried : lost) = true;
      // Where the exact answer has regions touching at a point, the engine may join them by a hair or
      // keep them apart: only the area is compared then (and always after a retry, which snaps).
      const bool counts = want.touching || retried || (want.outlines == have.outlines && want.holes == have.holes);
      const bool ok = std::fabs(want.area - have.area) <= tol && counts && !lost && !(strict && retried) && !crossing;
      if (!ok) {
        ++failed;
        ADD_FAILURE() << "case " << k << " " << op.name << ": area " << have.area << " want " << want.area
                      << ", outlines " << have.outlines << " want " << want.outlines << ", holes " << have.holes
                      << " want " << want.holes << (retried ? " recovered" : "") << (lost ? " lost" : "")
                      << (crossing ? " crossing" : "") << "\n"
                      << (brief ? std::string() : describe(*a, *b) + "result:\n" + result_text(got.groups));
      }
    }
  }
}
}  // namespace

TEST(BooleanRandom, AgreesWithBoostOnFlattenedCopies) { run_cases(20240611, 100, 10000, true); }

TEST(BooleanRandom, SmallShapesStayCloseToBoost) { run_cases(7, 1, 1500, false); }

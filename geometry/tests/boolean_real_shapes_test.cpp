// The booleans against Boost.Polygon on what real layers make and generated meeting cases do not:
// arcs of small radius leaving a straight edge almost straight back (the round end of a trace
// meeting a pour's edge), sub-unit loops beside such a tip, and hair-thin spikes; and chains of
// operations, each answer written as the kernel writes it and read back as an operand of the next,
// several steps deep. Every answer must cover and list Boost's area, and be a valid operand: no ring
// crossing itself or another, outlines counter-clockwise and holes clockwise by their areas. An
// operand whose tip crosses its edge is made well formed first, as a reader does.
//
// BOOLEAN_SHAPES_SEED=S BOOLEAN_SHAPES_CASES=1 runs one case; BOOLEAN_SHAPES_PRINT=1 prints the
// operands of every step; BOOLEAN_SHAPES_SWEEP=N runs N more cases by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"

namespace {

long env_or(const char* name, long fallback) {
  const char* e = std::getenv(name);
  return e && *e ? std::strtol(e, nullptr, 10) : fallback;
}

struct SHAPES {
  std::mt19937 rng;
  explicit SHAPES(uint32_t seed) : rng(seed) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  static std::string point(double x, double y) {
    return " P " + std::to_string(std::llround(x)) + " " + std::to_string(std::llround(y)) + "\n";
  }

  // An outline with a tip: a straight edge runs into the tip and a clockwise arc of small radius
  // leaves it almost straight back, so that the two run within units of each other, either apart
  // or crossing by under half a unit; now and then a hair-thin spike out of the way back. Around
  // (cx, cy), pointing at angle `dir`, counter-clockwise.
  std::string tip_outline(double cx, double cy, double dir) {
    const double len = uniform(3000, 30000);
    const double r = pick(3) == 0 ? uniform(3, 40) : uniform(40, len / 3);
    // The arc's tangent at the tip turns from straight back by eps: towards the inside by up to a
    // few degrees, or towards the outside by so little that the arc recrosses the edge within
    // half a unit of it.
    const double eps = pick(2) ? uniform(0.0001, 0.05) : -uniform(0, std::sqrt(1 / r));
    const double ux = std::cos(dir), uy = std::sin(dir), nx = -uy, ny = ux;
    const double ax = cx + len * ux, ay = cy + len * uy;
    const double t = dir + M_PI - eps;  // the arc's travel direction at the tip
    // Clockwise travel turns right: the centre lies right of the tangent.
    const double ccx = ax + r * std::sin(t), ccy = ay - r * std::cos(t);
    const double a0 = std::atan2(ay - ccy, ax - ccx);
    const double sweep = uniform(0.2, 1.5);
    const double bx = ccx + r * std::cos(a0 - sweep), by = ccy + r * std::sin(a0 - sweep);
    const double w = uniform(800, 6000);
    std::string s = "outline\n";
    s += point(cx - w * nx, cy - w * ny);
    const double back = uniform(0.2, 0.8) * len;
    s += point(ax - back * ux, ay - back * uy);
    s += " A " + std::to_string(std::llround(ccx)) + " " + std::to_string(std::llround(ccy)) + " " +
         std::to_string(std::llround(r)) + " cw " + std::to_string(std::llround(ax)) + " " +
         std::to_string(std::llround(ay)) + "\n";
    s += point(bx, by);
    if (pick(4) == 0) {
      // A spike a unit or three wide out of the way back.
      const double mx = (bx + cx + w * nx) / 2, my = (by + cy + w * ny) / 2;
      const double sl = uniform(100, w), sa = dir + M_PI / 2 + uniform(-1, 1);
      s += point(mx, my);
      s += point(mx + sl * std::cos(sa), my + sl * std::sin(sa));
      s += point(mx - uniform(1, 3) * ux, my - uniform(1, 3) * uy);
    }
    s += point(cx + w * nx, cy + w * ny);
    return s;
  }

  // A group: a tip outline, or a box with a hole of a quarter arc closed by two chords.
  std::string group(double cx, double cy) {
    std::string s = "group\n";
    const int kind = pick(4);
    if (kind < 3) {
      s += tip_outline(cx, cy, uniform(0, 2 * M_PI));
      return s;
    }
    const double w = uniform(5000, 30000), h = uniform(5000, 30000), r = uniform(500, std::min(w, h) / 3);
    s += "outline\n" + point(cx - w, cy - h) + point(cx + w, cy - h) + point(cx + w, cy + h) + point(cx - w, cy + h);
    s += "hole\n A " + std::to_string(std::llround(cx)) + " " + std::to_string(std::llround(cy)) + " " +
         std::to_string(std::llround(r)) + " cw " + std::to_string(std::llround(cx + r)) + " " +
         std::to_string(std::llround(cy)) + "\n" + point(cx, cy - r) + point(cx - r, cy);
    return s;
  }

  std::string operand() {
    std::string s;
    const int n = 1 + pick(3);
    for (int k = 0; k < n; ++k) s += group(uniform(-8000, 8000), uniform(-8000, 8000));
    return s;
  }
};

using enum oracle::OP;
using oracle::expected;
using oracle::op_name;
using oracle::run_op;

// An operand as a reader takes it: a group that crosses itself (the tips that cross the edge by
// under half a unit) made well formed first.
bool read(const std::string& text, POLYGROUP_LIST& out) {
  std::string error;
  const bool ok = read_polygon_text(text, out, error);
  EXPECT_TRUE(ok) << error << "\n" << text;
  if (!ok || oracle::malformation(out.first).empty()) return ok;
  GEOMETRY_SESSION session(nullptr, false);
  out.make_well_formed(true, true, false);
  EXPECT_EQ(oracle::malformation(out.first), "") << "made well formed:\n" << write_polygon_text(out);
  return true;
}

// One step: the operation on a and b, checked; the answer as the kernel writes it.
bool step(int op, const std::string& a_text, const std::string& b_text, std::string& answer, std::string& why) {
  POLYGROUP_LIST a, b;
  if (!read(a_text, a) || !read(b_text, b)) return false;
  clear_boolean_failures();
  const POLYGROUP_LIST got = run_op(op, a, b);
  answer = write_polygon_text(got);
  const oracle::SET sa = oracle::set_of(a.first), sb = oracle::set_of(b.first);
  const double want = oracle::measure(expected(op, sa, sb), 0).area;
  const double covered = oracle::measure(oracle::set_of(got.first), 0).area;
  const double listed = oracle::listed_area(got.first);
  const double tol = 0.5 * (oracle::perimeter(a.first) + oracle::perimeter(b.first)) +
                     oracle::flat_area_error(a.first) + oracle::flat_area_error(b.first) +
                     oracle::flat_area_error(got.first) + 1000;
  std::ostringstream msg;
  msg.precision(12);
  for (const BOOLEAN_FAILURE& f : boolean_failures())
    if (!f.recovered) msg << "the engine gave up; ";
  if (std::fabs(covered - want) > tol || std::fabs(listed - want) > tol)
    msg << "covered " << covered << " listed " << listed << " want " << want << " (tolerance " << tol << "); ";
  const std::string bad = oracle::malformation(got.first);
  if (!bad.empty()) msg << "not a valid operand: " << bad;
  why = msg.str();
  return why.empty();
}

struct OUTCOME {
  int cases = 0;
  int failed = 0;
};

OUTCOME run_cases(uint32_t first_seed, long count) {
  const uint32_t seed0 = static_cast<uint32_t>(env_or("BOOLEAN_SHAPES_SEED", first_seed));
  const long n = env_or("BOOLEAN_SHAPES_CASES", count);
  const bool print = std::getenv("BOOLEAN_SHAPES_PRINT") != nullptr;
  OUTCOME outcome;
  for (long k = 0; k < n && outcome.failed < 10; ++k) {
    const uint32_t seed = seed0 + static_cast<uint32_t>(k);
    SHAPES shapes(seed);
    ++outcome.cases;
    // Four operations on the first pair; then one answer fed on, with a new operand each step.
    std::string a = shapes.operand();
    const std::string b = shapes.operand();
    std::string chained;
    const int keep = shapes.pick(4);
    bool ok = true;
    for (int op = UNION; op <= REVERSE_DIFFERENCE && ok; ++op) {
      std::string answer, why;
      if (print) std::cout << "seed " << seed << " " << op_name(op) << "\nA:\n" << a << "B:\n" << b;
      if (!step(op, a, b, answer, why)) {
        ADD_FAILURE() << "seed " << seed << " step 1 " << op_name(op) << ": " << why << "\nA:\n"
                      << a << "B:\n"
                      << b << "result:\n"
                      << answer;
        ok = false;
      }
      if (op == keep) chained = answer;
    }
    for (int depth = 2; depth <= 4 && ok && !chained.empty(); ++depth) {
      const std::string c = shapes.operand();
      const int op = shapes.pick(4);
      std::string answer, why;
      if (print)
        std::cout << "seed " << seed << " step " << depth << " " << op_name(op) << "\nA:\n" << chained << "B:\n" << c;
      if (!step(op, chained, c, answer, why)) {
        ADD_FAILURE() << "seed " << seed << " step " << depth << " " << op_name(op) << ": " << why << "\nA:\n"
                      << chained << "B:\n"
                      << c << "result:\n"
                      << answer;
        ok = false;
      }
      chained = answer;
    }
    if (!ok) ++outcome.failed;
  }
  return outcome;
}

}  // namespace

TEST(BooleanRealShapes, TipsLoopsSpikesAndChainsAgreeWithBoost) {
  const OUTCOME o = run_cases(85000, 1000);
  EXPECT_EQ(o.failed, 0) << "of " << o.cases << " cases";
}

// A hair-thin spike crosses a tip at a grazing angle: the two sides of the spike in the union cross
// by under a unit, and the repair parts the answer into two groups a hair apart, which a union of
// two groups cannot answer: it answers one outline that touches itself where the sides cross.
TEST(BooleanRealShapes, AUnionThroughAHairSpikeAtAGrazingAngle) {
  const OUTCOME o = run_cases(84396, 1);
  EXPECT_EQ(o.failed, 0);
}

// The long sweep, run by hand: BOOLEAN_SHAPES_SWEEP=N runs N cases from another seed.
TEST(BooleanRealShapes, LongSweep) {
  const long n = env_or("BOOLEAN_SHAPES_SWEEP", 0);
  if (n <= 0) GTEST_SKIP() << "set BOOLEAN_SHAPES_SWEEP=N to run N more cases";
  const OUTCOME o = run_cases(2000000, n);
  EXPECT_EQ(o.failed, 0) << "of " << o.cases << " cases";
}

// Two caps of one circle (an arc and its chord, a sagitta of 5 units) touching at the arc's top, as
// a difference of the four-layer board's inner layers leaves them beside a round pad: their union
// is the two caps as they are. Traced as one loop through the top and cleaned, both caps went and
// the union gave up (error 42 in `camtool geom`).
TEST(BooleanRealShapes, TwoCapsTouchingAtTheirTopUnite) {
  const std::string a = "group\noutline\n A 444007 2168819 13779 ccw 444007 2182598\n P 443284 2182579\n";
  const std::string b = "group\noutline\n A 444007 2168819 13779 ccw 444730 2182579\n P 444007 2182598\n";
  std::string answer, why;
  EXPECT_TRUE(step(UNION, a, b, answer, why)) << why << "\n" << answer;
  EXPECT_TRUE(step(UNION, b, a, answer, why)) << why << "\n" << answer;
  // Fed on: the union read back meets a third operand as the two caps did.
  EXPECT_TRUE(step(INTERSECTION, a + b, a, answer, why)) << why << "\n" << answer;
}

// Answers whose ring comes to meet itself within the meeting tolerance away from a vertex of both,
// which a proper-crossing check lets through: a trace of the bottom copper of the four-layer board
// grown by 2000 united with a pad of its top copper (a vertex 0.34 from the edge that closes the
// pocket between them), and an intersection of two tips whose answer touches itself likewise. Then
// answers whose hole comes within a unit of their outline where a hair-thin spike is cut across
// (the two sides of the spike, a unit apart, one on the outline and one on the hole): a union of
// two tips, an intersection of a spiked tip and a box with a hole with a third tip, and a union of
// three tips and a box in which a later merge traces the outline past such a hole and drops the
// vertex it was pinned to. And a
// difference of two inner layers of the four-layer board, one less its intersection with another:
// a piece of that intersection runs along the layer's edge a half unit inside it, so that the
// piece's hole in the answer lies a half unit from the outline along 7,000 units. Each must meet
// itself only where the relaxed rule allows it (at vertices of both), with its area kept.
TEST(BooleanRealShapes, AnswersWhoseVertexAlmostTouchesTheirOwnEdgeAreSettled) {
  struct CASE {
    int op;
    std::string a, b;
  };
  const CASE cases[] = {
      {UNION,
       "group\noutline\n P 271556 2194564\n A 358287 2313819 1000 ccw 358287 2312819\n P 359287 2313815\n"
       " P 373287 2312819\n A 388287 2313819 1000 ccw 388287 2312819\n P 389287 2313819\n P 406535 2484909\n",
       "group\noutline\n P 402715 2312818\n A 315973 2307817 5001 ccw 315973 2312818\n P 312437 2311354\n"},
      {INTERSECTION,
       "group\noutline\n P -28805 -2558\n P 21882 -2558\n P 21882 15571\n P -28805 15571\nhole\n"
       " A -3461 6507 1164 cw -2298 6507\n P -3461 5343\n P -4625 6507\ngroup\noutline\n P -7789 6019\n"
       " P 1103 -3954\n A 10111 -15576 3630 cw 6790 -17042\n P 6957 -13780\n P -118 9351\n",
       "group\noutline\n P -21187 -26752\n P 19441 -26752\n P 19441 27313\n P -21187 27313\nhole\n"
       " A -873 280 4023 cw 3151 280\n P -873 -3743\n P -4896 280\ngroup\noutline\n P -5268 1384\n"
       " P -9356 -7698\n A -14106 -21646 4329 cw -17598 -19088\n P -15842 -17680\n P -2007 -976\n"},
      {UNION,
       "group\noutline\n P 5957 6191\n P -12151 15546\n A -22122 20252 3481 cw -19662 22715\n P -18762 19340\n"
       " P -10362 8617\n P -10687 7862\n P -10362 8615\n P -1963 -2106\n",
       "group\noutline\n P 1245 5122\n P -3424 10261\n A -14252 24434 6859 cw -7573 25997\n P -7816 22062\n"
       " P -6384 12775\n P -6653 11958\n P -6384 12774\n P -4952 3488\n"},
      {INTERSECTION,
       "group\noutline\n P 3122 -7564\n P 3489 4236\n A 6466 11553 17 cw 6482 11546\n P 6478 11541\n"
       " P 976 3554\n P 802 4096\n P 975 3552\n P -4526 -4432\ngroup\noutline\n P -13538 -930\n"
       " P 825 -930\n P 825 15071\n P -13538 15071\nhole\n A -6356 7071 2280 cw -4076 7071\n"
       " P -6356 4790\n P -8637 7071\n",
       "group\noutline\n P -3326 5039\n P 1980 2449\n A 5200 -5144 2960 cw 2240 -5148\n P 3279 -2893\n"
       " P 7096 5396\n"},
      {UNION,
       "group\noutline\n P -753 -733\n P 2214 -5027\n A -1487 -10828 22 cw -1505 -10816\n P -1499 -10810\n"
       " P 2927 -8375\n P 3572 -9869\n P 2929 -8373\n P 7353 -5940\ngroup\noutline\n P 6339 -3686\n"
       " P 5134 -7667\n A 4497 -10979 1416 cw 3349 -10150\n P 5176 -9737\n P 8524 -5258\n",
       "group\noutline\n P 8906 3888\n P -1137 4850\n A -15535 4773 6049 cw -13077 10299\n P -9561 3827\n"
       " P 6171 -2106\ngroup\noutline\n P -8756 -6900\n P 9940 -6900\n P 9940 5793\n P -8756 5793\n"},
      {DIFFERENCE,
       "group\noutline\n P 634397 1631054\n P 628200 1615252\n P 628200 1190000\n P 700000 1190000\n"
       " P 700000 1640000\n",
       "group\noutline\n P 631129 1622719\n P 628582 1616226\n P 628898 1616319\n P 628990 1616374\n"
       " P 662787 1582577\n P 662787 1255274\n P 668787 1255169\n A 665787 1583819 3000 ccw 668787 1583819\n"
       " P 667871 1585977\n"},
  };
  for (const CASE& c : cases) {
    for (const bool swapped : {false, true}) {
      std::string answer, why;
      EXPECT_TRUE(step(c.op, swapped ? c.b : c.a, swapped ? c.a : c.b, answer, why))
          << op_name(c.op) << ": " << why << "\n"
          << answer;
      POLYGROUP_LIST got;
      std::string error;
      ASSERT_TRUE(read_polygon_text(answer, got, error)) << error;
      for (const lPOLYGROUP* g = got.first; g; g = g->next)
        EXPECT_FALSE(is_self_intersecting(*g, true))
            << op_name(c.op) << " meets itself at " << last_intersection_point.x << "," << last_intersection_point.y
            << "\n"
            << answer;
    }
  }
}

// Unions the sweep found refused or left crossing, reduced: a tip whose arc passes a third of a unit
// back across the edge it leaves, traced beside a hair-wide notch into an outline whose inscribed
// width was asked of a diagram that could not take the arc; a spike of no width poking across the
// other's edge, which leaves two outlines apart once it cleans away; and a hair-wide spike cut by the
// other's edge, whose two meetings half a unit apart round past each other, so that the answer's
// hole crossed its outline; an edge passing five units from such a tip, which meets the arc, the
// edge and the arc again, so that no choice of pieces closed; and a union beside a hair spike whose
// crossing answer the repair, cutting its holes, made again in the same form, settled without end
// until the stack ran out. And a box united with a triangle and a tip whose arc passes back across
// its edge under half a unit from the tip: the triangle's edge crosses only that loop, so the answer
// ran a stretch of no width there and back from the triangle to the tip's body; the two share no
// area and are answered as two groups, as operands apart are.
TEST(BooleanRealShapes, UnionsBesideTipsAndHairSpikesAreAnswered) {
  struct CASE {
    const char* what;
    std::string a, b;
  };
  const CASE cases[] = {
      {"arc back across its edge", "group\noutline\n P 9323 7294\n P 1167 4017\n P 6299 -3115\n",
       "group\noutline\n P 10612 -2378\n A 12968 3566 873 cw 13739 3157\n P 13572 2935\n P 8931 -1463\n"
       " P 5991 -2219\n P 8930 -1464\n"},
      {"spike of no width", "group\noutline\n P -8034 3594\n P -23538 -14958\n P -1754 -4850\n",
       "group\noutline\n A -14245 12066 3892 cw -10353 12066\n P -11766 9064\n P -5114 753\n P -5131 -562\n"
       " P -5114 753\n"},
      {"edge past a tip whose arc passes back across its edge",
       "group\noutline\n P 6756 -6628\n A 8741 -6815 888 cw 8299 -7584\n A 8741 -6815 888 cw 7853 -6815\n"
       " P 7879 -6602\n",
       "group\noutline\n P 3962 -3646\n P 12389 -11312\n P 9585 -270\n"},
      {"settled without end", "group\noutline\n A 12761 5139 2356 cw 12761 2783\n P 10462 4625\n P 4090 7149\n",
       "group\noutline\n P -381 -91\n P 4383 343\n P 3573 4798\n P 4381 344\n P -816 7034\ngroup\noutline\n"
       " P -3381 -2211\n A 2491 4969 2797 cw 4011 2621\n P 2288 2179\n"},
      {"meetings rounded past each other",
       "group\noutline\n P 2033 3671\n P 487 8599\n P -5505 -1874\n A -11219 -9078 3229 cw -11219 -5849\n"
       " P -9993 -6091\n P -5505 -1874\n P 1446 -9856\nhole\n P -1817 -1554\n P -1535 -2271\n P -2734 -2151\n",
       "group\noutline\n P 4219 7140\n P 1895 4418\n P 1572 4834\n P 1895 4417\n P -428 1696\n"},
      {"a stretch of no width to a tip's body", "group\noutline\n P -8000 1386\n P 0 1386\n P 0 3000\n P -8000 3000\n",
       "group\noutline\n P -6171 4488\n P -12000 0\n P -6122 -4182\ngroup\noutline\n P 2531 -2761\n"
       " P -3723 -2730\n A -7029 -3100 1898 cw -6163 -1410\n P -5469 -2018\n P -276 -7949\n"},
  };
  for (const CASE& c : cases) {
    for (const bool swapped : {false, true}) {
      std::string answer, why;
      EXPECT_TRUE(step(UNION, swapped ? c.b : c.a, swapped ? c.a : c.b, answer, why)) << c.what << ": " << why << "\n"
                                                                                      << answer;
    }
  }
}

// A tip poking twelve units out of the box it lies in, its clockwise arc leaving almost straight
// back with end radii a unit apart: the box's edge meets the tip's edge and arc four units apart.
// The stretch of box edge between them was judged outside the tip, and of the two kept pieces
// between those meetings the whole rest of the tip went instead: the difference kept the box whole.
TEST(BooleanRealShapes, EveryOperationOnATipPokingOutOfABoxAgreesWithBoost) {
  const std::string box = "group\noutline\n P -28299 -11207\n P 16628 -11207\n P 16628 23509\n P -28299 23509\n";
  const std::string tip =
      "group\noutline\n P -8825 -8928\n P 4943 -8870\n A 12270 -7803 3683 cw 10890 -11219\n P 9847 -10577\n"
      " P -5071 579\n";
  for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op) {
    std::string answer, why;
    EXPECT_TRUE(step(op, box, tip, answer, why)) << op_name(op) << ": " << why << "\n" << answer;
  }
}

namespace {
// The groups of `text` moved by (dx, dy), as the kernel writes them.
std::string moved(const std::string& text, int32_t dx, int32_t dy) {
  POLYGROUP_LIST groups;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, groups, error)) << error;
  groups.translate({dx, dy});
  return write_polygon_text(groups);
}

// A trace of an inner layer of the four-layer board, bent and with pads at its ends.
const std::string inner_trace =
    "group\noutline\n"
    " P 893787 2030061\n P 893787 2312577\n A 987787 2410819 3000 ccw 989871 2408661\n P 990787 2410819\n"
    " P 990787 2537279\n A 1010787 2561521 3000 ccw 1012871 2559363\n P 1013787 2561521\n"
    " A 1010787 2623819 3000 ccw 1013787 2623819\n P 1012871 2625977\n P 973787 2665061\n"
    " P 973787 2716420\n P 973908 2716536\n A 970787 2743819 13779 ccw 983334 2738124\n"
    " A 970787 2743819 13779 ccw 984566 2743819\n A 970787 2743819 13779 ccw 970787 2757598\n"
    " A 970787 2743819 13779 ccw 957008 2743819\n P 958262 2738075\n P 963865 2725244\n"
    " P 963939 2725127\n P 964835 2724092\n P 967200 2718913\n P 967472 2717024\n P 967505 2716906\n"
    " P 967667 2716536\n P 967763 2716395\n P 967787 2716385\n A 970787 2663819 3000 ccw 967787 2663819\n"
    " P 968703 2661661\n P 1007787 2622577\n P 1007787 2562763\n"
    " A 987787 2538521 3000 ccw 985703 2540679\n P 984787 2538521\n P 984787 2412061\n"
    " A 890787 2313819 3000 ccw 888703 2315977\n P 887787 2313819\n"
    " A 890787 2028819 3000 ccw 887787 2028819\n P 888703 2026661\n P 992787 1922577\n"
    " A 995787 1698819 3000 ccw 992787 1698819\n P 993703 1696661\n P 997745 1692619\n P 997737 1692450\n"
    " A 1015787 1678819 20000 ccw 998820 1689407\n A 1015787 1678819 20000 ccw 995787 1678819\n"
    " P 1001645 1664677\n P 1010923 1655399\n A 1050787 1647638 35000 ccw 1017257 1637602\n"
    " A 1050787 1647638 35000 ccw 1050787 1612638\n A 1050787 1647638 35000 ccw 1085787 1647638\n"
    " P 1055667 1682296\n P 1034941 1687950\n A 1015787 1678819 20000 ccw 1029929 1692961\n"
    " A 1015787 1678819 20000 ccw 1015787 1698819\n P 1005511 1695977\n P 1002139 1696897\n"
    " P 1002018 1696913\n P 1001959 1696889\n P 998787 1700061\n"
    " A 995787 1923819 3000 ccw 998787 1923819\n P 997871 1925977\n";
}  // namespace

// A trace of a real inner layer less its own copy moved by a unit: the answer held strips a unit
// wide along a bend (both sides of it a unit apart), valid by the relaxed rule yet no wider than the
// half unit along their boundary, and the union of that answer with its own copy moved by a unit
// gave up (error 42); so did such a straight strip of half a square unit united with itself, and a
// strip a unit or two wide that the whole inner plane less its copy moved by (0, 1) answered, united
// with its copy moved by (1, 0): the strip their union traces cleans to nothing. The trace less its
// copy moved by (3, -3) answered strips two units wide, and each of those less its copy moved by
// (1, 0) came back whole: every contour traced cleaned to nothing, and the entry's interior point
// lay in the sliver left beside the cutter. Each answer, and each answer of it with its moved copy,
// must be a valid operand again.
TEST(BooleanRealShapes, ATraceLessItsMovedCopyIsAnOperandAgain) {
  for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 1}, {2, 0}, {3, -3}}) {
    const std::string how = "less its copy moved by (" + std::to_string(dx) + ", " + std::to_string(dy) + ")";
    std::string answer, again, why;
    ASSERT_TRUE(step(DIFFERENCE, inner_trace, moved(inner_trace, dx, dy), answer, why)) << how << ": " << why;
    for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op)
      EXPECT_TRUE(step(op, answer, moved(answer, 1, 0), again, why))
          << how << ", then " << op_name(op) << " with its copy moved by (1, 0): " << why << "\n"
          << answer;
  }
  const std::string strip =
      "group\noutline\n P 451471 2383434\n P 472439 2362466\n P 493406 2341499\n P 493406 2341498\n"
      " P 472439 2362466\n P 451472 2383434\n";
  const std::string wider =
      "group\noutline\n P 275950 2690916\n P 297873 2682321\n P 298041 2682289\n P 298065 2682299\n"
      " P 298041 2682290\n P 297873 2682322\n P 275950 2690918\n";
  std::string answer, why;
  EXPECT_TRUE(step(UNION, strip, strip, answer, why)) << why << "\n" << answer;
  EXPECT_TRUE(step(UNION, wider, moved(wider, 1, 0), answer, why)) << why << "\n" << answer;
}

// A track and a piece of one 15 units long sharing its round end (both cut from a real layer): the
// piece's arc crosses the track's side at the vertex where the side leaves the cap, and then runs
// within a third of a unit inside the side to its own end, where the piece turns away along its
// cap. The crossing was computed onto the vertex but too far from the arc's end radius to snap, so
// the parting was not recorded, and the union answered the piece alone. Every operation, both ways,
// with the piece at its place and moved by up to four units.
TEST(BooleanRealShapes, APieceSharingATracksRoundEnd) {
  const std::string track =
      "group\noutline\n P 6133189 -4198878\n A 6132758 -4200727 500 ccw 6132318 -4200489\n"
      " A 6132758 -4200727 500 ccw 6132258 -4200727\n A 6132758 -4200727 500 ccw 6132758 -4201227\n"
      " P 6133198 -4200965\n A 6133629 -4199116 500 ccw 6134069 -4199354\n"
      " A 6133629 -4199116 500 ccw 6134129 -4199116\n A 6133629 -4199116 500 ccw 6133629 -4198616\n";
  const std::string piece =
      "group\noutline\n A 6132750 -4200743 500 ccw 6132303 -4200519\n A 6132750 -4200743 500 ccw 6132250 -4200743\n"
      " A 6132750 -4200743 500 ccw 6132750 -4201243\n A 6132758 -4200727 500 ccw 6133205 -4200951\n"
      " A 6132758 -4200727 500 ccw 6133258 -4200727\n A 6132758 -4200727 500 ccw 6132758 -4200227\n";
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) {
      const std::string p = moved(piece, dx, dy);
      for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op)
        for (bool swapped : {false, true}) {
          if (swapped && op >= DIFFERENCE) continue;  // the reverse difference is its own operation
          std::string answer, why;
          EXPECT_TRUE(swapped ? step(op, p, track, answer, why) : step(op, track, p, answer, why))
              << "the piece moved by (" << dx << ", " << dy << "), " << op_name(op) << (swapped ? " swapped" : "")
              << ": " << why << "\n"
              << answer;
        }
    }
}

// Cut from an inner layer less its copy moved by (2, 0): a shape whose sides run two units apart
// along a slanted stretch, united with its copy moved by (1, 0). The four sides, a unit apart,
// meet at points a unit or two apart that count as one meeting, and from there the piece going
// back along the other side of the strip was the sharpest turn: the union fell apart into parts
// and gave up, on snapped operands too (error 42). It is traced again with the pieces ordered as
// seen from where the contour arrives. Every operation, both ways.
TEST(BooleanRealShapes, AStripBesideItsCopyMovedByAUnit) {
  const std::string strip =
      "group\noutline\n P 984899 2490317\n P 986768 2488862\n P 987528 2488319\n P 987870 2488004\n"
      " P 1004614 2471904\n P 1025339 2464216\n P 1032763 2459386\n P 1027792 2463201\n P 1025341 2464216\n"
      " P 1004616 2471904\n P 987872 2488004\n P 987530 2488319\n P 986770 2488862\n P 983976 2510032\n";
  const std::string copy = moved(strip, 1, 0);
  for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op)
    for (bool swapped : {false, true}) {
      std::string answer, why;
      EXPECT_TRUE(swapped ? step(op, copy, strip, answer, why) : step(op, strip, copy, answer, why))
          << op_name(op) << (swapped ? " swapped" : "") << ": " << why << "\n"
          << answer;
    }
}

// Cut from the copper layers less their copies moved by a few units: strips a unit or three wide
// and a crescent between two arcs, each united with its copy moved by (1, 0) or as given (and every
// other operation, both ways). The unions were no valid operands: where the sides of a strip run under
// half a unit apart (along a short jog, at a tip), a meeting rounded from one side onto the other
// left the answer touching itself off a vertex, and pinned there the neck ran there and back with
// no width, which no repair answering one group took; the snapped union of another strip crossed
// itself where no repair helped; the clean-up of the crescent's union refitted an arc onto its
// other side, a spike of no width out from a vertex it then passed by a hair; the snapped union of
// a strip a unit wide was a tangle of touches; differences left a lens whose refitted tip arc
// crossed the arc before it, and a strip whose side, a chord, crossed its other side, an arc; and a
// difference took a strip with a hair arc read as a whole turn (its area a whole circle, negative)
// for a hole of a group whose outline it lay outside, and a union so took its outline for a hole.
TEST(BooleanRealShapes, ThinShapesWithTheirMovedCopiesAreOperands) {
  const struct {
    const char* what;
    std::string text;
    int32_t dx = 1, dy = 0;  // the copy's move
  } cases[] = {
      {"In1_Cu less its copy moved by (3, 3): a neck along a jog, parted in two",
       "group\noutline\n"
       " P 265285 205212\n P 265286 205210\n P 277940 207575\n P 287572 208169\n P 297224 208169\n"
       " P 309998 206587\n P 322482 203448\n P 334485 198798\n P 345825 192708\n P 356331 185271\n"
       " P 365844 176599\n P 374219 166823\n P 374311 166702\n P 374325 166713\n P 375078 165856\n"
       " P 377621 164695\n P 380387 165093\n P 380390 165096\n P 377624 164698\n P 375081 165859\n"
       " P 374328 166716\n P 374314 166705\n P 374222 166826\n P 365847 176602\n P 356334 185274\n"
       " P 345828 192711\n P 334488 198801\n P 322485 203451\n P 310001 206590\n P 297227 208172\n"
       " P 287575 208172\n P 277943 207578\n P 265289 205213\n"},
      {"In2_Cu less its copy moved by (-3, 3): a neck at a bend, parted in two",
       "group\noutline\n"
       " P 603859 2935313\n P 603862 2935310\n P 606496 2934376\n P 609218 2935013\n P 610778 2936625\n"
       " P 610877 2936556\n P 614874 2942347\n P 619916 2946813\n P 625880 2949943\n P 632420 2951555\n"
       " P 639155 2951555\n P 639156 2951557\n P 639152 2951558\n P 632417 2951558\n P 625877 2949946\n"
       " P 619913 2946816\n P 614871 2942350\n P 610874 2936559\n P 610775 2936628\n P 609215 2935016\n"
       " P 606493 2934379\n"},
      {"In2_Cu less its copy moved by (1, 1): a strip a unit wide with a round end",
       "group\noutline\n"
       " A 311049 2155656 3000 ccw 308891 2153572\n P 311049 2152656\n P 367777 2152656\n"
       " P 367892 2152536\n P 367778 2152657\n A 311050 2155657 3000 cw 311050 2152657\n"
       " P 308892 2153573\n"},
      {"In1_Cu less its copy moved by (0, -2): traced again by position",
       "group\noutline\n"
       " P 218232 1263220\n P 218231 1263222\n P 216055 1264975\n P 213785 1265916\n P 209341 1269326\n"
       " P 208055 1270038\n P 205267 1270237\n P 203037 1269020\n P 203019 1269043\n P 202869 1268928\n"
       " P 202814 1268897\n P 202761 1268845\n P 197943 1265147\n P 197757 1265016\n P 192000 1262632\n"
       " P 185787 1261814\n P 179575 1262632\n P 173785 1265030\n P 173784 1265029\n P 179575 1262630\n"
       " P 185787 1261812\n P 192000 1262630\n P 197757 1265014\n P 197943 1265145\n P 202761 1268843\n"
       " P 202814 1268895\n P 202869 1268926\n P 203019 1269041\n P 203037 1269018\n P 205267 1270235\n"
       " P 208055 1270036\n P 209341 1269324\n P 213785 1265914\n P 216055 1264973\n"},
      {"In2_Cu less its copy moved by (1, 1): a crescent, its spike cut",
       "group\noutline\n"
       " A 115088 74419 27560 ccw 103845 49257\n P 115088 46859\n A 115088 74420 27559 cw 115088 46861\n"
       " P 103846 49258\n"},
      {"F_Cu less its copy moved by (1, 1), with its copy moved by (3, -3): a strip a unit wide, which snapped is "
       "a tangle; the other adds nothing to it",
       "group\noutline\n"
       " P 978703 1747661\n A 980788 1749820 3000 cw 978704 1747662\n P 977788 1749820\n P 977788 1902356\n"
       " P 977787 1902356\n A 980787 1749819 3000 ccw 977787 1749819\n",
       3, -3},
      {"F_Cu less its copy moved by (1, 1), less its copy moved by (-3, 3): a lens whose tip arc, refitted, "
       "crosses the arc before it",
       "group\noutline\n"
       " A 555787 833819 20000 ccw 541583 819739\n P 555787 813819\n P 592503 813819\n P 603346 802976\n"
       " A 623346 768819 20000 ccw 603346 768819\n P 605630 759538\n P 605630 733386\n P 605675 733386\n"
       " P 605652 733241\n P 605653 733241\n P 605676 733387\n P 605631 733387\n"
       " A 623347 768820 20000 cw 605631 759539\n P 603347 768820\n P 603347 802977\n P 592504 813820\n"
       " A 555788 833820 20000 cw 555788 813820\n P 541584 819740\n",
       -3, 3},
      {"F_Cu with its copy moved by (-1, 1), less its copy moved by (1, 1): a chord of the outline across the "
       "copy's arc; cut there, a loop's two edges meet again short of its tip",
       "group\noutline\n"
       " A 635786 1813820 13779 ccw 635786 1827599\n A 635786 1813820 13779 ccw 622007 1813820\n"
       " P 630950 1800917\n P 652873 1792321\n P 653041 1792289\n P 653065 1792299\n P 685102 1760262\n"
       " P 685105 1760254\n P 700721 1744404\n P 700730 1744400\n"
       " A 710787 1753819 13779 ccw 701043 1744076\n A 710787 1753819 13779 ccw 710787 1740040\n"
       " A 710786 1753819 13780 ccw 724566 1753819\n A 710786 1753820 13779 ccw 710786 1767599\n"
       " P 707326 1767158\n P 689183 1764842\n P 689064 1764784\n P 657283 1796565\n P 657286 1796734\n"
       " A 635785 1813818 13781 ccw 648696 1818636\n",
       1, 1},
      {"F_Cu less its copy moved by (-2, 2), less its copy moved by (1, 1): a piece cut between meetings a unit "
       "apart, its arc refitted on the far side, read as a whole turn, and the strip it bounds taken for a hole "
       "of another group",
       "group\noutline\n"
       " P 846063 2336302\n P 846063 2336300\n P 924803 2336300\n P 924803 2337143\n P 925013 2337189\n"
       " P 934792 2344016\n A 940984 2354016 10000 ccw 940984 2344016\n P 950982 2353819\n P 984524 2353819\n"
       " P 984619 2353763\n A 1010787 2363819 13779 ccw 1006947 2350586\n"
       " A 1010787 2363819 13779 ccw 1010787 2350040\n A 1010787 2363819 13779 ccw 1024566 2363819\n"
       " P 1023372 2369430\n P 1023376 2369501\n P 1015895 2391068\n P 1015787 2391240\n"
       " A 1010786 2403819 5001 ccw 1015787 2403819\n P 1015667 2404908\n P 1015634 2409515\n"
       " P 1015630 2409566\n P 1015630 2419646\n P 1015628 2419646\n P 1015628 2409568\n P 1015632 2409517\n"
       " A 1010784 2403821 5001 cw 1015665 2404910\n P 1015785 2403821\n P 1015785 2391242\n P 1015893 2391070\n"
       " P 1023374 2369503\n A 1010785 2363821 13779 cw 1023370 2369432\n"
       " A 1010785 2363821 13779 cw 1024564 2363821\n A 1010785 2363821 13779 cw 1010785 2350042\n"
       " P 1006945 2350588\n P 984617 2353765\n P 984522 2353821\n A 940982 2354018 10000 cw 950980 2353821\n"
       " P 940982 2344018\n P 934790 2344018\n P 925011 2337191\n P 924801 2337145\n P 924801 2336302\n",
       1, 1},
      {"B_Cu less its copy moved by (-2, 2), with its copy moved by (1, 0): the union's outline read as a hole "
       "by a hair arc read as a whole turn, behind a piece of the strip as its outline",
       "group\noutline\n"
       " A 250787 558819 17716 ccw 250787 541103\n P 253475 541308\n P 270787 542635\n"
       " A 290787 558819 17716 ccw 288098 541308\n A 290787 558819 17716 ccw 290787 541103\n"
       " A 305787 558819 20000 ccw 295416 541718\n A 305787 558819 20000 ccw 305787 538819\n P 319929 544677\n"
       " A 329787 582819 20000 ccw 343867 568615\n P 349787 582819\n P 349787 649819\n P 349785 649821\n"
       " A 329785 582821 20000 cw 349785 582821\n P 343865 568617\n A 305785 558821 20000 cw 319927 544679\n"
       " A 305785 558821 20000 cw 305785 538821\n A 290785 558821 17716 cw 295414 541720\n"
       " A 290785 558821 17716 cw 290785 541105\n P 288096 541310\n P 270785 542637\n"
       " A 250785 558821 17716 cw 253473 541310\n P 250785 541105\n"},
  };
  for (const auto& c : cases) {
    const std::string copy = moved(c.text, c.dx, c.dy);
    for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op)
      for (bool swapped : {false, true}) {
        std::string answer, why;
        EXPECT_TRUE(swapped ? step(op, copy, c.text, answer, why) : step(op, c.text, copy, answer, why))
            << c.what << ", " << op_name(op) << (swapped ? " swapped" : "") << ": " << why << "\nanswer:\n"
            << answer;
      }
  }
}

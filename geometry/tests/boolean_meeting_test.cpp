// The booleans where the two operands' boundaries MEET, against Boost.Polygon: union, intersection
// and both differences of generated operand pairs with shared edges, shared and nested holes, holes
// and outlines one unit apart, a cutter running along a hole, touching corners, arcs on all of them
// and both orientations of every ring (meeting_cases.h). The operations are those of `camtool geom`
// (each list's overlapping groups united, then the layer-set union, difference or intersection).
//
// Two areas of each answer are compared with Boost's on the same operands, arcs flattened the same
// way on both sides: the area the answer covers, and the area it lists (each group's outline less
// the holes it lists: a hole listed twice counts twice, so a doubled hole is caught as well as a
// lost one).
//
// A failing case prints its seed and its operands; BOOLEAN_MEETING_SEED=S BOOLEAN_MEETING_CASES=1
// runs it alone (BOOLEAN_MEETING_PRINT=1 prints the operands of every case run, BOOLEAN_MEETING_BRIEF=1
// only the seeds of failures). BOOLEAN_MEETING_CASES=N sets the number of cases: the suite runs
// 3,000 (about five seconds); BOOLEAN_MEETING_SWEEP=N runs the long sweep of N more cases by hand
// (30,000 take under a minute). BOOLEAN_MEETING_A=FILE BOOLEAN_MEETING_B=FILE runs the four
// operations on two files of polygon text and prints the areas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "geometry/tests/meeting_cases.h"

namespace {

using meeting_cases::CASE;
using meeting_cases::GENERATOR;

long env_or(const char* name, long fallback) {
  const char* e = std::getenv(name);
  return e && *e ? std::strtol(e, nullptr, 10) : fallback;
}

using enum oracle::OP;
using oracle::expected;
using oracle::op_name;
using oracle::run_op;

struct OUTCOME {
  int cases = 0;
  int failed = 0;
};

// Runs the cases from seed on; each failure is reported with its seed and text.
OUTCOME run_cases(uint32_t first_seed, long count) {
  const uint32_t seed0 = static_cast<uint32_t>(env_or("BOOLEAN_MEETING_SEED", first_seed));
  const long n = env_or("BOOLEAN_MEETING_CASES", count);
  const bool brief = std::getenv("BOOLEAN_MEETING_BRIEF") != nullptr;
  OUTCOME outcome;
  for (long k = 0; k < n; ++k) {
    const uint32_t seed = seed0 + static_cast<uint32_t>(k);
    GENERATOR gen(seed);
    const CASE c = gen.make(seed);
    const int quarter = static_cast<int>(gen.next() % 4);
    const bool mirror = gen.chance(2);
    POLYGROUP_LIST a, b;
    gen.read(c.a, a, quarter, mirror);
    gen.read(c.b, b, quarter, mirror);
    ++outcome.cases;
    if (std::getenv("BOOLEAN_MEETING_PRINT"))
      std::cout << "seed " << seed << " (" << meeting_cases::kind_name(c.kind) << ")\nA:\n"
                << write_polygon_text(a) << "B:\n"
                << write_polygon_text(b);
    const oracle::SET sa = oracle::set_of(a.first), sb = oracle::set_of(b.first);
    // Rounded meetings move the answer's boundary by under a unit; arcs are flattened the same
    // way on both sides, but an arc cut at a meeting is flattened from there.
    const double tol = 0.5 * (oracle::perimeter(a.first) + oracle::perimeter(b.first)) +
                       oracle::flat_area_error(a.first) + oracle::flat_area_error(b.first) + 1000;
    for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op) {
      clear_boolean_failures();
      POLYGROUP_LIST got = run_op(op, a, b);
      const double want = oracle::measure(expected(op, sa, sb), 0).area;
      const double covered = oracle::measure(oracle::set_of(got.first), 0).area;
      const double listed = oracle::listed_area(got.first);
      const double result_tol = tol + oracle::flat_area_error(got.first);
      const bool lost = std::any_of(boolean_failures().begin(), boolean_failures().end(),
                                    [](const BOOLEAN_FAILURE& f) { return !f.recovered; });
      const std::string bad = oracle::malformation(got.first);
      const bool ok =
          std::fabs(covered - want) <= result_tol && std::fabs(listed - want) <= result_tol && !lost && bad.empty();
      if (ok) continue;
      ++outcome.failed;
      std::ostringstream msg;
      msg.precision(12);
      msg << "seed " << seed << " (" << meeting_cases::kind_name(c.kind) << ", quarter " << quarter << ", mirror "
          << mirror << ") " << op_name(op) << ": covered " << covered << " listed " << listed << " want " << want
          << " (tolerance " << result_tol << ")" << (lost ? ", the engine gave up" : "")
          << (bad.empty() ? "" : ", not a valid operand: " + bad);
      if (!brief) {
        msg << "\nA:\n"
            << write_polygon_text(a) << "B:\n"
            << write_polygon_text(b) << "result:\n"
            << write_polygon_text(got);
        for (const BOOLEAN_FAILURE& f : boolean_failures())
          msg << "engine failure (operation " << f.operation << (f.recovered ? ", recovered" : "") << ") on:\n"
              << f.operands;
      }
      ADD_FAILURE() << msg.str();
      break;
    }
    if (outcome.failed >= 20 && !brief) break;
  }
  return outcome;
}

}  // namespace

TEST(BooleanMeetings, AgreeWithBoostWhereBoundariesMeet) {
  const OUTCOME o = run_cases(75000, 3000);
  EXPECT_EQ(o.failed, 0) << "of " << o.cases << " cases";
}

// The long sweep, run by hand: BOOLEAN_MEETING_SWEEP=N runs N cases from another seed.
TEST(BooleanMeetings, LongSweep) {
  const long n = env_or("BOOLEAN_MEETING_SWEEP", 0);
  if (n <= 0) GTEST_SKIP() << "set BOOLEAN_MEETING_SWEEP=N to run N more cases";
  const OUTCOME o = run_cases(1000000, n);
  EXPECT_EQ(o.failed, 0) << "of " << o.cases << " cases";
}

// A case from two files of polygon text, run by hand: BOOLEAN_MEETING_A=FILE BOOLEAN_MEETING_B=FILE.
TEST(BooleanMeetings, CaseFromFiles) {
  const char* fa = std::getenv("BOOLEAN_MEETING_A");
  const char* fb = std::getenv("BOOLEAN_MEETING_B");
  if (!fa || !fb) GTEST_SKIP() << "set BOOLEAN_MEETING_A and BOOLEAN_MEETING_B to two files of polygon text";
  POLYGROUP_LIST a, b;
  std::string error;
  for (auto [file, list] : {std::pair{fa, &a}, std::pair{fb, &b}}) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(read_polygon_text(text.str(), *list, error)) << file << ": " << error;
  }
  const oracle::SET sa = oracle::set_of(a.first), sb = oracle::set_of(b.first);
  for (int op = UNION; op <= REVERSE_DIFFERENCE; ++op) {
    clear_boolean_failures();
    POLYGROUP_LIST got = run_op(op, a, b);
    const double want = oracle::measure(expected(op, sa, sb), 0).area;
    std::cout << op_name(op) << ": covered " << oracle::measure(oracle::set_of(got.first), 0).area << " listed "
              << oracle::listed_area(got.first) << " want " << want << " failures " << boolean_failures().size()
              << "\n";
    if (std::getenv("BOOLEAN_MEETING_PRINT")) std::cout << write_polygon_text(got);
  }
}

// A case of a long sweep: two squares hold one hole (a polygon of 32 vertices) that the first holds
// with one more vertex a unit off the other's edge, and a small square hole written with a vertex
// twice. Their boundaries meet at one point only, where the walk choice kept neither hole, and the
// union lost the hole: each is now decided as an untouched ring is.
TEST(BooleanMeetings, AHoleBothHoldOneVertexApartStaysInTheUnion) {
  POLYGROUP_LIST a, b;
  for (auto [name, list] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
    std::ifstream in(std::string(GEOMETRY_TEST_DATA) + "/hole_one_vertex_apart_" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    ASSERT_TRUE(read_polygon_text(text.str(), *list, error)) << error;
  }
  const double want = oracle::measure(oracle::unite(oracle::set_of(a.first), oracle::set_of(b.first)), 0).area;
  const double tol = 0.5 * (oracle::perimeter(a.first) + oracle::perimeter(b.first)) + 1000;
  const POLYGROUP_LIST got = run_op(UNION, a, b);
  EXPECT_NEAR(oracle::measure(oracle::set_of(got.first), 0).area, want, tol);
  EXPECT_NEAR(oracle::listed_area(got.first), want, tol);
}

// A square holding a hole whose first edge is a short arc from k units off the axis through its
// centre to the axis, against its own copy and against the square whose outline starts elsewhere
// (so that the outlines meet and are traced while the holes are not), every quarter turn. The arc's
// two ends lie at distances from its centre that differ by up to 16 units, and point location
// reads it at radii between the two: the middle of the arc left the box of its ends, or lay off its
// copy by more than the tolerance, and the hole was taken for lying outside its copy. The
// intersection lost it, the union listed it twice and the difference answered it as copper.
TEST(BooleanMeetings, AHoleBothHoldIsKeptOnceWhereverItsArcStarts) {
  const std::string hole_tail = " P 52132 50951\n P 45893 48341\n";
  for (int k = 0; k <= 400; k += 2) {
    const std::string hole = "hole\n A 56199 53860 5000 ccw 51199 " + std::to_string(53860 + k) + "\n" + hole_tail;
    for (int quarter = 0; quarter < 4; ++quarter) {
      POLYGROUP_LIST a, b;
      std::string error;
      ASSERT_TRUE(read_polygon_text("outline\n P 0 0\n P 200000 0\n P 200000 200000\n P 0 200000\n" + hole, a, error));
      ASSERT_TRUE(
          read_polygon_text("outline\n P 500 0\n P 200000 0\n P 200000 200000\n P 0 200000\n" + hole, b, error));
      for (POLYGROUP_LIST* list : {&a, &b})
        for (lPOLY* p = list->first->polygons; p; p = p->next) {
          if (quarter) p->rotate_quarter(quarter);
          p->recompute_bounds();
        }
      const oracle::SET sa = oracle::set_of(a.first), sb = oracle::set_of(b.first);
      for (const POLYGROUP_LIST* other : {&a, &b}) {
        const oracle::SET& so = other == &a ? sa : sb;
        for (int op = UNION; op <= DIFFERENCE; ++op) {
          const std::string what = "k " + std::to_string(k) + " quarter " + std::to_string(quarter) + " " +
                                   op_name(op) + (other == &a ? " with itself" : " with its outline moved");
          const POLYGROUP_LIST got = run_op(op, a, *other);
          const double want = oracle::measure(expected(op, sa, so), 0).area;
          // The difference's sliver along the moved side has a tip of a few units cleaned off.
          EXPECT_NEAR(oracle::measure(oracle::set_of(got.first), 0).area, want, 2e4) << what;
          EXPECT_NEAR(oracle::listed_area(got.first), want, 2e4) << what;
          int holes = 0;
          for (const lPOLYGROUP* g = got.first; g; g = g->next) holes += list_length(g->polygons->next);
          EXPECT_EQ(holes, op == DIFFERENCE ? 0 : 1) << what;
          EXPECT_EQ(oracle::malformation(got.first), "") << what;
        }
      }
    }
  }
}

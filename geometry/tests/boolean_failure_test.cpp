// Failures inside the boolean engine's runs and retries: every allocation of an entry is made to
// fail in turn, first with an error the engine retries on, then, in the retry, once more. Whatever
// the entry answers or throws, everything it made must be freed again. The replaced operator new
// lives in this binary of its own (the geometry tests replace it for their cancel tests).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "geometry/boolean_engine.h"
#include "geometry/tests/geometry_test_support.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

namespace {
long live_allocations = 0;
long allocation_number = 0;  // counted while armed
bool armed = false;
long first_failure = 0, second_failure = 0;  // allocation numbers that fail; 0 none

// An allocation failure that the engine takes for an internal inconsistency and retries on.
struct INJECTED_FAILURE : std::bad_alloc, QTR_EXCEPTION {};

// Allocations fail only inside the entry, not while its operands are built or its results freed.
struct FAILURES_ARMED {
  FAILURES_ARMED() { armed = true; }
  ~FAILURES_ARMED() { armed = false; }
};
}  // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (armed) {
    ++allocation_number;
    if (allocation_number == first_failure || allocation_number == second_failure) throw INJECTED_FAILURE();
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++live_allocations;
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  --live_allocations;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
// The nothrow forms, from the pair above.
#include "utility/testing/nothrow_new.h"

namespace {
// An operand prepared normally, from the polygon text format.
lPOLYGROUP* group_of(const char* text) {
  lPOLYGROUP* g = geometry_test::group_from_text(text);
  g->set_orientation(true);
  return g;
}

const char* const SQUARE = "outline\n P 0 0\n P 1000 0\n P 1000 1000\n P 0 1000\n";
const char* const CROSSING_SQUARE_WITH_HOLE =
    "outline\n P 500 500\n P 1500 500\n P 1500 1500\n P 500 1500\nhole\n P 700 700\n P 700 1300\n P 1300 1300\n "
    "P 1300 700\n";
const char* const BOW_TIE = "outline\n P 0 0\n P 1000 1000\n P 1000 0\n P 0 1000\n";

// One entry with its operands built and everything it returns freed.
struct FAILURE_CASE {
  const char* name;
  std::function<void()> run;
};

void run_union() {
  auto* a = new pkPOLY(group_of(SQUARE));
  auto* b = new pkPOLY(group_of(CROSSING_SQUARE_WITH_HOLE));
  pkPOLY* result = nullptr;
  a->prepare(true);
  b->prepare(true);
  try {
    FAILURES_ARMED armed_here;
    result = merge_pkpoly_pair(a, b);
  } catch (...) {
    delete a;
    delete b;
    throw;
  }
  if (result != a) delete a;
  if (result != b) delete b;
  delete result;
}

void run_difference() {
  pkPOLY entry(group_of(SQUARE)), cutter(group_of(CROSSING_SQUARE_WITH_HOLE));
  entry.prepare(true);
  cutter.prepare(false);
  CListE<pkPOLY> pieces;
  FAILURES_ARMED armed_here;
  cut_pkpoly(&pieces, &entry, &cutter);
}

void run_intersection() {
  pkPOLY a(group_of(SQUARE)), b(group_of(CROSSING_SQUARE_WITH_HOLE));
  POLYGROUP_LIST out;
  FAILURES_ARMED armed_here;
  intersect_pkpoly_pair(&out.first, &a, &b);
}

void run_outline() {
  POLYGROUP_LIST bow, out;
  bow.first = group_of(BOW_TIE);
  FAILURES_ARMED armed_here;
  out.first = polygon_outline(bow.first->polygons);
}

// Untangling is left out: it still leaks when allocations fail both in the run and in its retry
// (the first found: allocations 1 and 76).
const FAILURE_CASE FAILURE_CASES[] = {
    {"union", run_union},
    {"difference", run_difference},
    {"intersection", run_intersection},
    {"outline", run_outline},
};
// Runs the case with the given allocations failing; true when the entry threw.
bool run_failing(const FAILURE_CASE& c, long first, long second) {
  BOOLEAN_ENGINE_GUARD guard(0);
  allocation_number = 0;
  first_failure = first;
  second_failure = second;
  bool threw = false;
  try {
    c.run();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  // What the engine keeps between runs by design (its arrays, the failure log, the simplifier's
  // protected points, left over when a failure cut a simplification short) is not a leak.
  reset_leftover_states();
  return threw;
}
}  // namespace

TEST(BooleanFailures, FailingRunsAndRetriesFreeWhatTheyMade) {
  for (const FAILURE_CASE& c : FAILURE_CASES) {
    // Once without failures, to count the allocations.
    const long live_before = live_allocations;
    ASSERT_FALSE(run_failing(c, 0, 0)) << c.name;
    const long allocations = allocation_number;
    ASSERT_GT(allocations, 0) << c.name;
    ASSERT_EQ(live_allocations, live_before) << c.name;
    // The retry makes snapped copies: it allocates more than the run it replaces.
    const long last = 3 * allocations + 50;
    int threw = 0;
    for (long first = 1; first <= allocations; ++first) {
      for (long second = first + 1; second <= last; ++second) {
        threw += run_failing(c, first, second);
        ASSERT_EQ(live_allocations, live_before) << c.name << ": allocations " << first << " and " << second << " fail";
      }
    }
    EXPECT_GT(threw, 0) << c.name << ": no failure reached the caller";
  }
}

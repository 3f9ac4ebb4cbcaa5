// Inputs that once sent the engine to its retry: whether they still do or not, the answer must
// agree with Boost's, and nothing may be left unmerged.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"

namespace {
struct ENTRY {
  std::string operation;
  POLYGROUP_LIST operands;
};

std::vector<ENTRY> read_entries() {
  std::ifstream in(std::string(GEOMETRY_TEST_DATA) + "/boolean_retries.txt");
  std::vector<ENTRY> entries;
  std::string text;
  auto flush = [&] {
    if (entries.empty()) return;
    std::string error;
    EXPECT_TRUE(read_polygon_text(text, entries.back().operands, error)) << error;
    text.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("case ", 0) == 0) {
      flush();
      entries.push_back({line.substr(5), {}});
    } else if (!entries.empty()) {
      text += line + "\n";
    }
  }
  flush();
  return entries;
}
}  // namespace

TEST(BooleanRetries, KeptInputsAgreeWithBoost) {
  const std::vector<ENTRY> entries = read_entries();
  ASSERT_EQ(entries.size(), 7u);
  BOOLEAN_ENGINE_GUARD guard(0);
  for (const ENTRY& e : entries) {
    const lPOLYGROUP* a = e.operands.first;
    ASSERT_TRUE(a && a->next);
    const lPOLYGROUP* b = a->next;
    lPOLYGROUP* ga = new lPOLYGROUP(*a);
    lPOLYGROUP* gb = new lPOLYGROUP(*b);
    ga->set_orientation(true);
    gb->set_orientation(true);
    const oracle::SET sa = oracle::set_of(ga), sb = oracle::set_of(gb);
    clear_boolean_failures();
    POLYGROUP_LIST got;
    oracle::SET want;
    if (e.operation == "union") {
      auto* pa = new pkPOLY(ga);
      auto* pb = new pkPOLY(gb);
      pa->prepare(true);
      pb->prepare(true);
      pkPOLY* u = merge_pkpoly_pair(pa, pb);
      ASSERT_NE(u, nullptr) << "operands left unmerged";
      got.push_front(u->take_group());
      if (u != pa) delete pa;
      if (u != pb) delete pb;
      delete u;
      want = oracle::unite(sa, sb);
    } else if (e.operation == "intersection") {
      pkPOLY pa(ga), pb(gb);
      intersect_pkpoly_pair(&got.first, &pa, &pb);
      want = oracle::intersect(sa, sb);
    } else {
      pkPOLY entry(ga), cutter(gb);
      entry.prepare(true);
      cutter.prepare(false);
      CListE<pkPOLY> pieces;
      const int code = cut_pkpoly(&pieces, &entry, &cutter);
      if (code == 0 || code == 2) got.push_front(entry.take_group());
      while (pieces.count) got.push_front(pieces.RemoveHead().take_group());
      want = oracle::subtract(sa, sb);
    }
    for (const BOOLEAN_FAILURE& f : boolean_failures()) EXPECT_TRUE(f.recovered) << e.operation;
    const double tol = oracle::flat_area_error(a) + oracle::flat_area_error(b) +
                       0.5 * (oracle::perimeter(a) + oracle::perimeter(b)) + 50;
    EXPECT_NEAR(oracle::measure(got.first, 1).area, oracle::measure(want, 1).area, tol) << e.operation;
  }
}

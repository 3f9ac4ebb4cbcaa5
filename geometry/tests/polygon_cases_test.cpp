// The public boolean cases of tests/data/polygon-booleans/Polygons.txt: each case's subject and clip
// paths (self-crossing polygons under a fill rule) are resolved into well-formed regions, combined
// by the engine, and the result's area compared with the expected one.
//
// Cases that cannot be taken: the fill rules POSITIVE and NEGATIVE (the system fills by even-odd or
// non-zero only) and case 114, which has no expected area. The expected ring counts are not
// compared: they count what was left after every crossing was rounded to whole units of the file
// (slivers gone, neighbours fused), which a finer grid does not reproduce.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/tests/boolean_oracle.h"

namespace {
// Coordinates are scaled up so that the clean-up's fixed limits (a few units) stay negligible.
constexpr int32_t SCALE = 100;

struct CASE {
  int number = 0;
  std::string clip_type, fill_rule;
  double area = 0;
  int count = 0;
  std::vector<std::vector<lPOINT>> subjects, clips;
};

std::vector<CASE> read_cases() {
  std::ifstream in(std::string(GEOMETRY_TEST_DATA) + "/polygon-booleans/Polygons.txt");
  std::vector<CASE> cases;
  std::vector<std::vector<lPOINT>>* paths = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
    if (line.rfind("CAPTION:", 0) == 0) {
      cases.emplace_back();
      cases.back().number = std::atoi(value("CAPTION:").c_str());
      paths = nullptr;
    } else if (line.rfind("CLIPTYPE: ", 0) == 0) {
      cases.back().clip_type = value("CLIPTYPE: ");
    } else if (line.rfind("FILLRULE: ", 0) == 0) {
      cases.back().fill_rule = value("FILLRULE: ");
    } else if (line.rfind("SOL_AREA: ", 0) == 0) {
      cases.back().area = std::atof(value("SOL_AREA: ").c_str());
    } else if (line.rfind("SOL_COUNT: ", 0) == 0) {
      cases.back().count = std::atoi(value("SOL_COUNT: ").c_str());
    } else if (line == "SUBJECTS") {
      paths = &cases.back().subjects;
    } else if (line == "CLIPS") {
      paths = &cases.back().clips;
    } else if (line.empty()) {
      paths = nullptr;
    } else if (paths) {
      std::vector<lPOINT> path;
      std::istringstream nums(line);
      long x, y;
      char comma;
      while (nums >> x >> comma >> y) {
        path.push_back({static_cast<int32_t>(x * SCALE), static_cast<int32_t>(y * SCALE)});
        nums >> comma;
      }
      paths->push_back(path);
    }
  }
  return cases;
}

// The region of the paths under the fill rule, as Boost computes it: even-odd as the exclusive or of
// every path's fan triangles, non-zero as the union of the regions of positive and of negative
// winding (each fan triangle counted with the sign of its turn).
oracle::SET boost_region(const std::vector<std::vector<lPOINT>>& paths, bool non_zero) {
  using namespace oracle::gtl::operators;
  std::vector<oracle::SET> parts;
  oracle::SET positive, negative;
  for (const std::vector<lPOINT>& path : paths)
    for (size_t i = 1; i + 1 < path.size(); ++i) {
      const lPOINT& a = path[0];
      const lPOINT& b = path[i];
      const lPOINT& c = path[i + 1];
      const int64_t turn = (static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(c.y) - a.y) -
                           (static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(c.x) - a.x);
      if (turn == 0) continue;
      const oracle::POINT tri[3] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
      oracle::POLYGON t;
      oracle::gtl::set_points(t, tri, tri + 3);
      if (!non_zero) {
        parts.emplace_back();
        parts.back().insert(t);
      } else {
        positive.insert(t, turn < 0);
        negative.insert(t, turn > 0);
      }
    }
  if (non_zero) return oracle::unite(positive, negative);
  // Pairwise, so that every step works on sets of similar size.
  while (parts.size() > 1) {
    std::vector<oracle::SET> next;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i] ^ parts[i + 1]);
    if (parts.size() % 2) next.push_back(parts.back());
    parts.swap(next);
  }
  return parts.empty() ? oracle::SET() : parts[0];
}

// The expected areas were taken with every crossing rounded to whole units of the file: allow a
// quarter unit along the length of every path.
double rounding_allowance(const CASE& c) {
  double length = 0;
  for (const auto* paths : {&c.subjects, &c.clips})
    for (const std::vector<lPOINT>& path : *paths)
      for (size_t i = 0; i < path.size(); ++i) {
        const lPOINT& a = path[i];
        const lPOINT& b = path[(i + 1) % path.size()];
        length += std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) / SCALE;
      }
  return 0.25 * length + 2;
}

double measured_area(const lPOLYGROUP* groups) {
  double a = 0;
  for (; groups; groups = groups->next) a += groups->area();
  return a;
}

// Boost's answer as polygon groups: each polygon with its holes.
POLYGROUP_LIST groups_of(const oracle::SET& set) {
  std::vector<oracle::POLYGON_WITH_HOLES> polys;
  set.get(polys);
  POLYGROUP_LIST out;
  auto ring = [](auto begin, auto end) {
    std::vector<lPOINT> pts;
    for (auto it = begin; it != end; ++it) pts.push_back({oracle::gtl::x(*it), oracle::gtl::y(*it)});
    return lPOLY::from_points(pts.data(), static_cast<int>(pts.size()));
  };
  for (const oracle::POLYGON_WITH_HOLES& p : polys) {
    lPOLY* outer = ring(oracle::gtl::begin_points(p), oracle::gtl::end_points(p));
    if (!outer || outer->is_degenerate()) {
      delete outer;
      continue;
    }
    lPOLYGROUP* g = make_polygroup(outer);
    for (auto h = oracle::gtl::begin_holes(p); h != oracle::gtl::end_holes(p); ++h) {
      lPOLY* hole = ring(oracle::gtl::begin_points(*h), oracle::gtl::end_points(*h));
      if (hole && !hole->is_degenerate()) g->add_hole(hole);
      else delete hole;
    }
    g->set_orientation(true);
    out.push_front(g);
  }
  // As the system's own repair leaves groups: hairline slivers and spikes cleaned away.
  out.clean();
  return out;
}

// The engine's union, intersection or difference of two lists of well-formed groups.
void combine(const std::string& clip_type, POLYGROUP_LIST& s, POLYGROUP_LIST& k, POLYGROUP_LIST& result) {
  if (clip_type == "UNION") {
    result.take(s);
    result.prepend_list(k.first);
    k.first = nullptr;
    unite_overlapping_groups(result);
  } else if (clip_type == "DIFFERENCE") {
    subtract_polygroup_lists(s, k, true);
    result.take(s);
  } else {
    lPOLYGROUP** tail = &result.first;
    for (const lPOLYGROUP* g = s.first; g; g = g->next)
      for (const lPOLYGROUP* h = k.first; h; h = h->next) {
        if (g->polygons->box.disjoint(h->polygons->box)) continue;
        intersect_polygroup_pair(tail, g, h);
        while (*tail) tail = &(*tail)->next;
      }
  }
}
}  // namespace

// The two regions of a case resolved into well-formed groups (by Boost, under the case's fill rule),
// then combined by the engine: the expected area within what rounding every crossing to whole units
// of the file (as the expected answers were made) can change.
TEST(PolygonCases, EngineCombinesTheResolvedRegions) {
  const std::vector<CASE> cases = read_cases();
  ASSERT_EQ(cases.size(), 195u);
  GEOMETRY_SESSION session(nullptr, false);
  int taken = 0;
  for (const CASE& c : cases) {
    if (c.fill_rule != "EVENODD" && c.fill_rule != "NONZERO") continue;
    if (c.area < 0) continue;
    ++taken;
    const bool non_zero = c.fill_rule == "NONZERO";
    clear_boolean_failures();
    POLYGROUP_LIST s = groups_of(boost_region(c.subjects, non_zero)), k = groups_of(boost_region(c.clips, non_zero));
    // Near-coincidences (vertices a unit off another's edge) may send a run to the engine's retry;
    // the area must hold either way. Only the large random cases (about a hundred vertices, hundreds
    // of crossings, regions touching themselves) may leave a pair unmerged after the retry.
    size_t vertices = 0;
    for (const auto* paths : {&c.subjects, &c.clips})
      for (const auto& path : *paths) vertices += path.size();
    const bool large = vertices >= 90;
    POLYGROUP_LIST result;
    combine(c.clip_type, s, k, result);
    const double area = measured_area(result.first) / (static_cast<double>(SCALE) * SCALE);
    EXPECT_NEAR(area, c.area, rounding_allowance(c)) << "case " << c.number << " " << c.clip_type << " " << c.fill_rule;
    for (const BOOLEAN_FAILURE& f : boolean_failures()) EXPECT_TRUE(large || f.recovered) << "case " << c.number;
  }
  EXPECT_EQ(taken, 188);
}

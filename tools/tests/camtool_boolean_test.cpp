#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/meeting_faults.h"
#include "utility/testing/test_files.h"

namespace {

class CamtoolBoolean : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("camtool_bool_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // The public badge board's top and bottom copper as `camtool outline` writes them, each file
  // read back into its list.
  void badge_copper(std::string files[2], POLYGROUP_LIST layers[2]) {
    const std::string data = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/";
    for (int k = 0; k < 2; ++k) {
      files[k] = (dir / (k ? "bottom.txt" : "top.txt")).string();
      const CAMTOOL_RESULT made =
          camtool_run({"outline", "--layer", "1", "--out", files[k],
                       data + (k ? "haskell-badge-copper-bottom.gbr" : "haskell-badge-copper-top.gbr")});
      ASSERT_EQ(made.status, 0) << made.err;
      std::string error;
      ASSERT_TRUE(read_polygon_text(read_test_file(files[k]), layers[k], error)) << error;
    }
  }
  // The "group ... area" lines of camtool geom info on the text.
  std::string info(const std::string& text) {
    const CAMTOOL_RESULT r = camtool_run({"geom", "info", write("result.txt", text)});
    std::string lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("group", 0) == 0) lines += line + "\n";
    return lines;
  }
};

// Two squares overlapping in a corner, and a ring.
const char* squares = "outline\n P 0 0\n P 1000 0\n P 1000 1000\n P 0 1000\n";
const char* shifted = "outline\n P 500 500\n P 1500 500\n P 1500 1500\n P 500 1500\n";
const char* ring =
    "outline\n P 200 200\n P 800 200\n P 800 800\n P 200 800\nhole\n P 400 400\n P 600 400\n P 600 600\n P 400 600\n";

}  // namespace

TEST_F(CamtoolBoolean, UnionIntersectionDifference) {
  const std::string a = write("a.txt", squares), b = write("b.txt", shifted);
  struct OVERLAP_CASE {
    const char* op;
    const char* groups;
  };
  const OVERLAP_CASE overlap_cases[] = {
      {"union", "group 1: outlines 1 area 1750000\n"},
      {"intersect", "group 1: outlines 1 area 250000\n"},
      {"difference", "group 1: outlines 1 area 750000\n"},
  };
  for (const OVERLAP_CASE& c : overlap_cases) {
    const CAMTOOL_RESULT r = camtool_run({"geom", c.op, a, b});
    ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
    EXPECT_EQ(info(r.out), c.groups) << c.op;
  }
  // The square minus the ring inside it: one group with a hole and the ring's hole as an island.
  const CAMTOOL_RESULT r = camtool_run({"geom", "difference", a, write("ring.txt", ring)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string groups = info(r.out);
  EXPECT_NE(groups.find("outlines 2 area 640000"), std::string::npos) << groups;
  EXPECT_NE(groups.find("outlines 1 area 40000"), std::string::npos) << groups;
}

// The copper of the public badge board's two layers intersected, as the copper of two real layers
// is: every group is prepared once and meets only the groups of the other layer whose boxes overlap
// its own. It copied and prepared both groups of every one of the 37 x 92 pairs (on layers of
// thousands of pads that took minutes where the union took a second): the polygon serial numbers
// drawn count the outlines made. The area is Boost.Polygon's on flattened copies.
TEST_F(CamtoolBoolean, IntersectionOfTwoRealLayersMeetsOnlyOverlappingGroups) {
  POLYGROUP_LIST layers[2];
  std::string files[2];
  ASSERT_NO_FATAL_FAILURE(badge_copper(files, layers));
  int polygons = 0;
  for (const POLYGROUP_LIST& layer : layers)
    for (const lPOLYGROUP* g = layer.first; g; g = g->next) polygons += list_length(g->polygons);
  const int64_t before = next_polygon_serial();
  const CAMTOOL_RESULT r = camtool_run({"geom", "intersect", files[0], files[1]});
  const int64_t drawn = next_polygon_serial() - before;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(drawn, 12 * polygons) << "outlines made for " << polygons << " outlines of the operands";
  POLYGROUP_LIST got;
  std::string error;
  ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
  const double want =
      oracle::measure(oracle::intersect(oracle::set_of(layers[0].first), oracle::set_of(layers[1].first)), 0).area;
  const double tol = oracle::flat_area_error(layers[0].first) + oracle::flat_area_error(layers[1].first) +
                     0.5 * oracle::perimeter(got.first) + 1000;
  EXPECT_GT(want, 1e11);
  EXPECT_NEAR(got.area(), want, tol);
}

// A contour whose rightmost tip is a clockwise arc leaving almost straight back, with a
// self-crossing of under a unit beside it, as an operand: the corner test at the tip took it for
// clockwise, so that a square less it kept it as a hole turning the wrong way (the group's area
// grew by the hole's), and a bar across its wide end cut it only through the engine's retry.
// Every quarter turn and mirror of the operands.
TEST_F(CamtoolBoolean, AContourWithALoopAtItsTipKeepsItsOrientation) {
  const std::string tip =
      "outline\nP 7180000 -2250000\nP 7194233 -2236170\nA 7191330 -2232000 5000 cw 7194881 -2235520\n"
      "P 7191330 -2237000\nP 7180000 -2240000\n";
  const std::string bar = "outline\nP 7170000 -2260000\nP 7185000 -2260000\nP 7185000 -2230000\nP 7170000 -2230000\n";
  const std::string square =
      "outline\nP 7000000 -2300000\nP 7300000 -2300000\nP 7300000 -2200000\nP 7000000 -2200000\n";
  for (const char* xfm : {"0, 0, 0, 0, 0", "0, 0, 90, 0, 0", "0, 0, 180, 0, 0", "0, 0, 270, 0, 0", "1, 0, 0, 0, 0",
                          "1, 0, 90, 0, 0", "1, 0, 180, 0, 0", "1, 0, 270, 0, 0"}) {
    std::string text[3];
    const std::string* given[3] = {&tip, &bar, &square};
    for (int k = 0; k < 3; ++k) {
      const CAMTOOL_RESULT t = camtool_run({"geom", "transform", "--xfm", xfm, write("in.txt", *given[k])});
      ASSERT_EQ(t.status, 0) << t.err;
      text[k] = t.out;
    }
    const std::string files[3] = {write("tip.txt", text[0]), write("bar.txt", text[1]), write("square.txt", text[2])};
    oracle::SET sets[3];
    for (int k = 0; k < 3; ++k) sets[k] = meeting_faults::set_of_text(text[k]);
    const struct {
      const char* op;
      int a, b;
      oracle::SET want;
    } cases[] = {{"difference", 0, 1, oracle::subtract(sets[0], sets[1])},
                 {"intersect", 0, 1, oracle::intersect(sets[0], sets[1])},
                 {"difference", 2, 0, oracle::subtract(sets[2], sets[0])},
                 {"intersect", 2, 0, oracle::intersect(sets[2], sets[0])},
                 {"union", 1, 0, oracle::unite(sets[1], sets[0])}};
    for (const auto& c : cases) {
      const std::string what = std::string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + xfm;
      const CAMTOOL_RESULT r = camtool_run({"geom", c.op, files[c.a], files[c.b]});
      ASSERT_EQ(r.status, 0) << what << ": " << r.err;
      const double want = oracle::measure(c.want, 0).area;
      const meeting_faults::MEASURED m = meeting_faults::measured(r.out);
      EXPECT_NEAR(m.covered, want, 1e4) << what << "\n" << r.out;
      EXPECT_NEAR(m.listed, want, 1e4) << what << "\n" << r.out;
      POLYGROUP_LIST got;
      std::string error;
      ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
      // The square less the tip, and the square's part of it, keep the tip as it came, its loop
      // meeting its edge within a unit: there only crossings count.
      EXPECT_EQ(oracle::malformation(got.first, c.a != 2), "") << what << "\n" << r.out;
    }
  }
}

// Union, intersection and both differences of two real copper layers, as `camtool outline` and
// `camtool geom` make them, against Boost.Polygon on the same layers (arcs flattened the same way
// on both sides): the area the answer covers and the area it lists (outlines less the holes each
// group lists, a hole listed twice counting twice) are both the exact answer's, and every answer
// is a valid operand (no ring crosses itself or another; outlines counter-clockwise and holes
// clockwise by their areas). Each answer is then fed back once, as camtool wrote it, with the
// first layer in all four operations.
class CamtoolRealLayers : public CamtoolBoolean {
 protected:
  struct OPERAND {
    std::string file;
    POLYGROUP_LIST groups;
    oracle::SET set;
    double perimeter = 0, flat_error = 0;
    void read(const std::string& path) {
      file = path;
      std::string error;
      ASSERT_TRUE(read_polygon_text(read_test_file(path), groups, error)) << error;
      set = oracle::set_of(groups.first);
      perimeter = oracle::perimeter(groups.first);
      flat_error = oracle::flat_area_error(groups.first);
    }
  };
  void layer(OPERAND& out, const std::string& gerber, const std::string& name) {
    const std::string file = (dir / (name + ".txt")).string();
    const CAMTOOL_RESULT made = camtool_run({"outline", "--layer", "1", "--out", file, gerber});
    ASSERT_EQ(made.status, 0) << made.err;
    out.read(file);
  }
  // One operation on a and b (b less a with swap), its answer checked against Boost's and as an
  // operand, and returned in `got`.
  void check_op(const OPERAND& a, const OPERAND& b, const char* op, bool swap, const std::string& name, OPERAND& got) {
    const CAMTOOL_RESULT r = camtool_run({"geom", op, swap ? b.file : a.file, swap ? a.file : b.file});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    ASSERT_NO_FATAL_FAILURE(got.read(write("got.txt", r.out)));
    const oracle::SET want_set = std::string(op) == "union"       ? oracle::unite(a.set, b.set)
                                 : std::string(op) == "intersect" ? oracle::intersect(a.set, b.set)
                                 : swap                           ? oracle::subtract(b.set, a.set)
                                                                  : oracle::subtract(a.set, b.set);
    const double want = oracle::measure(want_set, 0).area;
    const double covered = oracle::measure(got.set, 0).area;
    const double listed = oracle::listed_area(got.groups.first);
    // Rounded meetings move the boundary by under a unit; flattening is the same on both sides
    // but for arcs cut at a meeting.
    const double tol = 0.5 * (a.perimeter + b.perimeter) + a.flat_error + b.flat_error + got.flat_error;
    EXPECT_NEAR(covered, want, tol) << name << ": covered";
    EXPECT_NEAR(listed, want, tol) << name << ": listed";
    EXPECT_EQ(oracle::malformation(got.groups.first), "") << name;
  }
  // The answer fed to the three operations with itself and with each of its copies moved by
  // `moves`: every answer of those checked too. Its files have names of their own, so that the
  // operands of the run that made the answer stay as they are.
  void feed_to_every_operation(const OPERAND& answer, const std::string& name,
                               const std::vector<std::pair<int, int>>& moves) {
    OPERAND fed;
    ASSERT_NO_FATAL_FAILURE(fed.read(write("answer.txt", read_test_file(answer.file))));
    std::vector<std::pair<std::string, std::string>> others = {{"", "itself"}};
    for (const auto& [dx, dy] : moves) {
      const std::string by = std::to_string(dx) + ", " + std::to_string(dy);
      others.emplace_back("0, 0, 0, " + by, "its copy moved by (" + by + ")");
    }
    for (const auto& [xfm, how] : others) {
      OPERAND other;
      if (xfm.empty()) {
        ASSERT_NO_FATAL_FAILURE(other.read(write("answer_other.txt", read_test_file(fed.file))));
      } else {
        const CAMTOOL_RESULT t = camtool_run({"geom", "transform", "--xfm", xfm, fed.file});
        ASSERT_EQ(t.status, 0) << t.err;
        ASSERT_NO_FATAL_FAILURE(other.read(write("answer_other.txt", t.out)));
      }
      for (const char* op : {"union", "intersect", "difference"}) {
        OPERAND got;
        check_op(fed, other, op, false, name + ", then " + op + " with " + how, got);
      }
    }
  }
  // The moves of an answer's copies it is fed with (empty: answers are not fed on).
  std::vector<std::pair<int, int>> feed_moves;
  // The four operations on a and b; each answer is checked and, with `again`, fed back with a.
  void compare(const OPERAND& a, const OPERAND& b, const std::string& what, bool again) {
    const struct {
      const char* name;
      bool swap;
    } ops[] = {{"union", false}, {"intersect", false}, {"difference", false}, {"difference", true}};
    for (const auto& op : ops) {
      const std::string name = what + " " + op.name + (op.swap ? " (second less first)" : "");
      OPERAND got;
      ASSERT_NO_FATAL_FAILURE(check_op(a, b, op.name, op.swap, name, got));
      if (!feed_moves.empty() && again) {
        ASSERT_NO_FATAL_FAILURE(feed_to_every_operation(got, name, feed_moves));
      }
      if (again) {
        OPERAND fed;
        ASSERT_NO_FATAL_FAILURE(fed.read(write("fed.txt", read_test_file(got.file))));
        compare(fed, a, name + " fed back with the first layer:", false);
      }
    }
  }
  // The layer with itself: the union and the intersection are the layer, with as many groups and
  // holes and the same area to within flattening; the difference is empty. With `again` each answer
  // is fed back with the layer.
  void compare_with_itself(const OPERAND& a, const std::string& name, bool again) {
    int holes = 0, groups = 0;
    for (const lPOLYGROUP* g = a.groups.first; g; g = g->next, ++groups) holes += list_length(g->polygons->next);
    for (const char* op : {"union", "intersect", "difference"}) {
      const std::string what = name + " with itself " + op;
      OPERAND got;
      ASSERT_NO_FATAL_FAILURE(check_op(a, a, op, false, what, got));
      const bool empty = std::string(op) == "difference";
      int got_holes = 0, got_groups = 0;
      for (const lPOLYGROUP* g = got.groups.first; g; g = g->next, ++got_groups)
        got_holes += list_length(g->polygons->next);
      EXPECT_EQ(got_groups, empty ? 0 : groups) << what;
      EXPECT_EQ(got_holes, empty ? 0 : holes) << what;
      const double tol = 2 * a.flat_error + got.flat_error + 1000;
      EXPECT_NEAR(oracle::listed_area(got.groups.first), empty ? 0 : oracle::listed_area(a.groups.first), tol) << what;
      if (again && !empty) {
        OPERAND fed;
        ASSERT_NO_FATAL_FAILURE(fed.read(write("fed.txt", read_test_file(got.file))));
        compare(fed, a, what + " fed back with the layer:", false);
      }
    }
  }
  // The copper layers of the four-layer board (the inner ones with ground pours) by name.
  void board_layer(OPERAND& out, const std::string& name) {
    layer(out, std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/ESP32-PoE_Rev_M-" + name + ".gbr", name);
  }
  // The layer's copy under a quarter-turn transform ("MX, MY, ROTATION, DX, DY").
  void copy_of(OPERAND& out, const OPERAND& a, const std::string& xfm) {
    const CAMTOOL_RESULT t = camtool_run({"geom", "transform", "--xfm", xfm, a.file});
    ASSERT_EQ(t.status, 0) << t.err;
    out.read(write("copy.txt", t.out));
  }
  // The layer with its own copy: where the two meet, every edge runs along an edge of the other or
  // a few units beside it.
  void compare_with_copy(const OPERAND& a, const std::string& name, const std::string& xfm, const std::string& how) {
    OPERAND copy;
    ASSERT_NO_FATAL_FAILURE(copy_of(copy, a, xfm));
    compare(a, copy, name + " with its copy " + how, true);
  }
  // The transforms of a layer's copies: moved by 1, 2 and 3 units each way, and turned a quarter
  // about the middle of its box.
  std::vector<std::pair<std::string, std::string>> copies(const OPERAND& a) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int d = 1; d <= 3; ++d)
      for (const auto& [dx, dy] : {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}) {
        const std::string by = std::to_string(d * dx) + ", " + std::to_string(d * dy);
        out.emplace_back("0, 0, 0, " + by, "moved by (" + by + ")");
      }
    lRECT box = lRECT::empty();
    for (const lPOLYGROUP* g = a.groups.first; g; g = g->next) box.add(g->polygons->box);
    const int64_t cx = (static_cast<int64_t>(box.xmin) + box.xmax) / 2,
                  cy = (static_cast<int64_t>(box.ymin) + box.ymax) / 2;
    // (x, y) turns to (-y, x); the middle stays.
    out.emplace_back("0, 0, 90, " + std::to_string(cx + cy) + ", " + std::to_string(cy - cx),
                     "turned a quarter about (" + std::to_string(cx) + ", " + std::to_string(cy) + ")");
    return out;
  }
};

TEST_F(CamtoolRealLayers, BadgeLayersAgreeWithBoost) {
  const std::string data = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/";
  OPERAND top, bottom;
  ASSERT_NO_FATAL_FAILURE(layer(top, data + "haskell-badge-copper-top.gbr", "top"));
  ASSERT_NO_FATAL_FAILURE(layer(bottom, data + "haskell-badge-copper-bottom.gbr", "bottom"));
  EXPECT_GT(oracle::measure(oracle::intersect(top.set, bottom.set), 0).area, 1e10);
  compare(top, bottom, "badge", true);
}

// The inner layers of the four-layer board: ground pours of hundreds of holes cut by each other's
// copper. The difference lost a strip of plane copper (traced right, then taken for a hole) and the
// answers held outlines crossing themselves by under a unit beside arcs.
TEST_F(CamtoolRealLayers, InnerLayersOfAFourLayerBoardAgreeWithBoost) {
  OPERAND in1, in2;
  ASSERT_NO_FATAL_FAILURE(board_layer(in1, "In1_Cu"));
  ASSERT_NO_FATAL_FAILURE(board_layer(in2, "In2_Cu"));
  compare(in1, in2, "In1_Cu with In2_Cu", false);
}

// An inner plane of the four-layer board with itself and with its copy moved by a unit each way:
// the intersection with itself dropped holes both hold (the middle of a short arc whose ends lie at
// distances from its centre that differ was read as outside its copy), and the difference left
// groups crossing themselves, a strip a unit wide among them turning the wrong way, which the union
// with the plane then refused. The other layers, moves and the quarter turn are in the sweep below.
TEST_F(CamtoolRealLayers, AnInnerPlaneWithItsOwnCopy) {
  OPERAND in2, moved;
  ASSERT_NO_FATAL_FAILURE(board_layer(in2, "In2_Cu"));
  compare_with_itself(in2, "In2_Cu", false);
  ASSERT_NO_FATAL_FAILURE(copy_of(moved, in2, "0, 0, 0, 1, 1"));
  for (const bool swap : {false, true}) {
    const std::string name =
        std::string("In2_Cu ") + (swap ? "moved by (1, 1) less itself" : "less itself moved by (1, 1)");
    OPERAND got, fed, united;
    ASSERT_NO_FATAL_FAILURE(check_op(in2, moved, "difference", swap, name, got));
    ASSERT_NO_FATAL_FAILURE(fed.read(write("fed.txt", read_test_file(got.file))));
    check_op(fed, in2, "union", false, name + " united with the plane", united);
  }
}

// Windows of the four-layer board's layers, each with its copy moved by a unit or three: the
// answer, and the answer of a second operation with the window, against Boost and as an operand.
// Each window failed a way of its own: strips a unit wide whose rounded tips crossed their other
// side or touched it off a vertex, the clean-up of such a strip joining the arcs of its two sides
// round a whole circle (a clockwise disc), an arc cut where its end lay a unit off its circle in
// the very direction of its start (read as a whole circle too), and pieces of two circles a few
// units apart read each outside the other, which left the run out of balance (error 42).
TEST_F(CamtoolRealLayers, WindowsOfALayerWithItsMovedCopy) {
  const struct {
    const char* layer;
    int32_t x, y, half;
    const char* move;
    const char* first;   // difference (window less copy), reverse (copy less window), union, intersect
    const char* second;  // then with the window: the same names, "" for none
  } cases[] = {
      {"In2_Cu", 701243, 1964011, 20000, "1, 1", "difference", ""},
      {"In2_Cu", 945244, 2941605, 20000, "1, 0", "intersect", "reverse"},
      {"In2_Cu", 967377, 2480789, 20000, "1, 1", "union", "difference"},
      {"In2_Cu", 824565, 1933820, 60000, "-1, 1", "difference", ""},
      {"F_Cu", 1000000, 600000, 100000, "-1, 1", "difference", "intersect"},
      {"F_Cu", 280000, 2880000, 60000, "-3, 3", "difference", "difference"},
      {"B_Cu", 140000, 200000, 150000, "-2, 0", "difference", "intersect"},
  };
  std::map<std::string, OPERAND> layers;
  for (const auto& c : cases) {
    if (!layers.count(c.layer)) {
      ASSERT_NO_FATAL_FAILURE(board_layer(layers[c.layer], c.layer));
    }
    const std::string what = std::string(c.layer) + " about " + std::to_string(c.x) + "," + std::to_string(c.y) +
                             " with its copy moved by (" + c.move + ")";
    const std::string square = "outline\n P " + std::to_string(c.x - c.half) + " " + std::to_string(c.y - c.half) +
                               "\n P " + std::to_string(c.x + c.half) + " " + std::to_string(c.y - c.half) + "\n P " +
                               std::to_string(c.x + c.half) + " " + std::to_string(c.y + c.half) + "\n P " +
                               std::to_string(c.x - c.half) + " " + std::to_string(c.y + c.half) + "\n";
    const CAMTOOL_RESULT clipped =
        camtool_run({"geom", "intersect", layers[c.layer].file, write("square.txt", square)});
    ASSERT_EQ(clipped.status, 0) << what << ": " << clipped.err;
    OPERAND window, copy;
    ASSERT_NO_FATAL_FAILURE(window.read(write("window.txt", clipped.out)));
    ASSERT_NO_FATAL_FAILURE(copy_of(copy, window, std::string("0, 0, 0, ") + c.move));
    auto run = [&](const OPERAND& a, const OPERAND& b, const std::string& op, const std::string& name, OPERAND& got) {
      const bool reverse = op == "reverse";
      check_op(a, b, reverse ? "difference" : op.c_str(), reverse, name, got);
    };
    OPERAND got;
    ASSERT_NO_FATAL_FAILURE(run(window, copy, c.first, what + " " + c.first, got));
    if (!*c.second) continue;
    OPERAND fed, again;
    ASSERT_NO_FATAL_FAILURE(fed.read(write("fed.txt", read_test_file(got.file))));
    run(fed, window, c.second, what + " " + c.first + ", then " + c.second + " with the window", again);
  }
}

// A window of an inner plane less its copy moved by a unit or two, and its intersection with the
// copy: each answer (strips a unit or two wide along every edge the move does not run along) fed to
// the three operations with itself and with its copies moved by a unit. Answers of the first
// kind, united with their copy moved by a unit, gave up (error 42). The whole board's layers, with
// copies moved by 1 to 3 units, are in the sweep below.
TEST_F(CamtoolRealLayers, AnswersOfAWindowWithItsMovedCopyAreOperands) {
  OPERAND in2, window;
  ASSERT_NO_FATAL_FAILURE(board_layer(in2, "In2_Cu"));
  const CAMTOOL_RESULT clipped = camtool_run(
      {"geom", "intersect", in2.file,
       write("square.txt", "outline\n P 900000 2500000\n P 1040000 2500000\n P 1040000 2640000\n P 900000 2640000\n")});
  ASSERT_EQ(clipped.status, 0) << clipped.err;
  ASSERT_NO_FATAL_FAILURE(window.read(write("window.txt", clipped.out)));
  for (const char* move : {"1, 0", "-1, 1"}) {
    OPERAND copy;
    ASSERT_NO_FATAL_FAILURE(copy_of(copy, window, std::string("0, 0, 0, ") + move));
    for (const char* op : {"difference", "intersect"}) {
      const std::string name = std::string("window ") + op + " its copy moved by (" + move + ")";
      OPERAND got;
      ASSERT_NO_FATAL_FAILURE(check_op(window, copy, op, false, name, got));
      feed_to_every_operation(got, name, {{1, 0}, {0, -1}});
    }
  }
}

// The inner layers less their copies moved by one to three units answer strips a unit or two wide
// along every edge the move does not run along. Each answer united with its own copy moved by
// (1, 0) gave up (error 42): where the sides of the two strips run side by side, a unit apart, the
// union fell apart into parts, on snapped operands too. Others answered no valid operand: a neck
// under half a unit wide touching itself off a vertex, a snapped union crossing itself, a crescent
// whose clean-up left a spike of no width. The differences and the unions are checked.
TEST_F(CamtoolRealLayers, InnerLayersLessTheirCopiesUniteWithTheirCopiesMovedByAUnit) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"In1_Cu", "2, 0"},  {"In1_Cu", "-2, 2"}, {"In1_Cu", "3, 3"}, {"In1_Cu", "0, -2"}, {"In2_Cu", "3, 0"},
      {"In2_Cu", "0, -2"}, {"In2_Cu", "-3, 3"}, {"In2_Cu", "1, 1"}, {"In2_Cu", "2, 0"}};
  // Every move of 1 to 3 units, run by hand: REAL_LAYERS_SWEEP=1.
  if (std::getenv("REAL_LAYERS_SWEEP")) {
    cases.clear();
    for (const char* layer : {"In1_Cu", "In2_Cu"})
      for (int d = 1; d <= 3; ++d)
        for (const auto& [dx, dy] : {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}})
          cases.emplace_back(layer, std::to_string(d * dx) + ", " + std::to_string(d * dy));
  }
  std::map<std::string, OPERAND> layers;
  for (const auto& [layer, move] : cases) {
    if (!layers.count(layer)) {
      ASSERT_NO_FATAL_FAILURE(board_layer(layers[layer], layer));
    }
    const std::string name = layer + " less its copy moved by (" + move + ")";
    OPERAND copy, less, fed, fed_copy, united;
    ASSERT_NO_FATAL_FAILURE(copy_of(copy, layers[layer], "0, 0, 0, " + move));
    ASSERT_NO_FATAL_FAILURE(check_op(layers[layer], copy, "difference", false, name, less));
    ASSERT_NO_FATAL_FAILURE(fed.read(write("fed.txt", read_test_file(less.file))));
    ASSERT_NO_FATAL_FAILURE(copy_of(fed_copy, fed, "0, 0, 0, 1, 0"));
    check_op(fed, fed_copy, "union", false, name + ", united with its copy moved by (1, 0)", united);
  }
}

// Every copper layer of the four-layer board with itself and with each of its copies, each answer
// fed back once, and fed to the three operations with itself and its copies moved by 1 to 3 units;
// run by hand: REAL_LAYERS_SWEEP=1.
TEST_F(CamtoolRealLayers, EveryLayerWithItsOwnCopies) {
  if (!std::getenv("REAL_LAYERS_SWEEP"))
    GTEST_SKIP() << "set REAL_LAYERS_SWEEP=1 to compare every layer with its copies";
  feed_moves = {{1, 0}, {1, 1}, {0, 1}, {-2, 0}, {-2, -2}, {0, -2}, {3, -3}, {-3, 3}};
  for (const char* name : {"F_Cu", "In1_Cu", "In2_Cu", "B_Cu"}) {
    OPERAND layer;
    ASSERT_NO_FATAL_FAILURE(board_layer(layer, name));
    compare_with_itself(layer, name, true);
    for (const auto& [xfm, how] : copies(layer)) compare_with_copy(layer, name, xfm, how);
  }
}

// Every pair of the four-layer board's copper layers, each answer fed back once, run by hand:
// REAL_LAYERS_SWEEP=1.
TEST_F(CamtoolRealLayers, EveryPairOfAFourLayerBoard) {
  if (!std::getenv("REAL_LAYERS_SWEEP")) GTEST_SKIP() << "set REAL_LAYERS_SWEEP=1 to compare every pair of layers";
  const char* names[] = {"F_Cu", "In1_Cu", "In2_Cu", "B_Cu"};
  OPERAND layers[4];
  for (int k = 0; k < 4; ++k) ASSERT_NO_FATAL_FAILURE(board_layer(layers[k], names[k]));
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) compare(layers[i], layers[j], std::string(names[i]) + " with " + names[j], true);
}

// Panels of real layers: a layer imported, step-and-repeated as copies and its outline built, as a
// panel is. Copies apart hold the layer's groups and holes as many times over and its area to
// within the rounding of meetings (half a unit along the outline); overlapping copies cover what
// Boost.Polygon's union of the layer's moved outlines covers. The second copy of the cropped top
// copper one above the other lost a track (0.0019 square inches): the union of a pad with a track
// whose round end its edge runs along answered the pad alone.
class CamtoolPanels : public CamtoolRealLayers {
 protected:
  struct LAYOUT {
    int nx, ny;
    const char* mode;  // "steps" or "edges" (gaps between the copies' extents)
    int64_t dx, dy;
  };
  void panel(const std::string& gerber, const LAYOUT& l, const std::string& name) {
    const std::string single_job = (dir / "single.job").string(), panel_job = (dir / "panel.job").string();
    const CAMTOOL_RESULT imported = camtool_run({"import", gerber, "--save", single_job});
    ASSERT_EQ(imported.status, 0) << imported.err;
    OPERAND single, copies;
    const std::string single_file = (dir / "single.txt").string(), panel_file = (dir / "panel.txt").string();
    const CAMTOOL_RESULT outlined = camtool_run({"outline", "--layer", "1", "--out", single_file, single_job});
    ASSERT_EQ(outlined.status, 0) << outlined.err;
    ASSERT_NO_FATAL_FAILURE(single.read(single_file));
    const std::string counts = std::to_string(l.nx) + "," + std::to_string(l.ny);
    const std::string steps = std::to_string(l.dx) + "," + std::to_string(l.dy);
    const std::string what = name + " " + counts + " copies, " + l.mode + " " + steps;
    const CAMTOOL_RESULT made = camtool_run(
        {"edit", "sr-new", counts, steps, l.mode, "copies", single_job, "--select", "all", "--save", panel_job});
    ASSERT_EQ(made.status, 0) << what << ": " << made.err;
    const CAMTOOL_RESULT built = camtool_run({"outline", "--layer", "1", "--out", panel_file, panel_job});
    ASSERT_EQ(built.status, 0) << what << ": " << built.err;
    ASSERT_NO_FATAL_FAILURE(copies.read(panel_file));
    const int n = l.nx * l.ny;
    lRECT box = lRECT::empty();
    int groups = 0, holes = 0;
    for (const lPOLYGROUP* g = single.groups.first; g; g = g->next, ++groups) {
      box.add(g->polygons->box);
      holes += list_length(g->polygons->next);
    }
    int got_groups = 0, got_holes = 0;
    for (const lPOLYGROUP* g = copies.groups.first; g; g = g->next, ++got_groups)
      got_holes += list_length(g->polygons->next);
    const int64_t width = int64_t{box.xmax} - box.xmin, height = int64_t{box.ymax} - box.ymin;
    const bool edges = std::string(l.mode) == "edges";
    const int64_t step_x = edges ? width + l.dx : l.dx, step_y = edges ? height + l.dy : l.dy;
    const bool apart = (l.nx == 1 || step_x > width) && (l.ny == 1 || step_y > height);
    const double tol = 0.5 * n * single.perimeter + n * single.flat_error + copies.flat_error;
    EXPECT_EQ(oracle::malformation(copies.groups.first), "") << what;
    if (apart) {
      EXPECT_EQ(got_groups, n * groups) << what;
      EXPECT_EQ(got_holes, n * holes) << what;
      EXPECT_NEAR(oracle::listed_area(copies.groups.first), n * oracle::listed_area(single.groups.first), tol) << what;
      return;
    }
    // The copies' outlines moved as the steps move them, united by Boost.
    oracle::SET want;
    for (int i = 0; i < l.nx; ++i)
      for (int j = 0; j < l.ny; ++j) {
        POLYGROUP_LIST moved;
        std::string error;
        ASSERT_TRUE(read_polygon_text(read_test_file(single.file), moved, error)) << error;
        for (lPOLYGROUP* g = moved.first; g; g = g->next)
          g->translate({static_cast<int32_t>(i * step_x), static_cast<int32_t>(j * step_y)});
        want = oracle::unite(want, oracle::set_of(moved.first));
      }
    EXPECT_NEAR(oracle::measure(copies.set, 0).area, oracle::measure(want, 0).area, tol) << what;
  }
  // Near (a mil between the copies), far (a few boards' lengths) and overlapping (a third of the
  // layer's box), one beside the other, one above the other, and two by three.
  std::vector<LAYOUT> layouts(const std::string& gerber) {
    OPERAND single;
    layer(single, gerber, "box");
    lRECT box = lRECT::empty();
    for (const lPOLYGROUP* g = single.groups.first; g; g = g->next) box.add(g->polygons->box);
    const int64_t w = int64_t{box.xmax} - box.xmin, h = int64_t{box.ymax} - box.ymin;
    std::vector<LAYOUT> out;
    for (const auto& [nx, ny] : {std::pair{1, 2}, {2, 1}, {2, 3}}) {
      out.push_back({nx, ny, "edges", 1000, 1000});
      out.push_back({nx, ny, "steps", nx > 1 ? 3 * w : 0, ny > 1 ? 3 * h : 0});
      out.push_back({nx, ny, "steps", nx > 1 ? w / 3 : 0, ny > 1 ? h / 3 : 0});
    }
    return out;
  }
};

TEST_F(CamtoolPanels, CopiesOfACroppedLayerKeepItsCopper) {
  const std::string crop = std::string(CAMTOOL_TEST_DATA) + "/neo6502-rev-b1/Neo6502_Rev_B-F_Cu-crop-1644.gbr";
  for (const LAYOUT& l :
       {LAYOUT{1, 2, "steps", 0, 4785038}, LAYOUT{2, 1, "edges", 1000, 0}, LAYOUT{1, 2, "steps", 0, 500000}})
    panel(crop, l, "cropped F_Cu");
}

// The cropped top copper typed as top copper, alone and as a panel of two copies three boards apart:
// the panel's nets, its copper in no net and its design-rules violations are the layer's twice over
// (the panel's copy that lost a track gave 111 nets for 110 and left copper in no net).
TEST_F(CamtoolPanels, APanelsNetsAndViolationsAreTheLayersTimesTheCopies) {
  // Read from a copy: an import may write its report beside the file.
  const std::string crop = (dir / "Neo6502_Rev_B-F_Cu-crop-1644.gbr").string();
  std::filesystem::copy_file(std::string(CAMTOOL_TEST_DATA) + "/neo6502-rev-b1/Neo6502_Rev_B-F_Cu-crop-1644.gbr", crop,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string single = (dir / "typed.job").string(), panel = (dir / "typed-panel.job").string();
  const std::string types = write("types.txt", "SetLayerType, CPU, 1\nSaveBinFile, " + single + ", All, False, All\n");
  ASSERT_EQ(camtool_run({"run", crop, types}).status, 0);
  ASSERT_EQ(
      camtool_run({"edit", "sr-new", "1,2", "0,4785038", "steps", "copies", single, "--select", "all", "--save", panel})
          .status,
      0);
  struct FIGURES {
    int nets = 0, unnetted = 0, violations = -1;
  };
  auto figures = [&](const std::string& job, const std::string& base) {
    FIGURES f;
    const CAMTOOL_RESULT exported =
        camtool_run({"netlist", "export", job, "--macro", "NetCount=True, IPC356A=True", "--base", base});
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::string report = read_test_file(base + ".rep");
    for (const char* label : {"Single point nets:", "Nets with nodes:", "Nets without nodes:"}) {
      const size_t at = report.find(label);
      EXPECT_NE(at, std::string::npos) << label << "\n" << report;
      if (at != std::string::npos && std::string(label) != "Single point nets:")
        f.nets += std::atoi(report.c_str() + at + std::strlen(label));
    }
    std::istringstream dump(camtool_run({"netlist", "extract", job, "--dump"}).out);
    for (std::string line; std::getline(dump, line);)
      if (line.rfind("EL ", 0) == 0 && line.find(" net=-") != std::string::npos) ++f.unnetted;
    const CAMTOOL_RESULT drc = camtool_run({"drc", job, "--layers", "1", "--options", "0x000E", "--rule", "0=8000",
                                            "--rule", "1=8000", "--rule", "2=8000"});
    EXPECT_EQ(drc.status, 0) << drc.err;
    const size_t found = drc.out.rfind(" errors found");
    if (found != std::string::npos) f.violations = std::atoi(drc.out.c_str() + drc.out.rfind('\n', found) + 1);
    return f;
  };
  const FIGURES one = figures(single, (dir / "typed").string()), two = figures(panel, (dir / "typed-panel").string());
  EXPECT_EQ(one.nets, 55);
  EXPECT_EQ(two.nets, 2 * one.nets);
  EXPECT_EQ(one.unnetted, 0);
  EXPECT_EQ(two.unnetted, 0);
  EXPECT_GT(one.violations, 0);
  EXPECT_EQ(two.violations, 2 * one.violations);
}

// Every copper layer held, each in every layout, run by hand: REAL_LAYERS_SWEEP=1. The public
// boards' folder beside the checkout is swept when it is there, else the layers copied here.
TEST_F(CamtoolPanels, EveryLayerInEveryLayout) {
  if (!std::getenv("REAL_LAYERS_SWEEP")) GTEST_SKIP() << "set REAL_LAYERS_SWEEP=1 to panel every layer";
  std::vector<std::string> gerbers;
  for (const std::filesystem::path& folder :
       {std::filesystem::path(REAL_BOARDS_DATA), std::filesystem::path(CAMTOOL_TEST_DATA)}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (entry.is_regular_file() && file.find("_Cu") != std::string::npos && entry.path().extension() == ".gbr")
        gerbers.push_back(entry.path().string());
    }
    if (!gerbers.empty()) break;
  }
  std::sort(gerbers.begin(), gerbers.end());
  ASSERT_FALSE(gerbers.empty());
  for (const std::string& gerber : gerbers)
    for (const LAYOUT& l : layouts(gerber)) panel(gerber, l, std::filesystem::path(gerber).filename().string());
}

// A hole both squares hold, with arc edges. The union lost it (the midpoint of
// an arc, rounded, lies off the arc and was taken for inside the other square) and the
// intersection listed it twice; the vertex written twice also made the holes meet where they do
// not cross.
using namespace meeting_faults;

TEST_F(CamtoolBoolean, AHoleBothHoldWithArcsIsKeptOnce) {
  {
    const std::string a = write("a.txt", square_a + arc_hole), b = write("b.txt", square_b + arc_hole);
    const double hole = 200000.0 * 200000 + M_PI * 1e10 / 2;
    const struct {
      const char* op;
      double area;
    } cases[] = {{"union", 1.19e12 - hole}, {"intersect", 8.1e11 - hole}, {"difference", 1.9e11}};
    for (const auto& c : cases) {
      const CAMTOOL_RESULT r = camtool_run({"geom", c.op, a, b});
      ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
      const MEASURED m = measured(r.out);
      EXPECT_NEAR(m.covered, c.area, 2e8) << c.op << "\n" << r.out;
      EXPECT_NEAR(m.listed, c.area, 2e8) << c.op << "\n" << r.out;
      EXPECT_EQ(m.holes, c.area > 5e11 ? 1 : 0) << c.op << "\n" << r.out;
    }
  }
  // The rounded hole, against Boost.Polygon.
  const std::string a = write("a.txt", square_a + rounded_hole), b = write("b.txt", square_b + rounded_hole);
  const oracle::SET sa = set_of_text(square_a + rounded_hole), sb = set_of_text(square_b + rounded_hole);
  const struct {
    const char* op;
    oracle::SET want;
  } cases[] = {{"union", oracle::unite(sa, sb)}, {"intersect", oracle::intersect(sa, sb)}};
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run({"geom", c.op, a, b});
    ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
    const MEASURED m = measured(r.out);
    const double want = oracle::measure(c.want, 0).area;
    EXPECT_NEAR(m.covered, want, 2e7) << c.op << "\n" << r.out;
    EXPECT_NEAR(m.listed, want, 2e7) << c.op << "\n" << r.out;
    EXPECT_EQ(m.holes, 1) << c.op << "\n" << r.out;
  }
}

// Fault 3: the two squares' holes differ by one unit at one vertex. Where the slanted sides run
// within a unit of each other every test point lay within the tolerance of the other side and the
// pieces were dropped from the union: the hole (the two holes' common part) was lost.
TEST_F(CamtoolBoolean, HolesOneUnitApartStayInTheUnion) {
  const std::string a = write("a.txt", square_a + unit_hole_a), b = write("b.txt", square_b + unit_hole_b);
  const oracle::SET sa = set_of_text(square_a + unit_hole_a), sb = set_of_text(square_b + unit_hole_b);
  const struct {
    const char* op;
    oracle::SET want;
    int holes;
  } cases[] = {{"union", oracle::unite(sa, sb), 1}, {"intersect", oracle::intersect(sa, sb), 1}};
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run({"geom", c.op, a, b});
    ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
    const MEASURED m = measured(r.out);
    const double want = oracle::measure(c.want, 0).area;
    EXPECT_NEAR(m.covered, want, 1e6) << c.op << "\n" << r.out;
    EXPECT_NEAR(m.listed, want, 1e6) << c.op << "\n" << r.out;
    EXPECT_EQ(m.holes, c.holes) << c.op << "\n" << r.out;
  }
  // The union's hole is the holes' common part: 3.975e10 square units.
  const MEASURED u = measured(camtool_run({"geom", "union", a, b}).out);
  EXPECT_NEAR(1.19e12 - u.covered, 3.975e10, 1e6);
}

// Fault 1: a cutter whose boundary runs along a via clearance of the outline (23 of its vertices on
// the clearance) and crosses the outline; the difference cuts it, as Boost.Polygon does.
TEST_F(CamtoolBoolean, ACutterAlongAHoleCuts) {
  const std::string at = fault1_outline(), bt = fault1_cutter();
  const std::string a = write("a.txt", at), b = write("b.txt", bt);
  const oracle::SET sa = set_of_text(at), sb = set_of_text(bt);
  for (const bool reverse : {false, true}) {
    const CAMTOOL_RESULT r = camtool_run({"geom", "difference", reverse ? b : a, reverse ? a : b});
    ASSERT_EQ(r.status, 0) << r.err;
    const MEASURED m = measured(r.out);
    const double want = oracle::measure(reverse ? oracle::subtract(sb, sa) : oracle::subtract(sa, sb), 0).area;
    EXPECT_NEAR(m.covered, want, 2e6) << reverse;
    EXPECT_NEAR(m.listed, want, 2e6) << reverse;
  }
  const CAMTOOL_RESULT whole = camtool_run({"geom", "difference", a, b});
  EXPECT_LT(measured(whole.out).covered, oracle::measure(sa, 0).area * 0.9) << "the cut was not made";
}

// Fault 4: the difference of an outline crossed by many cutters. Cut by one cutter at a time, the
// whole outline was traced again for every cutter (a pour of thousands of vertices crossed by a
// thousand pads of another layer took seconds where the union took a fraction): the tracer now
// copies each boundary point about once.
TEST_F(CamtoolBoolean, ADifferenceTracesTheOutlineOnce) {
  const int n = 4000, m = 400;  // vertices along the bottom side; squares across it
  const std::string entry = fault4_entry(n), cutters = fault4_cutters(m);
  const std::string a = write("a.txt", entry), b = write("b.txt", cutters);
  const uint64_t before = boolean_traced_points();
  const CAMTOOL_RESULT r = camtool_run({"geom", "difference", a, b});
  const uint64_t traced = boolean_traced_points() - before;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(traced, 20u * (n + 4 * m)) << "boundary points copied for an outline of " << n << " vertices and " << m
                                       << " cutters";
  const MEASURED got = measured(r.out);
  const double want = oracle::measure(oracle::subtract(set_of_text(entry), set_of_text(cutters)), 0).area;
  EXPECT_NEAR(got.covered, want, 1e5);
  EXPECT_NEAR(got.listed, want, 1e5);
}

// An island one unit inside a 32-gon hole, and that hole in a square: where the engine gives up (it
// did on these), the answer is error 42 with nothing printed; where it answers, it agrees with Boost.
const char* const island_a =
    "group\n"
    "outline\n"
    " P -695747 628854\n P -699536 609620\n P -699500 590017\n P -695641 570797\n P -688106 552699\n P -677185 536420\n"
    " P -663297 522582\n P -646980 511723\n P -628854 504253\n P -609620 500464\n P -590017 500500\n P -570797 504359\n"
    " P -552699 511894\n P -536420 522815\n P -522584 536702\n P -511722 553021\n P -504253 571146\n P -500464 590380\n"
    " P -500500 609983\n P -504359 629203\n P -511894 647301\n P -522815 663580\n P -536702 677417\n P -553021 688278\n"
    " P -571146 695747\n P -590380 699536\n P -609983 699500\n P -629203 695641\n P -647301 688106\n P -663580 677185\n"
    " P -677417 663298\n P -688278 646979\n";
const char* const holed_b =
    "group\n"
    "outline\n"
    " P 0 1200000\n P 0 0\n P -1200000 0\n P -1200000 1200000\n P -1200000 1200000\n"
    "hole\n"
    " P -647301 688106\n P -629203 695641\n P -609983 699500\n P -590380 699536\n P -571146 695747\n P -553021 688278\n"
    " P -536702 677417\n P -522815 663580\n P -511894 647301\n P -504359 629203\n P -500500 609983\n P -500464 590380\n"
    " P -504253 571146\n P -511722 553021\n P -522583 536702\n P -536420 522815\n P -552699 511894\n P -570797 504359\n"
    " P -590017 500500\n P -609620 500464\n P -628854 504253\n P -646979 511722\n P -663298 522583\n P -677185 536420\n"
    " P -688106 552699\n P -695641 570797\n P -699500 590017\n P -699536 609620\n P -695747 628854\n P -688278 646979\n"
    " P -677417 663298\n P -663580 677185\n P -663580 677185\n";

TEST_F(CamtoolBoolean, AResultIsExactOrRefused) {
  const std::string a = write("island.txt", island_a), b = write("holed.txt", holed_b);
  const oracle::SET sa = set_of_text(island_a), sb = set_of_text(holed_b);
  const double want = oracle::measure(oracle::unite(sa, sb), 0).area;
  const CAMTOOL_RESULT r = camtool_run({"geom", "union", a, b});
  if (r.status != 0) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error 42: The outlines could not be combined exactly", 0), 0u) << r.err;
    return;
  }
  const MEASURED m = measured(r.out);
  EXPECT_NEAR(m.covered, want, 1e6) << r.out;
  EXPECT_NEAR(m.listed, want, 1e6) << r.out;
}

// Two flat caps of one circle touching at the arc's top, as a difference of the four-layer board's
// inner layers leaves them: the union, and the intersection that unites its operand's groups
// first, answered error 42; they answer the two caps as they are.
TEST_F(CamtoolBoolean, CapsTouchingAtAnArcsTopAreAnswered) {
  const std::string left = "group\noutline\n A 444007 2168819 13779 ccw 444007 2182598\n P 443284 2182579\n";
  const std::string right = "group\noutline\n A 444007 2168819 13779 ccw 444730 2182579\n P 444007 2182598\n";
  const std::string a = write("left.txt", left), b = write("right.txt", right), both = write("both.txt", left + right);
  const struct {
    const char* op;
    std::string a, b;
    int caps;
  } cases[] = {{"union", a, b, 2}, {"union", b, a, 2}, {"intersect", both, both, 2}, {"intersect", both, a, 1}};
  const std::string cap = "outlines 1 area 2295.2448053751373\n";
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run({"geom", c.op, c.a, c.b});
    ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
    EXPECT_EQ(info(r.out), c.caps == 2 ? "group 1: " + cap + "group 2: " + cap : "group 1: " + cap) << c.op << "\n"
                                                                                                    << r.out;
  }
}

// A track and a piece of one 15 units long sharing its round end, cut from a real layer: the union
// answered the piece alone (the piece's arc crosses the track's side where it leaves the cap and
// runs inside it to where the two part). Every operation, both ways, covers Boost's area.
TEST_F(CamtoolBoolean, ATrackAndAShortPieceSharingItsRoundEnd) {
  const std::string track =
      "group\noutline\nP 6133189 -4198878\nA 6132758 -4200727 500 ccw 6132318 -4200489\n"
      "A 6132758 -4200727 500 ccw 6132258 -4200727\nA 6132758 -4200727 500 ccw 6132758 -4201227\n"
      "P 6133198 -4200965\nA 6133629 -4199116 500 ccw 6134069 -4199354\n"
      "A 6133629 -4199116 500 ccw 6134129 -4199116\nA 6133629 -4199116 500 ccw 6133629 -4198616\n";
  const std::string piece =
      "group\noutline\nA 6132750 -4200743 500 ccw 6132303 -4200519\nA 6132750 -4200743 500 ccw 6132250 -4200743\n"
      "A 6132750 -4200743 500 ccw 6132750 -4201243\nA 6132758 -4200727 500 ccw 6133205 -4200951\n"
      "A 6132758 -4200727 500 ccw 6133258 -4200727\nA 6132758 -4200727 500 ccw 6132758 -4200227\n";
  const std::string files[2] = {write("track.txt", track), write("piece.txt", piece)};
  const oracle::SET sets[2] = {set_of_text(track), set_of_text(piece)};
  for (int first = 0; first < 2; ++first) {
    const oracle::SET &a = sets[first], &b = sets[1 - first];
    const struct {
      const char* op;
      oracle::SET want;
    } cases[] = {
        {"union", oracle::unite(a, b)}, {"intersect", oracle::intersect(a, b)}, {"difference", oracle::subtract(a, b)}};
    for (const auto& c : cases) {
      const std::string what = std::string(c.op) + (first ? " piece track" : " track piece");
      const CAMTOOL_RESULT r = camtool_run({"geom", c.op, files[first], files[1 - first]});
      ASSERT_EQ(r.status, 0) << what << ": " << r.err;
      const MEASURED m = measured(r.out);
      const double want = oracle::measure(c.want, 0).area;
      EXPECT_NEAR(m.covered, want, 5000) << what << "\n" << r.out;
      EXPECT_NEAR(m.listed, want, 5000) << what << "\n" << r.out;
      EXPECT_EQ(m.holes, 0) << what << "\n" << r.out;
    }
  }
}

TEST_F(CamtoolBoolean, UsageAndErrors) {
  const std::string a = write("a.txt", squares);
  EXPECT_EQ(camtool_run({"geom", "union", "--help"}).out.rfind("usage: camtool geom union|intersect|difference", 0),
            0u);
  EXPECT_EQ(camtool_run({"geom", "intersect", a}).status, 2);  // one file only
  EXPECT_EQ(camtool_run({"geom", "difference", a, (dir / "none.txt").string()}).status, 1);
  EXPECT_EQ(camtool_run({"geom", "union", a, write("bad.txt", "outline\n P 1 z\n")}).status, 1);
}

TEST_F(CamtoolBoolean, MergeBySweepAndByBands) {
  // The two overlapping squares, the ring apart from them, and a square in the ring's hole.
  const std::string text = std::string(squares) + shifted +
                           "outline\n P 3000 0\n P 4000 0\n P 4000 1000\n P 3000 1000\n"
                           "hole\n P 3300 300\n P 3300 700\n P 3700 700\n P 3700 300\n"
                           "outline\n P 3400 400\n P 3600 400\n P 3600 600\n P 3400 600\n";
  const std::string file = write("many.txt", text);
  for (const bool bands : {false, true}) {
    CAMTOOL_RESULT r = bands ? camtool_run({"geom", "merge", "--bands", file}) : camtool_run({"geom", "merge", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string groups = info(r.out);
    EXPECT_NE(groups.find("outlines 1 area 1750000"), std::string::npos) << groups;
    EXPECT_NE(groups.find("outlines 2 area 840000"), std::string::npos) << groups;
    EXPECT_NE(groups.find("outlines 1 area 40000"), std::string::npos) << groups;
  }
  EXPECT_EQ(camtool_run({"geom", "merge"}).status, 2);
}

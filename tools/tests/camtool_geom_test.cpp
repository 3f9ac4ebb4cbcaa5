#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/intersection_tests.h"
#include "geometry/poly_text.h"
#include "geometry/tests/ring_oracle.h"
#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"

namespace {

class CamtoolGeom : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("camtool_geom_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
};

// A 10 x 10 square with a vertex in the middle of its bottom side.
const char* square_with_midpoint = "outline\n P 0 0\n P 5 0\n P 10 0\n P 10 10\n P 0 10\n";

}  // namespace

TEST_F(CamtoolGeom, InfoCountsVerticesAfterSimplification) {
  const auto r = camtool_run({"geom", "info", write("sq.txt", square_with_midpoint)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "group 1: outlines 1 area 100\n"
            "  outline: vertices 4 area 100 orientation ccw box 0 0 10 10\n");
  const auto cw = camtool_run({"geom", "info", write("cw.txt", "outline\n P 0 0\n P 0 10\n P 10 10\n P 10 0\n")});
  EXPECT_NE(cw.out.find("orientation cw"), std::string::npos);
}

TEST_F(CamtoolGeom, RotateTransformAndSimplifyPrintTheFormat) {
  const std::string f = write("sq.txt", square_with_midpoint);
  auto r = camtool_run({"geom", "simplify", f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "group\noutline\n  P 0 0\n  P 10 0\n  P 10 10\n  P 0 10\n");
  r = camtool_run({"geom", "rotate", "--angle", "90", f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "group\noutline\n  P 0 0\n  P 0 10\n  P -10 10\n  P -10 0\n");
  r = camtool_run({"geom", "transform", "--xfm", "1, 0, 0, 100, 0", f});
  ASSERT_EQ(r.status, 0) << r.err;
  // Mirrored in x and moved: the outline keeps its vertices in the transformed order.
  EXPECT_NE(r.out.find("P 100 0"), std::string::npos);
  EXPECT_NE(r.out.find("P 90 10"), std::string::npos);
  const auto info = camtool_run({"geom", "info", write("t.txt", r.out)});
  EXPECT_NE(info.out.find("area 100 orientation cw"), std::string::npos) << info.out;
}

// A traced contour whose clockwise arc leaves its rightmost tip almost straight back, with a
// self-crossing of under a unit beside the tip: counter-clockwise by its area.
TEST_F(CamtoolGeom, InfoTakesTheOrientationFromTheArea) {
  const auto r = camtool_run({"geom", "info",
                              write("tip.txt",
                                    "group\noutline\nP 7180000 -2250000\nP 7194233 -2236170\n"
                                    "A 7191330 -2232000 5000 cw 7194881 -2235520\n"
                                    "P 7191330 -2237000\nP 7180000 -2240000\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("orientation ccw"), std::string::npos) << r.out;
}

// A half disc written as one arc across an axis: every command sees the half disc.
TEST_F(CamtoolGeom, AnArcAcrossAnAxisIsTheWholeArc) {
  const std::string f = write("half.txt", "outline\n A 0 0 500 ccw 500 0\n P -500 0\n");
  const auto info = camtool_run({"geom", "info", f});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out.rfind("group 1: outlines 1 area 392699.", 0), 0u) << info.out;
  EXPECT_NE(info.out.find("outline: vertices 3 area 392699."), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("orientation ccw box -500 0 500 500\n"), std::string::npos) << info.out;
  const auto simplified = camtool_run({"geom", "simplify", f});
  ASSERT_EQ(simplified.status, 0) << simplified.err;
  EXPECT_NE(simplified.out.find("A 0 0 500 ccw 0 500"), std::string::npos) << simplified.out;
}

// A seven-lobed outline traced from a scan, 30,000 vertices, every radius jittered by up to 2 %: its
// offset printed nothing and succeeded. The offset printed now is judged against the exact one.
TEST_F(CamtoolGeom, OffsetOfAJaggedOutlineIsPrinted) {
  const std::vector<lPOINT> ring = ring_oracle::lobed_outline(30000, 2e6, 0.02, 7);
  std::string text = "outline\n";
  for (const lPOINT& p : ring) text += " P " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  const auto r = camtool_run({"geom", "offset", "--d", "-20000", write("jagged.txt", text)});
  ASSERT_EQ(r.status, 0) << r.err;
  POLYGROUP_LIST got;
  std::string error;
  ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
  ASSERT_EQ(got.count(), 1) << r.out.substr(0, 200);
  // Within the arc fitting's tolerance of the distance, and what the clean-up's cut of hair-thin
  // spikes moves.
  const double slack = 250 + ring_oracle::spike_cut_allowance(ring) + 8;
  const ring_oracle::VERDICT v = ring_oracle::EXACT_OFFSET(ring, 10000, false, slack + 50, 100).judge(got.first, slack);
  EXPECT_EQ(v.off_distance, 0) << v.first;
  EXPECT_EQ(v.wrong, 0) << v.first;
}

// A convex outline whose rounded corner, fitted as an arc, meets a long straight edge with almost no
// turn: the offset's corner there was a sliver whose rounded ends ran the other way round its vertex,
// and it came out as a full circle (area 8.088e9 for 7.774e9 at d = 20000). Grown round, a convex
// outline has the area A + P h + pi h^2; sharp corners only add to it. Either way no outline may
// cross itself.
TEST_F(CamtoolGeom, OffsetOfAFilletMeetingAnEdgeHasNoLoop) {
  const std::vector<lPOINT> ring = {{105312, -100901}, {107364, -101394}, {108422, -101344}, {110418, -100661},
                                    {111285, -100052}, {112023, -99292},  {112605, -98407},  {113011, -97428},
                                    {113227, -96391},  {118271, -51133},  {-15171, 3836}};
  std::string text = "outline\n";
  double area = 0, perimeter = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const lPOINT &a = ring[k], &b = ring[(k + 1) % ring.size()];
    text += " P " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n";
    area += (double(a.x) * b.y - double(b.x) * a.y) / 2;
    perimeter += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  }
  const std::string file = write("fillet.txt", text);
  for (const int d : {8000, 20000, 21000}) {
    const double h = d / 2, round = area + perimeter * h + 3.14159265358979323846 * h * h;
    for (const bool sharp : {false, true}) {
      SCOPED_TRACE(std::to_string(d) + (sharp ? " sharp" : ""));
      std::vector<std::string> args = {"geom", "offset", "--d", std::to_string(d), file};
      if (sharp) args.insert(args.begin() + 4, "--sharp");
      const auto r = camtool_run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      POLYGROUP_LIST got;
      std::string error;
      ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
      ASSERT_EQ(got.count(), 1) << r.out;
      EXPECT_FALSE(is_self_intersecting(*got.first, false)) << r.out;
      if (sharp) EXPECT_GT(got.area(), round * (1 - 1e-4)) << r.out;
      else EXPECT_NEAR(got.area(), round, round * 1e-4) << r.out;
    }
  }
}

TEST_F(CamtoolGeom, HelpAndErrors) {
  for (const char* op : {"info", "rotate", "transform", "simplify", "fill", "merge", "offset"}) {
    const auto r = camtool_run({"geom", op, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: camtool geom ") + op, 0), 0u) << r.out;
  }
  EXPECT_EQ(camtool_run({"geom", "--help"}).status, 0);
  EXPECT_EQ(camtool_run({"geom", "explode", "x"}).status, 2);
  EXPECT_EQ(camtool_run({"geom", "rotate", write("a.txt", square_with_midpoint)}).status, 2);  // no angle
  const auto missing = camtool_run({"geom", "info", (dir / "none.txt").string()});
  EXPECT_EQ(missing.status, 1);
  const auto bad = camtool_run({"geom", "info", write("bad.txt", "outline\n P 1 z\n")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("line 2: coordinate not an integer"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());
}

// A small circle about the origin turns into itself, its radius kept: no arc of another radius and no
// straight stub where the turned end points were rounded.
TEST_F(CamtoolGeom, RotateKeepsASmallCircleWhole) {
  for (int r = 1; r <= 5; ++r) {
    SCOPED_TRACE(r);
    const std::string d = std::to_string(r);
    const std::string circle = "group\noutline\n  A 0 0 " + d + " ccw " + d + " 0\n  A 0 0 " + d + " ccw 0 " + d +
                               "\n  A 0 0 " + d + " ccw -" + d + " 0\n  A 0 0 " + d + " ccw 0 -" + d + "\n";
    const std::string file = write("circle" + d + ".txt", circle);
    for (const char* angle : {"30", "45", "-100"}) {
      const auto r = camtool_run({"geom", "rotate", "--angle", angle, file});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, circle) << angle;
    }
  }
}

TEST_F(CamtoolGeom, FillPrintsTheRowsOfARingAndOfArcs) {
  const std::string ring = write("ring.txt",
                                 "group\noutline\n"
                                 "A 0 0 6 ccw 6 0\nA 0 0 6 ccw 0 6\nA 0 0 6 ccw -6 0\nA 0 0 6 ccw 0 -6\n"
                                 "hole\n"
                                 "A 0 0 3 cw 3 0\nA 0 0 3 cw 0 -3\nA 0 0 3 cw -3 0\nA 0 0 3 cw 0 3\n");
  auto r = camtool_run({"geom", "fill", ring});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "group 1\n-6 -2 2\n-5 -4 4\n-4 -5 5\n-3 -5 -2\n-3 2 5\n-2 -6 -3\n-2 3 6\n-1 -6 -3\n-1 3 6\n"
            "0 -6 -3\n0 3 6\n1 -6 -3\n1 3 6\n2 -5 -2\n2 2 5\n3 -5 5\n4 -4 4\n5 -2 2\n");
  // A half disc: a straight bottom and two quarter arcs, every third row, clipped on the left.
  const std::string half = write("half.txt", "outline\nP -10 0\nP 10 0\nA 0 0 10 ccw 10 0\nA 0 0 10 ccw 0 10\n");
  r = camtool_run({"geom", "fill", "--pitch", "3", "--clip", "-100,0,100,100", half});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "group 1\n0 -10 10\n3 -9 9\n6 -8 8\n9 -3 3\n");
  EXPECT_NE(camtool_run({"geom", "fill", "--pitch", "0", half}).status, 0);
  EXPECT_NE(camtool_run({"geom", "fill", "--clip", "1,2,3", half}).status, 0);
}

TEST_F(CamtoolGeom, OffsetPrintsTheGrownGroups) {
  const std::string sq = write("sq.txt", "outline\n P 0 0\n P 100 0\n P 100 100\n P 0 100\n");
  auto r = camtool_run({"geom", "offset", "--d", "20", "--sharp", sq});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "group\noutline\n  P -10 -10\n  P 110 -10\n  P 110 110\n  P -10 110\n") << r.out;
  r = camtool_run({"geom", "offset", "--d", "20", sq});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("A 100 100 10 ccw 110 100"), std::string::npos) << r.out;
  EXPECT_EQ(camtool_run({"geom", "offset", "--d", "-200", sq}).out, "");
  EXPECT_EQ(camtool_run({"geom", "offset", sq}).status, 2);
  EXPECT_EQ(camtool_run({"geom", "offset", "--d", "1e3", sq}).status, 2);
}

// A real pad on a bent neck 5,000 wide, and the same shape as a clearance in a pour, offset by
// exactly half the neck's width and a unit either side of it: the two sides of the neck meet and
// the curve runs there and back along its middle. The pad was lost (shrunk), or its clearance filled
// with copper (the pour grown), at -5000 / -5001 and 5001. Each answer is judged against the exact
// offset, sampled; so is a pair of quarter arcs whose centres lie a unit apart shrunk by 401, whose
// arc fitting (tolerance 40) re-centred them as one half circle and passed 448 from the vertex
// between them.
TEST_F(CamtoolGeom, OffsetsAtExactlyHalfAWidthMatchTheExactOffset) {
  const std::string pad =
      "P 707689 711781\nP 707693 711948\nA 689331 726603 11811 ccw 700440 730614\n"
      "A 689331 726603 11811 ccw 689331 738414\nA 689331 726603 11811 ccw 677520 726603\n"
      "P 685285 715507\nP 703986 708241\nP 704153 708210\nP 704178 708220\n"
      "A 722784 693150 2500 ccw 721016 691382\nP 722784 690650\nP 943966 690650\nP 943982 690566\n"
      "P 955941 661097\nP 956080 660922\nP 956080 645865\nP 1011198 645865\nP 1011198 685235\n"
      "P 989513 685235\nP 989358 685345\nP 956272 692853\nA 952439 693150 2500 ccw 954207 694918\n"
      "P 952439 695650\nP 723820 695650\n";
  const std::string pour =
      "group\noutline\nP 600000 600000\nP 1100000 600000\nP 1100000 800000\n"
      "P 600000 800000\nhole\n" +
      pad;
  const std::string quarters =
      "group\noutline\nA 0 0 31496 ccw -31496 0\nA 1 -1 31497 ccw 0 -31496\nP 31496 1\nP 31496 60000\n"
      "P 20000 70000\nP 10000 71000\nP 0 71500\nP -10000 71000\nP -20000 70000\nP -31496 60000\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<int32_t> d;
  } cases[] = {
      {"the pad", "group\noutline\n" + pad, {-4999, -5000, -5001, -5003}},
      {"the clearance", pour, {4999, 5000, 5001, 5003}},
      {"two quarter arcs", quarters, {-401}},
  };
  for (const auto& c : cases) {
    POLYGROUP_LIST given;
    std::string error;
    ASSERT_TRUE(read_polygon_text(c.text, given, error)) << c.what << ": " << error;
    given.first->set_orientation(true);
    const std::string file = write("shape.txt", c.text);
    for (const int32_t d : c.d) {
      SCOPED_TRACE(std::string(c.what) + ", d " + std::to_string(d));
      const auto r = camtool_run({"geom", "offset", "--d", std::to_string(d), file});
      ASSERT_EQ(r.status, 0) << r.err;
      POLYGROUP_LIST got;
      ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
      const double tolerance = std::min(std::abs(d) / 10, 250) + 8;
      const ring_oracle::EXACT_OFFSET exact(ring_oracle::flattened_segments(given.first), std::abs(d / 2), d > 0,
                                            tolerance + 50, 150);
      const ring_oracle::VERDICT v = exact.judge(got.first, tolerance);
      EXPECT_EQ(v.off_distance, 0) << "up to " << v.worst << " off; " << v.first;
      EXPECT_EQ(v.wrong, 0) << v.first << "\n" << r.out;
    }
  }
}

// Each option belongs to the operations that use it: elsewhere it is an unexpected argument, and
// the operation's own usage follows the message.
TEST_F(CamtoolGeom, OptionsOfOtherOperationsAreRefused) {
  struct FOREIGN_OPTION {
    const char* op;
    std::vector<std::string> option;
  };
  const FOREIGN_OPTION cases[] = {
      {"info", {"--sharp"}},
      {"rotate", {"--d", "10"}},
      {"simplify", {"--angle", "90"}},
      {"fill", {"--mode", "4"}},
      {"offset", {"--bands"}},
      {"merge", {"--pitch", "2"}},
      {"transform", {"--clip", "0,0,1,1"}},
  };
  const std::string file = write("sq.txt", square_with_midpoint);
  for (const FOREIGN_OPTION& c : cases) {
    camtool::ARGS args = {"geom", c.op};
    args.insert(args.end(), c.option.begin(), c.option.end());
    args.push_back(file);
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 2) << c.op << " " << c.option[0];
    EXPECT_NE(r.err.find("cannot read '" + c.option[0] + "': not an option of " + c.op), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("usage: camtool geom ") + c.op), std::string::npos) << r.err;
  }
}

// Results beyond the coordinate range were written with exit 0, and the reader then refused them
// without a number: they are refused as the editing operations refuse them, and nothing is written.
TEST_F(CamtoolGeom, ResultsBeyondTheCoordinateRangeAreRefusedByNumber) {
  const std::string far = write("far.txt",
                                "outline\n P 900000000 900000000\n P 999000000 900000000\n P 999000000 999000000\n"
                                " P 900000000 999000000\n");
  const std::vector<std::vector<std::string>> runs = {
      {"geom", "rotate", "--angle", "45", far},
      {"geom", "transform", "--xfm", "0, 0, 0, 500000000, 0", far},
      {"geom", "transform", "--xfm", "1, 1, 0, -200000000, 0", far},
      {"geom", "offset", "--d", "300000000", far},
  };
  for (const auto& args : runs) {
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, "Error 60: Coordinate exceeds largest allowed value (1000000000)\n") << args[1];
    EXPECT_EQ(r.out, "") << args[1];
  }
  // At the edge of the range the result is written, and read back.
  const auto r = camtool_run({"geom", "transform", "--xfm", "0, 0, 0, 1000000, 1000000", far});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(camtool_run({"geom", "info", write("moved.txt", r.out)}).status, 0);
}

// Operands the reader took and the operations then answered wrong: an arc ending 30 units inside
// its radius (its union with itself answered a hole outside it) is refused with its line; a ring of
// one arc back to its start, an outline of no area, is the whole circle; a bow-tie, whose union
// with itself answered one lobe as a hole, is the two lobes.
TEST_F(CamtoolGeom, OperandsAreTheAreasTheyDraw) {
  const auto off = camtool_run({"geom", "union",
                                write("a.txt",
                                      "outline\nP 110490 103307\n"
                                      "A 100000 100000 5030 cw 104120 102885\nP 105000 99998\n"),
                                write("b.txt", "outline\nP 0 0\nP 10 0\nP 10 10\n")});
  EXPECT_EQ(off.status, 1);
  EXPECT_NE(off.err.find("line 3: arc end 30 units off its radius"), std::string::npos) << off.err;
  const struct {
    const char* what;
    const char* text;
    std::vector<double> areas;  // of the groups of the union with itself, in order
  } cases[] = {
      {"one-arc circle", "outline\nA 0 0 1000 ccw 1000 0\n", {M_PI * 1e6}},
      {"bow-tie", "outline\nP 0 0\nP 1000 1000\nP 1000 0\nP 0 1000\n", {250000, 250000}},
  };
  for (const auto& c : cases) {
    const std::string file = write("op.txt", c.text);
    const auto r = camtool_run({"geom", "union", file, file});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    POLYGROUP_LIST got;
    std::string error;
    ASSERT_TRUE(read_polygon_text(r.out, got, error)) << error;
    ASSERT_EQ(got.count(), static_cast<int>(c.areas.size())) << c.what << "\n" << r.out;
    int k = 0;
    for (const lPOLYGROUP* g = got.first; g; g = g->next, ++k) {
      EXPECT_EQ(g->polygons->next, nullptr) << c.what << ": a hole\n" << r.out;
      // The lobes are blunted where they meet; the circle's arcs are exact.
      EXPECT_NEAR(g->area(), c.areas[static_cast<size_t>(k)], 1e-3 * c.areas[static_cast<size_t>(k)]) << c.what;
    }
  }
}

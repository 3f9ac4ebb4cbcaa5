#include "platform/converter/dpf_to_gerber.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string convert_ok(const std::string& dpf) {
  std::string gerber, error;
  EXPECT_TRUE(dpf_to_gerber_text(dpf, gerber, error)) << error;
  return gerber;
}

TEST(DpfToGerber, WritesRecordsAndMarkers) {
  const std::string g = convert_ok(
      "U=MIL X0,1Y0,1\r\n;stamp\r\nN304,name=\"GND\"\r\nA10=C,10\r\n F1000,2000 N304 F3,4\r\n"
      "A12=R,50,30,REVERSE\r\n N304 M0,0 D1000,0 C2000,1000,1000,1000,CCW\r\n"
      "A10000=CONTOUR N304 M0,0 D1,0 D1,1 D0,0\r\n M0.25,0.25 D0.5,0.25 D0.25,0.5 D0.25,0.25\r\n"
      "A19=COMPLEX,(\r\n M0,20 D-20,0 D0,-20 D0,20\r\n)\r\n F5,5\r\n");
  for (const char* expected :
       {"%MOIN*%", "%ADD10C,0.010000*%", "X1000000Y2000000D03*", "G04 Netname=GND*\nX3000Y4000D03*",
        "%LPC*%\n%ADD12R,0.050000X0.030000*%", "G04 Netname=GND*\nG01X1000000Y0D01*",
        "G04 Netname=GND*\nG03X2000000Y1000000I0J1000000D01*", "G36*\nX250Y250D02*", "G04 :---QTR:C*",
        "G04 :---QTR:ACPX19*\nD19*"})
    EXPECT_NE(g.find(expected), std::string::npos) << expected << "\n" << g;
  // The flash before the net number has none.
  EXPECT_EQ(g.find("Netname=GND*\nX1000000Y2000000"), std::string::npos);
}

TEST(DpfToGerber, BlocksOnAGridBecomeBlockRecordsOthersCopies) {
  const std::string block = "U=INCH X0,1Y0,1\nA10001=BLOCK,(\nA10=C,0.01\n F1,0\n)\n;***Steps for A10001\n";
  // Two by two steps in the writer's serpentine order: the contents once, a record per step.
  const std::string grid = convert_ok(block + " F0,0 F0.5,0 F0.5,1 F0,1\n;***End of steps for A10001\n");
  EXPECT_NE(grid.find("G04 :---QTR:BLKS*\n%LPD*%\n%ADD10C,0.010000*%\nD10*\nX1000000Y0D03*\n"
                      "G04 :---QTR:BLKF:X0Y0*\nG04 :---QTR:BLKF:X500000Y0*\n"
                      "G04 :---QTR:BLKF:X500000Y1000000*\nG04 :---QTR:BLKF:X0Y1000000*\nG04 :---QTR:BLKE*"),
            std::string::npos)
      << grid;
  // Three steps off any grid: the contents at each.
  const std::string scattered = convert_ok(block + " F0,0 F0,1 F2,1\n;***End of steps for A10001\n");
  EXPECT_EQ(scattered.find("BLK"), std::string::npos);
  for (const char* flash : {"X1000000Y0D03*", "X1000000Y1000000D03*", "X3000000Y1000000D03*"})
    EXPECT_NE(scattered.find(flash), std::string::npos) << flash;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The copies of a block off a grid define their apertures again as the first copy did: written
// once, while a definition that changed in between (another shape, a complex aperture) is written
// again, and every copy selects its aperture.
TEST(DpfToGerber, CopiesWriteOnlyTheApertureDefinitionsThatChanged) {
  const struct {
    const char* name;
    const char* contents;
    size_t round_10, round_20, selections;
  } cases[] = {
      {"one aperture", "A10=C,0.01\n F1,0\n", 1, 0, 3},
      {"two shapes in turn", "A10=C,0.01\n F1,0\nA10=C,0.02\n F2,0\n", 3, 3, 6},
      {"a complex aperture in between", "A10=C,0.01\n F1,0\nA10=COMPLEX,(\n M0,0 D0.1,0 D0.1,0.1 D0,0\n)\n F2,0\n", 3,
       0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string g = convert_ok(std::string("U=INCH X0,1Y0,1\nA10001=BLOCK,(\n") + c.contents +
                                     ")\n;***Steps for A10001\n F0,0 F0,1 F2,1\n;***End of steps for A10001\n");
    EXPECT_EQ(occurrences(g, "%ADD10C,0.010000*%"), c.round_10) << g;
    EXPECT_EQ(occurrences(g, "%ADD10C,0.020000*%"), c.round_20) << g;
    EXPECT_EQ(occurrences(g, "\nD10*\n"), c.selections) << g;
  }
}

TEST(DpfToGerber, StepGridsAreRecognisedOnlyWhenComplete) {
  using STEPS = std::vector<std::pair<int64_t, int64_t>>;
  const struct {
    const char* name;
    STEPS steps;
    bool grid;
    int64_t nx, ny, step_x, step_y;
  } cases[] = {
      {"one step", {{5, 7}}, true, 1, 1, 0, 0},
      {"a row", {{0, 0}, {-10, 0}, {10, 0}}, true, 3, 1, 10, 0},
      {"steps within the rounding of one another", {{0, 0}, {3, 0}}, false, 0, 0, 0, 0},
      {"serpentine 2 x 3",
       {{0, 0}, {4000, 0}, {4000, 3000}, {0, 3000}, {0, 6000}, {4000, 6000}},
       true,
       2,
       3,
       4000,
       3000},
      {"a corner missing", {{0, 0}, {4, 0}, {4, 3}}, false, 0, 0, 0, 0},
      {"uneven spacing", {{0, 0}, {4000, 0}, {9000, 0}}, false, 0, 0, 0, 0},
      {"spacing off by the file's rounding", {{0, 0}, {1001, 0}, {1999, 0}, {3001, 0}}, true, 4, 1, 1000, 0},
      {"spacing off by more", {{0, 0}, {1003, 0}, {2000, 0}}, false, 0, 0, 0, 0},
      {"a step repeated", {{0, 0}, {4, 0}, {4, 0}, {0, 0}}, false, 0, 0, 0, 0},
      {"no steps", {}, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DPF_STEP_GRID grid;
    ASSERT_EQ(dpf_step_grid(c.steps, 2, grid), c.grid);
    if (!c.grid) continue;
    EXPECT_EQ(grid.nx, c.nx);
    EXPECT_EQ(grid.ny, c.ny);
    EXPECT_EQ(grid.step_x, c.step_x);
    EXPECT_EQ(grid.step_y, c.step_y);
  }
}

TEST(DpfToGerber, TextBecomesTextBlockMarkers) {
  const std::string g =
      convert_ok("U=INCH X0,1Y0,1\nA13=C,0.008\n V1,2,(\"AB\"),0.08421,Roman (Hershey),( M0,0 D0.05,0.1)\n");
  EXPECT_NE(g.find("G04 :---QTR:VS:1000000,2000000,84210,0,Um9tYW4gKEhlcnNoZXkp,0,N,0,0*"), std::string::npos) << g;
  EXPECT_NE(g.find("X1050000Y2100000D01*"), std::string::npos);
  EXPECT_NE(g.find("G04 :---QTR:VT:QUI=*\nG04 :---QTR:VE*"), std::string::npos);
}

TEST(DpfToGerber, UnreadableLinesFailNamingTheLine) {
  const struct {
    const char* dpf;
    const char* line;
  } cases[] = {
      {"", "Line 1"},
      {"\x01\x02garbage\xff", "Line 1"},
      {"U=FOOT X0,1Y0,1\n", "Line 1"},
      {"U=INCH X0,1Y0,1\nA10=C,0.01\n F1,zz\n", "Line 3"},
      {"U=INCH X0,1Y0,1\n F1,1\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA10=HEXAGON,1\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA5=C,0.01\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA10=C,0.01\n F99999,0\n", "Line 3"},
      {"U=INCH X0,1Y0,1\nA10001=BLOCK,(\nA10=C,0.01\n F1,0\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA19=COMPLEX,(\n M0,0 D1,0\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA13=C,0.01\n V1,2,(\"AB\n", "Line 3"},
      {"U=INCH X0,1Y0,1\nA13=C,0.01\n M0,0 C1,1,0\n", "Line 3"},
      {"U=INCH X0,1Y0,1\nN1,name=\"A*B\"\nA13=C,0.01\n N1 F0,0\n", "Line 4"},
      // Cut counts no thermal aperture holds.
      {"U=INCH X0,1Y0,1\nA10=THERMAL,0.1,0.06,0.015,9,45,RS\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA10=THERMAL,0.1,0.06,0.015,0,45,RS\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA10=THERMAL,0.1,0.06,0.015,2.5,45,RS\n", "Line 2"},
      {"U=INCH X0,1Y0,1\nA10=THERMAL,0,0,0,3,45,RS\n", "Line 2"},
  };
  for (const auto& c : cases) {
    std::string gerber, error;
    EXPECT_FALSE(dpf_to_gerber_text(c.dpf, gerber, error)) << c.dpf;
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.dpf << " -> " << error;
  }
}

TEST(DpfToGerber, MissingFileFailsWithoutOutput) {
  DPF_CONVERSION request;
  request.input_path = "/nonexistent/board.dpf";
  EXPECT_FALSE(DPFToExtendedGerber(request));
  EXPECT_TRUE(request.output_path.empty());
  EXPECT_FALSE(request.error_text.empty());
}

}  // namespace

namespace {

// Shapes the writer rounds at its decimals, and the order of records the reader depends on.
TEST(DpfToGerber, AperturesKeepTheirShapeThroughTheFileDecimals) {
  const struct {
    const char* dpf_aperture;
    const char* expected;
  } cases[] = {
      // An odd obround: the radius is half the smaller side rounded up.
      {"A10=BOX,0.057087,0.011811,R=0.005906", "%ADD10O,0.057087X0.011811*%"},
      {"A10=BOX,0.45999,0.25999,R=0.13", "%ADD10O,0.459990X0.259990*%"},
      // Sized across flats in DPF, by the circumscribed circle in Gerber.
      {"A10=O,0.05", "%ADD10P,0.054120X8X22.5*%"},
      // A rounded box is the system's rounded rectangle, defined by its comment; with no radius a
      // rectangle.
      {"A10=BOX,0.1,0.05,R=0.01,REVERSE", "G04:---MVTenv:A010:17,0.100000,0.050000,0.010000*\n%LPC*%\nD10*"},
      {"A10=BOX,0.1,0.05,R=0", "%ADD10R,0.100000X0.050000*%"},
      // The polarity comes before the outlines: a change of it would add them as elements.
      {"A10=COMPLEX,(\n M0,0 D1,0 D1,1 D0,0\n),REVERSE", "%LPC*%\nG36*"},
      // Four cuts are the thermal primitive; three are a ring with its cuts cleared from the centre,
      // the first at the angle, and the aperture comment that keeps the count comes first.
      {"A10=THERMAL,0.1,0.06,0.015,4,45,RS", "%AMTH10*7,0,0,0.100000,0.060000,0.015000,45.000000*%"},
      {"A10=THERMAL,0.1,0.06,0.015,3,30,RS",
       "G04:---MVTenv:A010:5,0.100000,0.015000,0.060000,3,30.000000*\n%AMTH10*1,1,0.100000,0,0*1,0,0.060000,0,0*"
       "20,0,0.015000,0,0,0.043301,0.025000,0*20,0,0.015000,0,0,-0.043301,0.025000,0*"
       "20,0,0.015000,0,0,0.000000,-0.050000,0*%"},
  };
  for (const auto& c : cases) {
    const std::string g = convert_ok(std::string("U=INCH X0,1Y0,1\n") + c.dpf_aperture + "\n F0,0\n");
    EXPECT_NE(g.find(c.expected), std::string::npos) << c.dpf_aperture << "\n" << g;
  }
}

}  // namespace

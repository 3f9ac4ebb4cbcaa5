// The Gerber reader: coordinate formats, D codes, arcs, regions, polarity levels, step and repeat,
// modal flashes, end of program, includes, parameters it does not interpret, and bad input.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "formats/tests/gerber_test_support.h"
#include "model/poly_ops.h"
#include "platform/headless/headless_cancel.h"
#include "utility/exceptions.h"

namespace {

using Lines = std::vector<std::string>;

const char* const INCH_24 = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*\n";

}  // namespace

TEST_F(GerberTest, CoordinateFormatsGiveDatabaseUnits) {
  struct CASE {
    const char* header;
    const char* block;
    const char* pad;
  } cases[] = {
      {"%FSTAX24Y24*%%MOIN*%", "X12Y05D03*", "PAD D10 12000000 5000000"},        // trailing zeros omitted: whole inches
      {"%FSLAX24Y24*%%MOIN*%", "X12Y5D03*", "PAD D10 1200 500"},                 // leading zeros omitted: 0.0012 inch
      {"%FSLAX24Y24*%%MOIN*%", "X1.5Y-0.25D03*", "PAD D10 1500000 -250000"},     // a decimal point whatever the format
      {"%FSLAX33Y33*%%MOMM*%", "X25400Y-12700D03*", "PAD D10 1000000 -500000"},  // millimetres into an inch job
      {"%FSLAX26Y26*%%MOIN*%", "X+000001Y2D03*", "PAD D10 1 2"},
      {"%FSTAX23Y23*%%MOMM*%", "X254Y0D03*", "PAD D10 1000000 0"},  // 25.4 mm padded to 2.5 digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + std::string(c.block));
    ASSERT_TRUE(read_text(std::string(c.header) + "%ADD10C,0.01*%D10*\n" + c.block + "\nM02*\n"));
    EXPECT_EQ(element_lines(), Lines{std::string("level=1 ") + c.pad + " net=-64"});
    clear_database(true, false);
  }
}

TEST_F(GerberTest, IncrementalCoordinatesAccumulate) {
  ASSERT_TRUE(read_text("%FSLIX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X10000Y0D03*X10000D03*Y-5000D03*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 1000000 0 net=-64", "level=1 PAD D10 2000000 -500000 net=-64",
                                    "level=1 PAD D10 2000000 0 net=-64"}));
}

TEST_F(GerberTest, UnitsAndMetricJob) {
  set_unit_globals(UNIT_MM);
  ASSERT_TRUE(read_text("%FSLAX24Y24*%%MOMM*%%MOIN*%%MOXX*%%ADD10C,0.01*%D10*X10000Y0D03*M02*"));
  // MOIN switched the file to inch (2,540,000 units of a metric job); MOXX changed nothing.
  EXPECT_EQ(element_lines(), Lines{"level=1 PAD D10 2540000 0 net=-64"});
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 25400);
}

TEST_F(GerberTest, DCodesMovesAndRectangles) {
  // D0 is a move; D09 with U and V flashes a rectangle from the point.
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X10000Y0D0*X20000D01*X0Y0U10000V20000D09*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 POLY closed 0,0 1000000,0 1000000,2000000 0,2000000 net=-64",
                                    "level=1 TRACE D10 1000000 0 2000000 0 net=-64"}));
}

TEST_F(GerberTest, LowDCodesOnlyWhenAllowed) {
  const std::string file = "%FSLAX24Y24*%%MOIN*%%ADD05C,0.02*%D05*X10000Y0D03*M02*";
  ASSERT_TRUE(read_text(file));  // the question is answered Yes: the block goes on without the aperture
  EXPECT_TRUE(box_mentions("Invalid D code"));
  EXPECT_EQ(aperture_by_dcode(5), nullptr);
  clear_database(true, false);
  import_options.flags |= IMPF_LOW_DCODES_ALLOWED;
  ASSERT_TRUE(read_text(file));
  EXPECT_EQ(element_lines(), Lines{"level=1 PAD D5 1000000 0 net=-64"});
  EXPECT_EQ(aperture_by_dcode(5)->shape.first_size, 20000);
}

TEST_F(GerberTest, ArcsInBothQuadrantModes) {
  struct CASE {
    const char* blocks;
    const char* arc;
  } cases[] = {
      // Single quadrant: unsigned J1 from (0,1) to (1,0) clockwise means a centre at the origin.
      {"G74*X0Y10000D02*G02X10000Y0I0J10000D01*", "ARC D10 centre=0,0 r=1000000 start=0,1000000 end=1000000,0 q=0x00"},
      // All quadrants: a move back to the start is a full circle.
      {"G75*X10000Y0D02*G03X10000Y0I-10000J0D01*", "ARC D10 centre=0,0 r=1000000 start=1000000,0 end=1000000,0 q=0x3F"},
      // Counter-clockwise three quarters from +x to -y: stored clockwise (crossing -x and +y) with
      // the reversed bit.
      {"G75*X10000Y0D02*G03X0Y-10000I-10000J0D01*",
       "ARC D10 centre=0,0 r=1000000 start=0,-1000000 end=1000000,0 q=0x2C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    ASSERT_TRUE(read_text(std::string(INCH_24) + c.blocks + "M02*"));
    EXPECT_EQ(element_lines(), Lines{std::string("level=1 ") + c.arc + " net=-64"});
    clear_database(true, false);
  }
}

TEST_F(GerberTest, ZeroLengthDrawsAndArcsBecomePads) {
  // A zero-length draw and a zero-length arc in single-quadrant mode (which has no sweep) flash the
  // aperture under the factory setting; a draw that moves stays a trace.
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X5000Y5000D02*X5000Y5000D01*G74*G02X5000Y5000I5000J0D01*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 500000 500000 net=-64", "level=1 PAD D10 500000 500000 net=-64"}));
  clear_database(true, false);
  import_options.zero_length_draws = ZERO_LENGTH_IGNORE;
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X5000Y5000D02*X5000Y5000D01*M02*"));
  EXPECT_TRUE(element_lines().empty());
}

TEST_F(GerberTest, RegionsCloseAtMovesAndG37) {
  // G36, D02 to a new point, D01 ..., D02 elsewhere, D01 ..., G37: two polygons.
  ASSERT_TRUE(read_text(std::string(INCH_24) +
                        "G36*X0Y0D02*X10000D01*Y10000D01*X0D01*X20000Y0D02*X30000D01*Y10000D01*G37*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 POLY closed 0,0 1000000,0 1000000,1000000 0,1000000 net=-64",
                                    "level=1 POLY closed 2000000,0 3000000,0 3000000,1000000 net=-64"}));
}

TEST_F(GerberTest, RegionWithCircularCutInKeepsItsHole) {
  ASSERT_TRUE(read_file(test_data("gerber-features/regions/region-with-arc-cut-in.gbr")));
  // The full circle in the contour is asked about (a zero-length arc?); unanswered it stays.
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("---WARNING---\nFull circle (zero length arc) encountered in G36 contour\n", 0), 0u)
      << boxes()[0];
  ASSERT_EQ(element_dbs[0].layers[1].first->first->type, EL_POLYGON);
  const auto* rec = static_cast<const POLY_REC*>(element_dbs[0].layers[1].first->first->first);
  // A 1.0 x 0.8 inch square less the circle of radius 0.3 inch that the cut-in draws.
  const double expected = 1e6 * 0.8e6 - M_PI * 0.3e6 * 0.3e6;
  EXPECT_NEAR(std::fabs(rec->group.area()), expected, expected * 1e-4);
}

TEST_F(GerberTest, PolarityChangesMakeLevels) {
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X0Y0D03*%LPC*%X1000D03*%LPC*%X2000D03*%LPD*%X3000D03*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 0 0 net=-64", "level=2 PAD D10 100000 0 net=-64",
                                    "level=2 PAD D10 200000 0 net=-64", "level=3 PAD D10 300000 0 net=-64"}));
}

TEST_F(GerberTest, StepAndRepeatBlocks) {
  ASSERT_TRUE(read_text(std::string(INCH_24) + "%SRX3Y2I1.0J0.5*%X0Y0D03*%SR*%X5000Y0D03*M02*"));
  const Lines lines = element_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "level=1 PAD D10 500000 0 net=-64");
  EXPECT_EQ(lines[1].substr(0, 25), "level=1 sr[3x2 1000000,50");
  EXPECT_NE(lines[1].find("] PAD D10 0 0"), std::string::npos);
  EXPECT_TRUE(insert_sr_stack.empty());
}

TEST_F(GerberTest, RepeatedAndModalFlashes) {
  const std::string blocks = std::string(INCH_24) + "X1000Y0D03*X1000Y0D03*X2000Y0*M02*";
  // Factory settings keep repeated flashes; the modal flash is asked about and made.
  ASSERT_TRUE(read_text(blocks));
  EXPECT_EQ(element_lines().size(), 3u);
  EXPECT_TRUE(box_mentions("Following a flash"));
  EXPECT_TRUE(import_options.flags & IMPF_D03_MODAL);
  clear_database(true, false);
  import_options.flags &= ~IMPF_KEEP_REPEATED_FLASHES;
  ASSERT_TRUE(read_text(blocks));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 100000 0 net=-64", "level=1 PAD D10 200000 0 net=-64"}));
}

// With only one of consecutive flashes kept, a flash after a change of polarity, image level or
// step-and-repeat block is no repeat: it erases or draws again what the one before drew.
TEST_F(GerberTest, TheRepeatedFlashFilterStartsAfreshAtEveryChange) {
  import_options.flags &= ~IMPF_KEEP_REPEATED_FLASHES;
  const struct {
    const char* blocks;
    Lines expected;
  } cases[] = {
      {"X1000Y0D03*%LPC*%X1000Y0D03*", {"level=1 PAD D10 100000 0 net=-64", "level=2 PAD D10 100000 0 net=-64"}},
      // A negative image starts the next layer.
      {"X1000Y0D03*%IPNEG*%X1000Y0D03*",
       {"level=1 PAD D10 100000 0 net=-64", "EL db=0 layer=2 level=1 PAD D10 100000 0 net=-64"}},
      {"%LPD*%X1000Y0D03*%LPD*%X1000Y0D03*", {"level=1 PAD D10 100000 0 net=-64"}},  // no change: a repeat
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    ASSERT_TRUE(read_text(std::string(INCH_24) + c.blocks + "M02*"));
    EXPECT_EQ(element_lines(), c.expected);
    clear_database(true, false);
  }
  // A new step-and-repeat block: the flash inside it is stored with the block.
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X1000Y0D03*%SRX2Y1I1.0J0*%X1000Y0D03*%SR*%M02*"));
  const Lines lines = element_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "level=1 PAD D10 100000 0 net=-64");
  EXPECT_NE(lines[1].find("] PAD D10 100000 0"), std::string::npos) << lines[1];
}

namespace {
int end_of_program_calls = 0;
bool stop_at_end_of_program() {
  ++end_of_program_calls;
  return true;
}
}  // namespace

TEST_F(GerberTest, EndOfProgramAndEndOfFile) {
  // M02 calls the callback, which may end the file; M30 ends it always.
  end_of_program_calls = 0;
  current_import_file = IMPORT_FILE();
  current_import_file.path = folder_ / "m02.gbr";
  write_test_file(current_import_file.path, std::string(INCH_24) + "X0Y0D03*M02*X1000Y0D03*M02*");
  ASSERT_TRUE(ReadGerberFile(stop_at_end_of_program, 0, 0));
  commit_new_elements_quiet(false, true);
  EXPECT_EQ(end_of_program_calls, 1);
  EXPECT_EQ(element_lines(), Lines{"level=1 PAD D10 0 0 net=-64"});
  clear_database(true, false);
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X0Y0D03*M30*X1000Y0D03*"));
  EXPECT_EQ(element_lines(), Lines{"level=1 PAD D10 0 0 net=-64"});
}

TEST_F(GerberTest, LineEndsEndBlocksWhenTheFileHasNoAsterisks) {
  const std::string text = "G90\nD10\nX010000Y000000D02\nX020000Y000000D01\nX020000Y010000D01\nM02\n";
  import_options.end_of_block = END_OF_BLOCK_AUTO;
  import_options.coord_format = {CF_ABSOLUTE, 2, 4};  // trailing zeros omitted, as RS-274-D data often is
  ASSERT_TRUE(read_text(text));
  EXPECT_EQ(element_lines(), (Lines{"level=1 TRACE D10 1000000 0 2000000 0 net=-64",
                                    "level=1 TRACE D10 2000000 0 2000000 1000000 net=-64"}));
}

TEST_F(GerberTest, CommentsResetTheInterpolationAndHandBackTheirGCode) {
  // The comment run ends at G03, which the block keeps; the G04 in front made the mode linear again.
  ASSERT_TRUE(read_text(std::string(INCH_24) +
                        "G75*X10000Y0D02*G02*G04 first*G04 second*G03X0Y10000I-10000J0D01*G04 again*X0Y20000D01*M02*"));
  const Lines lines = element_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 26), "level=1 ARC D10 centre=0,0");
  EXPECT_EQ(lines[1], "level=1 TRACE D10 0 1000000 0 2000000 net=-64");
}

TEST_F(GerberTest, PercentInsideACommentIsCommentText) {
  // X2 attributes written as comments, in the form EAGLE 9 writes them: the '%' of each is comment
  // text (also a closing '%' after the comment's '*'), and the system's own "G04%...%*" form keeps
  // its framing beside them.
  const std::string text =
      "G04 EAGLE Gerber X2 export*\n"
      "G04 #@! %TF.Part,Single*\n"
      "G04 #@! %TF.FileFunction,Copper,L1,Top*\n"
      "G04 #@! %TF.FilePolarity,Positive*%\n"
      "G04 #@! %TF.GenerationSoftware,Autodesk,EAGLE,9.6.2*%\n"
      "%FSLAX34Y34*%\n%MOMM*%\n%LPD*%\n"
      "G04 #@! TA.AperFunction,Conductor*\n"
      "%ADD10C,0.254000*%\n"
      "G04 #@! TD.AperFunction*\n"
      "G04 #@! TA.AperFunction,ComponentPad*\n"
      "%ADD11R,1.524000X1.524000*%\n"
      "G04 #@! TD.AperFunction*\n"
      "G04%plain text, 100% of it%*\n"
      "D10*\nX254000Y0D02*\nX508000Y0D01*\n"
      "D11*\nX0Y254000D03*\n"
      "M02*\n";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  ASSERT_TRUE(read_text(text, "eagle_x2.gbr"));
  EXPECT_EQ(element_lines(),
            (Lines{"level=1 PAD D11 0 1000000 net=-64", "level=1 TRACE D10 1000000 0 2000000 0 net=-64"}));
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  EXPECT_EQ(last_error_number, 0);
}

TEST_F(GerberTest, IncludedFilesAndIncludeLoops) {
  write_test_file(folder_ / "sub.gbr", "X1000Y0D03*\n");
  ASSERT_TRUE(read_text(std::string(INCH_24) + "X0Y0D03*\n%IFsub.gbr*%\nX2000Y0D03*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 0 0 net=-64", "level=1 PAD D10 100000 0 net=-64",
                                    "level=1 PAD D10 200000 0 net=-64"}));
  clear_database(true, false);
  // A file that includes itself through another stops with an error instead of reading forever.
  write_test_file(folder_ / "a.gbr", "X1000Y0D03*\n%IFloop.gbr*%\n");
  EXPECT_FALSE(read_text(std::string(INCH_24) + "%IFa.gbr*%M02*", "loop.gbr"));
  EXPECT_EQ(last_error_number, 42);
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_TRUE(element_dbs[0].is_empty());
}

TEST_F(GerberTest, ParametersNotInterpretedAreReported) {
  ASSERT_TRUE(read_text(
      std::string(INCH_24) +
      "%TF.FileFunction,Copper,L1,Top*%%TA.AperFunction,SMDPad*%%TD*%%LMXY*%%ABD100*%X0Y0D03*%AB*%%LMN*%M02*"));
  const Lines shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("LM, AB"), std::string::npos);
  EXPECT_NE(last_message_code, 0);
  clear_database(true, false);
  platform::headless_ui().reset();
  ASSERT_TRUE(read_text(std::string(INCH_24) + "%TF.Part,Single*%%TO.N,GND*%X0Y0D03*M02*"));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(GerberTest, ImageParameters) {
  // Mirror in x, a quarter turn, scale and offset apply to every point in that order of the transform.
  ASSERT_TRUE(
      read_text("%FSLAX24Y24*%%MOIN*%%MIA1B0*%%ADD10C,0.01*%D10*X10000Y20000D03*%MIA0*%%IR90*%X10000Y0D03*"
                "%IR0*%%SFA2B3*%X10000Y10000D03*%SFA1B1*%%OFA1.0B0*%X0Y0D03*M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 -1000000 2000000 net=-64", "level=1 PAD D10 0 1000000 net=-64",
                                    "level=1 PAD D10 1000000 0 net=-64", "level=1 PAD D10 2000000 3000000 net=-64"}));
}

TEST_F(GerberTest, NegativeImageMarksTheLayer) {
  ASSERT_TRUE(read_text(std::string(INCH_24) + "%IPNEG*%X0Y0D03*M02*"));
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_NEGATIVE);
  EXPECT_EQ(element_lines().size(), 1u);
}

// A file's LP says which of its elements are clear; the layer's scratch attribute says which of its
// levels are (level 1 on a scratch layer). Read into a scratch layer, as an environment sets it up
// before its files are read, each element must land on a level of its own polarity: the levels of
// the scratch column are those of the paint column with clear and dark swapped. Without LP the
// elements take the layer's first level, whatever that is; a negative image's polarity goes by its
// first elements, wherever they lie.
TEST_F(GerberTest, PolarityLevelsFollowTheScratchAttributeOfTheLayer) {
  const struct {
    const char* body;
    std::vector<int> paint, scratch;  // the levels of the flashes at X = 0, 0.1, 0.2 inch
  } cases[] = {
      {"%LPC*%X0Y0D03*%LPD*%X1000D03*", {2, 3}, {1, 2}},
      {"%LPD*%X0Y0D03*%LPC*%X1000D03*%LPD*%X2000D03*", {1, 2, 3}, {2, 3, 4}},
      {"%LPC*%X0Y0D03*%LPC*%X1000D03*", {2, 2}, {1, 1}},
      {"X0Y0D03*X1000D03*", {1, 1}, {1, 1}},
      // Stored before the first LP (a definition ends the program), the first flash sets the polarity.
      {"%IPNEG*%X0Y0D03*%ADD11C,0.02*%%LPD*%X1000D03*%LPC*%X2000D03*", {1, 1, 2}, {1, 1, 2}},
  };
  for (const auto& c : cases)
    for (const bool scratch : {false, true}) {
      SCOPED_TRACE(std::string(c.body) + (scratch ? " on a scratch layer" : ""));
      clear_database(true, false);
      if (scratch) layer_attrs[1].cfg.state |= LAYER_SCRATCH;
      ASSERT_TRUE(read_text(std::string(INCH_24) + c.body + "M02*"));
      Lines want, got;
      const std::vector<int>& levels = scratch ? c.scratch : c.paint;
      for (size_t i = 0; i < levels.size(); ++i) want.push_back(str_printf("level=%d x=%zu", levels[i], i * 100000));
      for (const std::string& line : element_lines()) {
        std::istringstream words(line);
        std::string level, pad, dcode, x;
        words >> level >> pad >> dcode >> x;
        got.push_back(level + " x=" + x);
      }
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
      EXPECT_EQ((layer_attrs[1].cfg.state & LAYER_SCRATCH) != 0, scratch);
    }
}

TEST_F(GerberTest, ApertureRedefinedInTheFileGetsANewDCode) {
  // The flashes made before the redefinition keep their shape; the new shape gets a D code of its
  // own at the end of the file. A failed file leaves neither behind.
  const std::string text = std::string(INCH_24) + "X0Y0D03*%ADD10R,0.02X0.02*%D10*X1000Y0D03*";
  ASSERT_TRUE(read_text(text + "M02*"));
  EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D10 0 0 net=-64", "level=1 PAD D100 100000 0 net=-64"}));
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);
  EXPECT_EQ(aperture_by_dcode(100)->shape.type, SHAPE_SQUARE);
  clear_database(true, false);
  const std::string before = golden_listing();
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  EXPECT_FALSE(read_text(text + "X1"));
  EXPECT_EQ(golden_listing(), before);
}

// ---- Bad input ----------------------------------------------------------------------------------

TEST_F(GerberTest, BadInputLeavesTheJobAsItWas) {
  // A job with data and apertures of its own; the bad file redefines D10 and defines D11.
  ASSERT_TRUE(read_text("%FSLAX24Y24*%%MOIN*%%ADD10C,0.05*%D10*X0Y0D03*X1000Y0D01*M02*", "good.gbr"));
  const std::string before = golden_listing();
  std::mt19937 random(12345);
  std::string noise;
  for (int k = 0; k < 4096; ++k) noise += static_cast<char>(random() & 0xFF);
  const std::string start = "%FSLAX24Y24*%%MOIN*%%ADD10R,0.1X0.2*%%ADD11C,0.01*%D11*X0Y0D03*X1000Y1000D01*D10*X0Y0D03*";
  struct CASE {
    const char* what;
    std::string text;
    int error;
  } cases[] = {
      {"truncated inside a block", start + "X2000Y20", 33},
      {"truncated inside a parameter block", start + "%ADD12C,0.0", 33},
      {"coordinate beyond the database", start + "X123456789012345678901234567890Y0D03*M02*", 4},
      {"step and repeat of 25 million copies", start + "%SRX5000Y5000I0.1J0.1*%X0Y0D03*M02*", 74},
  };
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    last_error_number = 0;
    EXPECT_FALSE(read_text(c.text, "bad.gbr"));
    EXPECT_EQ(last_error_number, c.error);
    EXPECT_TRUE(element_dbs[2].is_empty());
    EXPECT_TRUE(element_dbs[3].is_empty());
    EXPECT_EQ(golden_listing(), before);
  }
  // Random bytes: each bad block is read past (it costs only itself), its error told and counted.
  last_error_number = 0;
  read_text(start + noise, "noise.gbr");
  EXPECT_GT(errors_passed_over, 0);
  last_error_number = 0;
}

// A bad aperture definition costs only itself: the read goes on, the elements of the other
// apertures are kept, and the definition is left out (an undefined macro becomes the default
// custom aperture).
TEST_F(GerberTest, BadDefinitionsAreSkippedAndTheRestRead) {
  const std::string start = "%FSLAX24Y24*%%MOIN*%%ADD11C,0.01*%D11*X0Y0D03*";
  const struct {
    const char* what;
    std::string text;
    uint8_t d12_type;
  } cases[] = {
      {"macro with a syntax error", "%AMBAD*1,1,(0.5,0,0*%" + start + "%ADD12BAD*%", SHAPE_UNDEFINED},
      {"undefined macro", start + "%ADD12NOTHERE,0.1*%", SHAPE_CUSTOM},
      {"variable beyond $50", "%AMV*1,1,$51,0,0*%" + start + "%ADD12V*%", SHAPE_UNDEFINED},
      {"modifiers that cannot be read", start + "%ADD12C,0.01Q*%", SHAPE_UNDEFINED},
      {"no such shape", start + "%ADD12Z,0.01*%", SHAPE_UNDEFINED},
  };
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    last_error_number = 0;
    ASSERT_TRUE(read_text(c.text + "D12*X1000Y0D03*D11*X2000Y0D03*M02*"));
    EXPECT_EQ(last_error_number, 0);
    EXPECT_EQ(element_lines(), (Lines{"level=1 PAD D11 0 0 net=-64", "level=1 PAD D11 200000 0 net=-64",
                                      "level=1 PAD D12 100000 0 net=-64"}));
    EXPECT_EQ(aperture_by_dcode(12)->shape.type, c.d12_type);
    clear_database(true, false);
  }
}

// A bad block costs only itself where the answer is "go on": the window's Yes reads on, and so does
// the Batch mode, which tells the error and counts it; the window's No drops the file.
TEST_F(GerberTest, ABadBlockCostsOnlyThatBlockWhenTheAnswerIsGoOn) {
  const std::string text = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D02*X1000Y0D01*G99*X1000Y1000D01*M02*";
  const struct {
    const char* what;
    int8_t mode;
    platform::BoxAnswer answer;
    bool read;
    int passed_over;
  } cases[] = {
      {"the window, Yes", MESSAGES_INTERACTIVE, platform::BoxAnswer::yes, true, 0},
      {"the window, No", MESSAGES_INTERACTIVE, platform::BoxAnswer::no, false, 0},
      {"Batch", MESSAGES_BATCH, platform::BoxAnswer::no, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MESSAGES_MODE_SCOPE mode(c.mode);
    platform::headless_ui().reset();
    platform::headless_ui().queue_answer(c.answer);
    last_error_number = 0;
    EXPECT_EQ(read_text(text), c.read);
    EXPECT_EQ(errors_passed_over, c.passed_over);
    const Lines kept{"level=1 TRACE D10 0 0 100000 0 net=-64", "level=1 TRACE D10 100000 0 100000 100000 net=-64"};
    EXPECT_EQ(element_lines(), c.read ? kept : Lines{});
    EXPECT_EQ(last_error_number, c.read ? 0 : 1);
    clear_database(true, false);
  }
  platform::headless_ui().reset();
  last_error_number = 0;
}

TEST_F(GerberTest, CancelDropsTheFileAndPropagates) {
  std::string text = std::string(INCH_24);
  for (int k = 0; k < 2000; ++k) text += "X" + std::to_string(k) + "Y0D03*\n";
  const std::string path = folder_ / "long.gbr";
  write_test_file(path, text + "M02*");
  current_import_file = IMPORT_FILE();
  current_import_file.path = path;
  platform::headless_cancel().request_cancel();
  EXPECT_THROW(ReadGerberFile(nullptr, 0, 0), USER_CANCEL_EXCEPTION);
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_UNDEFINED);
}

// ---- Every public file ------------------------------------------------------------------------------

TEST_F(GerberTest, EveryPublicFileReadsWithoutAnError) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  int files = 0;
  for (const char* folder : {"gerber-features", "gerber-format-examples", "gerber-regions"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test_data(folder))) {
      if (entry.path().extension() != ".gbr") continue;
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      ++files;
      status_line_text.clear();
      last_error_number = 0;
      ASSERT_TRUE(read_file(path));
      EXPECT_EQ(last_error_number, 0);
      const std::string text = read_test_file(path);
      bool unread = false;
      for (const char* p : {"%AB", "%LM", "%LR", "%LS"}) unread = unread || text.find(p) != std::string::npos;
      EXPECT_EQ(status_line_text.find("not interpreted") != std::string::npos, unread);
      clear_database(true, false);
    }
  }
  EXPECT_EQ(files, 118);
}

// ---- Golden listings ------------------------------------------------------------------------------

TEST_F(GerberTest, GoldenListings) {
  // Macros of every primitive and their rotations, regions with arcs and cut-ins, step and repeat,
  // polarity changes. LUMORA_UPDATE_GOLDEN=1 writes the listings instead of comparing.
  const char* const files[] = {
      "gerber-features/macro-primitives/circle-primitive.gbr",
      "gerber-features/macro-primitives/vector-primitive.gbr",
      "gerber-features/macro-primitives/rotated-vector-primitive.gbr",
      "gerber-features/macro-primitives/center-rect-primitive.gbr",
      "gerber-features/macro-primitives/rotated-center-rect-primitive.gbr",
      "gerber-features/macro-primitives/lower-left-rect-primitive.gbr",
      "gerber-features/macro-primitives/rotated-lower-left-rect-primitive.gbr",
      "gerber-features/macro-primitives/outline-primitive.gbr",
      "gerber-features/macro-primitives/rotated-outline-primitive.gbr",
      "gerber-features/macro-primitives/polygon-primitive.gbr",
      "gerber-features/macro-primitives/rotated-polygon-primitive.gbr",
      "gerber-features/macro-primitives/moire-primitive.gbr",
      "gerber-features/macro-primitives/rotated-moire-primitive.gbr",
      "gerber-features/macro-primitives/thermal-primitive.gbr",
      "gerber-features/macro-primitives/rotated-thermal-primitive.gbr",
      "gerber-format-examples/SMD_prim_20.gbr",
      "gerber-format-examples/SMD_prim_21.gbr",
      "gerber-format-examples/sample_macro.gbr",
      "gerber-features/macros/clear-with-thermal.gbr",
      "gerber-features/regions/region-with-arcs.gbr",
      "gerber-features/regions/region-with-arc-cut-in.gbr",
      "gerber-features/regions/region-with-cut-in-line.gbr",
      "gerber-regions/example_cutin_multiple.gbr",
      "gerber-regions/example_outline_with_arcs.gbr",
      "gerber-features/step-repeats/multi-polarity.gbr",
      "gerber-features/step-repeats/multi-polarity-over-self.gbr",
      "gerber-format-examples/2-13-2_Polarities_and_Apertures.gbr",
      "gerber-regions/example_level_holes.gbr",
  };
  const bool update = std::getenv("LUMORA_UPDATE_GOLDEN") != nullptr;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(read_file(test_data(file)));
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string golden = test_data("golden/" + name.substr(0, name.size() - 4) + ".txt");
    if (update) write_test_file(golden, golden_listing());
    else EXPECT_EQ(golden_listing(), read_test_file(golden));
    clear_database(true, false);
  }
}

// Single-quadrant offsets are unsigned: of the four candidate centres, the one that is as far from
// both ends and sweeps at most a quarter turn is taken, also when the ends share a coordinate.
TEST_F(GerberTest, SingleQuadrantArcsTakeTheCentreOfAQuarterTurn) {
  for (const char* name : {"single-quadrant-I-to-II", "single-quadrant-II-to-III", "single-quadrant-III-to-IV",
                           "single-quadrant-IV-to-I"}) {
    clear_database(true, false);
    ASSERT_TRUE(read_file(test_data(std::string("gerber-features/arc-strokes/") + name + ".gbr"))) << name;
    std::vector<lPOINT> centres;
    for (const SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
      for (const EL_BUCKET* b = s->first; b; b = b->next)
        for (const EL_REC* r = b->first; b->type == EL_ARC && r; r = r->next) {
          const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
          const double rs = std::hypot(a.x1, a.y1), re = std::hypot(a.x2, a.y2);
          EXPECT_NEAR(rs, re, 1.5) << name;
          EXPECT_LE(arc_segment(a).sweep_angle(), M_PI / 2 + 1e-6) << name;
          centres.push_back({a.cx, a.cy});
        }
    EXPECT_EQ(centres.size(), 2u) << name;
    if (std::string(name) == "single-quadrant-I-to-II") {
      // The file's expected picture: radius 0.4717 about (0, -0.4) and about the origin.
      std::sort(centres.begin(), centres.end(), [](const lPOINT& p, const lPOINT& q) { return p.y < q.y; });
      EXPECT_EQ(centres, (std::vector<lPOINT>{{0, -400000}, {0, 0}}));
    }
  }
}

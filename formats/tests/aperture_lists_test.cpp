/*
 * Checks how apertures reach the global aperture table from comments and list files rather than
 * from AD statements. The narrower tests call one reader function directly, some drawing their
 * comments from a scripted queue; the later ones write small Gerber files and run a whole import,
 * so the same records also pass through the Gerber reader. Results are read back from shared
 * globals: the aperture table, the coordinate format, the last error number and the queue of
 * linked files. A test must therefore set these up before the call and put back what the fixture
 * does not.
 */
#include "formats/aperture_lists.h"

#include <gtest/gtest.h>

#include <deque>

#include "formats/aperture_output.h"
#include "formats/gerber_reader.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

// The fixture restores the coordinate format and the database after each test. The comment source,
// the current import file and the current aperture are not covered, so the tests that set them
// reset them at their end.
class ApertureLists : public ::testing::Test {
 protected:
  // The format decides the unit in which environment comments are measured, so each test starts
  // from the default one.
  void SetUp() override { SetCoordinateFormat(COORD_FORMAT{}); }
  void TearDown() override {
    SetCoordinateFormat(COORD_FORMAT{});
    clear_database(true, false);
  }
  // The comments that follow, as the Gerber reader would hand them over.
  static void comments(std::vector<std::string> texts) {
    // The source is called after this function has returned, so the lambda shares ownership of the
    // queue. It hands out one comment per call and returns false once the queue is empty.
    auto queue = std::make_shared<std::deque<std::string>>(texts.begin(), texts.end());
    set_comment_source([queue](std::string& out) {
      if (queue->empty()) return false;
      out = queue->front();
      queue->pop_front();
      return true;
    });
  }
  // Does not check for a missing aperture: the D code must already have an entry, or the index
  // would be NO_APERTURE.
  static const APERTURE_SHAPE& shape_of(int32_t dcode) { return apertures[dcode_index(dcode)].shape; }
  // A D code without an entry counts as not locked, which keeps NO_APERTURE from being used as an
  // index.
  static bool locked(int32_t dcode) {
    const uint32_t i = dcode_index(dcode);
    return i != NO_APERTURE && (apertures[i].flags & APF_LOCKED);
  }
};

}  // namespace

// The return value tells whether the text is an environment comment at all, not whether it changed
// anything: the comments for D13 and D5 below return true and define nothing.
TEST_F(ApertureLists, EnvironmentCommentsPinTheSystemsOwnApertureTypes) {
  EXPECT_FALSE(read_environment_comment("just a comment", 0));
  // The first number is the shape type, the rest are lengths in inches at 1,000,000 units an inch,
  // so 0.05 becomes 50000. The third length lands in first_word. A leading colon and a trailing
  // blank are accepted.
  ASSERT_TRUE(read_environment_comment(":---MVTenv:A010:17,0.05,0.03,0.01 ", 0));
  EXPECT_EQ(shape_of(10).type, SHAPE_ROUNDED_RECT);
  EXPECT_EQ(shape_of(10).first_size, 50000);
  EXPECT_EQ(shape_of(10).second_size, 30000);
  EXPECT_EQ(shape_of(10).first_word, 10000u);
  EXPECT_TRUE(locked(10));

  // A thermal's fields run outer, cut width, inner, cut count, angle, so the cut width stands
  // between the two diameters.
  ASSERT_TRUE(read_environment_comment("---MVTenv:A011:5,0.06,0.01,0.04,4,45.000 ", 0));
  const THERMAL_PARAMS t = THERMAL_PARAMS::from_shape(shape_of(11));
  EXPECT_EQ(shape_of(11).type, SHAPE_THERMAL);
  EXPECT_EQ(t.outer, 60000);
  EXPECT_EQ(t.cut_width, 10000);
  EXPECT_EQ(t.inner, 40000);
  EXPECT_EQ(t.cut_count, 4);

  EXPECT_TRUE(read_environment_comment("---MVTenv:A012:2,0.1", 0));
  EXPECT_TRUE(locked(12)) << "a type the comment does not describe only locks";
  EXPECT_EQ(shape_of(12).type, SHAPE_UNDEFINED);
  EXPECT_TRUE(read_environment_comment("---MVTenv:A013:16", 0));
  EXPECT_FALSE(locked(13)) << "no field: nothing happens";
  EXPECT_TRUE(read_environment_comment("---MVTenv:A005:16,0.05,0.05", 0));
  EXPECT_EQ(dcode_index(5), NO_APERTURE) << "D5 is no aperture D code";

  // Metric files give lengths in centimetres.
  SetCoordinateFormat(COORD_FORMAT{CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE | CF_METRIC, 2, 4});
  // 0.254 cm is 0.1 inch, hence 100000 units, and 0.127 cm is half of that.
  EXPECT_TRUE(read_environment_comment("---MVTenv:A014:8,0.254,0.127", 0));
  EXPECT_EQ(shape_of(14).type, SHAPE_DIAMOND);
  EXPECT_EQ(shape_of(14).first_size, 100000);
  EXPECT_EQ(shape_of(14).second_size, 50000);
}

TEST_F(ApertureLists, ListRecordsBecomeCustomAperturesInListUnits) {
  // The scale is units per list unit: 1,000,000 divided by the number after APR. Without a number
  // it is 1000, so list lengths are mils.
  const double mils = aperture_list_scale("APR");
  EXPECT_EQ(mils, 1000.0);
  EXPECT_EQ(aperture_list_scale("APR,1000000"), 1.0);

  // The standard shapes a list writes come back as those shapes; other records as custom ones.
  const struct {
    const char* record;
    uint8_t type;
    int32_t first, second;
  } standard[] = {
      {"A010:CIR,50", SHAPE_ROUND, 50000, 0},
      {"A010:CIR,50;-CIR,20", SHAPE_ROUND, 50000, 20000},
      {"A010:SQR,60", SHAPE_SQUARE, 60000, 0},
      {"A010:REC,60,40", SHAPE_RECT, 60000, 40000},
      {"A010:REL,30,X-15,Y0,X15,Y0", SHAPE_OBROUND, 60000, 30000},
  };
  for (const auto& c : standard) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(read_aperture_list_record(c.record, mils, "<Embedded>"), 1);
    EXPECT_EQ(shape_of(10).type, c.type);
    EXPECT_EQ(shape_of(10).first_size, c.first);
    EXPECT_EQ(shape_of(10).second_size, c.second);
  }
  std::vector<PRIMITIVE> prims;

  // X and Y place the primitive they follow, scaled like the sizes, and a minus before a primitive
  // gives it polarity 0, which clears.
  EXPECT_EQ(read_aperture_list_record("A011:REC,100,50,X10,Y-20;-CIR,20;SQR,0", mils, "<Embedded>"), 1);
  prims = primitives_of(shape_of(11).data);
  ASSERT_EQ(prims.size(), 2u) << "a square of side 0 adds nothing";
  EXPECT_EQ(prims[0].type, PRIM_RECT);
  EXPECT_EQ(prims[0].width, 100000);
  EXPECT_EQ(prims[0].height, 50000);
  EXPECT_EQ(prims[0].x1, 10000);
  EXPECT_EQ(prims[0].y1, -20000);
  EXPECT_EQ(prims[1].polarity, 0);

  // The outline keeps just the three points given; the closing point is not repeated.
  EXPECT_EQ(read_aperture_list_record("A012:POL,X0,Y0,STR,X100,Y0,STR,X100,Y100", mils, "<Embedded>"), 1);
  prims = primitives_of(shape_of(12).data);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].points, (std::vector<lPOINT>{{0, 0}, {100000, 0}, {100000, 100000}}));

  // DIA decides the shape of the whole record: the circle before it does not turn the result into
  // a custom aperture.
  EXPECT_EQ(read_aperture_list_record("A013:CIR,5;DIA,40", mils, "<Embedded>"), 1);
  EXPECT_EQ(shape_of(13).type, SHAPE_DIAMOND);
  EXPECT_EQ(shape_of(13).first_size, 40000);

  // The result has three values: 1 for a record taken, 0 for a D code that is no aperture, such as
  // D3, and -1 for a record that cannot be read.
  EXPECT_EQ(read_aperture_list_record("A003:CIR,50", mils, "<Embedded>"), 0);
  EXPECT_EQ(read_aperture_list_record("A014:HEX,50", mils, "<Embedded>"), -1);
  EXPECT_EQ(last_error_number, 24);
  EXPECT_EQ(read_aperture_list_record("A015:POL,Y0", mils, "<Embedded>"), -1) << "a POL start without its X";
}

TEST_F(ApertureLists, EmbeddedListRecordsSpanCommentsAndEndAtEoa) {
  // A full stop ends a record, not the end of a comment. The second comment both finishes D10 as
  // CIR,50 and begins D11, which the third completes as REC,10,20.
  comments({"A010:CIR,", "50.A011:REC,10,", "20.", "EOA.", "A012:CIR,5."});
  EXPECT_TRUE(read_embedded_aperture_list(1000.0));
  EXPECT_EQ(shape_of(10).type, SHAPE_ROUND);
  EXPECT_EQ(shape_of(11).type, SHAPE_RECT);
  EXPECT_EQ(shape_of(11).second_size, 20000);
  EXPECT_EQ(dcode_index(12), NO_APERTURE) << "EOA ends the list";
  set_comment_source(nullptr);
}

TEST_F(ApertureLists, ParameterSectionSetsTheFormatAndGuardsTheNextLink) {
  comments({"MODE=ABS;", "ZERO=TRAILING;", "UNIT=MILLIMETERS;", "FORM=3.5;", "FORM=7.1;", "POEX=20;", "NFLG=MERGE;",
            "nothing here", "EOP.", "MODE=INC;"});
  // FORM=7.1 leaves the earlier 3.5 standing, the line without a keyword is passed over, and
  // MODE=INC after EOP is not applied, so the format stays absolute.
  EXPECT_TRUE(read_parameter_section("PAR."));
  EXPECT_EQ(current_coord_format(), (COORD_FORMAT{CF_ABSOLUTE | CF_METRIC | CF_ALL_QUADRANT, 3, 5}));
  EXPECT_EQ(shape_of(20).type, SHAPE_POLYGON);
  EXPECT_TRUE(apertures[dcode_index(20)].flags & APF_OUTLINE);

  TEST_FOLDER folder;
  current_import_file.path = folder / "a.gbr";
  comments({"NEXT=\"" + current_import_file.path + "\";"});
  EXPECT_FALSE(read_parameter_section("PAR."));
  EXPECT_EQ(last_error_number, 128) << "a link to itself";

  // Cleared so that the check for 128 further down cannot be met by the number left from the self
  // link.
  last_error_number = 0;
  comments({"NEXT==\"b.gbr\";", "EOP."});
  EXPECT_TRUE(read_parameter_section("PAR."));
  EXPECT_EQ(next_file_queue, std::vector<std::string>{folder / "b.gbr"});
  // Plays the import moving on to the linked file. The reader still remembers a.gbr from the
  // previous call, which is how it recognises the link back.
  current_import_file.path = folder / "b.gbr";
  comments({"NEXT==\"a.gbr\";", "EOP."});
  EXPECT_FALSE(read_parameter_section("PAR.")) << "a link back into the chain would never end";
  EXPECT_EQ(last_error_number, 128);
  set_comment_source(nullptr);
  current_import_file = IMPORT_FILE();
}

TEST_F(ApertureLists, SubfigureLinesKeepTheirNumber) {
  // Both = and == are accepted. The number is kept in one byte, data[5]: 300 is held at 255 and
  // the unreadable x becomes 0.
  comments({"SUBF==12,7,\"panel.mda\";", "SUBF=13,300,\"big.mda\";", "SUBF=14,x,\"odd.mda\";", "EOP."});
  EXPECT_TRUE(read_parameter_section("PAR."));
  const struct {
    int32_t dcode;
    uint8_t number;
  } cases[] = {{12, 7}, {13, 255}, {14, 0}};
  for (const auto& c : cases) {
    const APERTURE_SHAPE s = shape_of(c.dcode);
    ASSERT_TRUE(is_subfigure_reference(s)) << c.dcode;
    EXPECT_EQ(s.data[5], c.number) << c.dcode;
  }
  set_comment_source(nullptr);
}

TEST_F(ApertureLists, ApertureFilesOfTheListKind) {
  TEST_FOLDER folder;
  write_test_file(folder / "pads.apr", "G04%APR,1000.%*\r\nG04%A010:CIR,20.%*\r\nG04%A011:REC,30,40.%*\r\n");
  // The bare custom shape carries the file name, and the reader looks for that name in
  // aperture_folder. Of the two records in the file the one for the current aperture, D11, is what
  // replaces it.
  APERTURE_SHAPE named;
  make_bare_custom_shape(named, "pads.apr", 100000);
  set_dcode_shape(11, named);
  aperture_folder = folder.path();
  current_aperture = {11, dcode_index(11)};
  std::string message;
  EXPECT_TRUE(ReadApertureListFile(message));
  EXPECT_EQ(message, "D11 loaded from file '" + (folder / "pads.apr") + "' (MDA)");
  EXPECT_EQ(shape_of(11).type, SHAPE_RECT);
  EXPECT_EQ(shape_of(11).first_size, 30000);

  // The two failures have their own numbers: 25 when the named file is not there, 50 when the
  // current D code has no aperture.
  make_bare_custom_shape(named, "missing.apr", 100000);
  set_dcode_shape(11, named);
  EXPECT_FALSE(ReadApertureListFile(message));
  EXPECT_EQ(last_error_number, 25);
  current_aperture = {12, NO_APERTURE};
  EXPECT_FALSE(ReadApertureListFile(message));
  EXPECT_EQ(last_error_number, 50);
  current_aperture = {};
}

TEST_F(ApertureLists, TheGerberReaderHandsItsCommentExtensionsOver) {
  TEST_FOLDER folder;
  write_test_file(
      folder / "mda.gbr",
      "G04 PAR.*\nG04 MODE=ABS;*\nG04 ZERO=LEADING;*\nG04 UNIT=INCHES;*\nG04 FORM=2.4;*\nG04 EOP.*\n"
      "G04 APR,1000.*\nG04 A011:REC,20,*\nG04%30.%*\nG04 EOA.*\n"
      "G04:---MVTenv:A010:17,0.05,0.03,0.01 *\n"
      "%ADD10C,0.01*%\n%ADD12C,0.01*%\nD10*\nX0Y0D03*\nD11*\nX10000Y0D03*\nG01*\nD12*\nX20000Y0D03*\nM02*\n");
  layer_attrs[0].name = folder / "mda.gbr";
  ASSERT_TRUE(run_import(0, 0, nullptr, false, 0, 0)) << status_line_text;
  // The environment comment locked D10, so the later AD of a round aperture does not replace it,
  // while the unlocked D12 takes its shape from AD.
  EXPECT_EQ(shape_of(10).type, SHAPE_ROUNDED_RECT) << "the environment comment's D10 keeps its shape against the AD";
  // The record was split over a plain G04 comment and one in the percent form; both are stripped
  // to their text before being joined.
  ASSERT_EQ(shape_of(11).type, SHAPE_RECT) << "the list's rectangle";
  EXPECT_EQ(shape_of(11).first_size, 20000);
  EXPECT_EQ(shape_of(11).second_size, 30000);
  EXPECT_EQ(shape_of(12).type, SHAPE_ROUND);
  EXPECT_EQ(apertures[dcode_index(11)].pad_count, 1u);
  EXPECT_EQ(apertures[dcode_index(12)].pad_count, 1u);
}

TEST_F(ApertureLists, TheWritersPercentFormOfTheFirstCommentIsRead) {
  // Every comment as the system's own MDA writer puts it: "G04%", the text, "%*".
  TEST_FOLDER folder;
  write_test_file(folder / "mda.gbr",
                  "G04%PAR.%*\r\nG04%MODE=ABS;%*\r\nG04%ZERO=LEADING;%*\r\nG04%UNIT=INCHES;%*\r\nG04%FORM=2.4;%*\r\n"
                  "G04%EOP.%*\r\nG04%APR,1000.%*\r\nG04%A011:REC,20,30.%*\r\nG04%EOA.%*\r\n"
                  "D11*\r\nX10000Y0D03*\r\nM02*\r\n");
  layer_attrs[0].name = folder / "mda.gbr";
  ASSERT_TRUE(run_import(0, 0, nullptr, false, 0, 0)) << status_line_text;
  // The file has no AD statement, so D11 can get its shape only from the embedded list.
  ASSERT_EQ(shape_of(11).type, SHAPE_RECT) << "the list's rectangle";
  EXPECT_EQ(shape_of(11).first_size, 20000);
  EXPECT_EQ(shape_of(11).second_size, 30000);
  // FORM=2.4 from the section: X10000 is one inch.
  EXPECT_NE(dump_job().find("PAD D11 1000000 0"), std::string::npos) << dump_job();
}

TEST_F(ApertureLists, NextLinksLoadTheLinkedFilesOnTheFollowingLayersOnce) {
  TEST_FOLDER folder;
  const std::string body = "%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n";
  write_test_file(folder / "a.gbr", "G04 PAR.*\nG04 NEXT==\"b.gbr\";*\nG04 EOP.*\n" + body);
  write_test_file(folder / "b.gbr", "G04 PAR.*\nG04 NEXT==\"c.gbr\";*\nG04 EOP.*\n" + body);
  write_test_file(folder / "c.gbr", body);
  layer_attrs[0].name = folder / "a.gbr";
  ASSERT_TRUE(run_import(0, 0, nullptr, false, 0, 0));
  // a.gbr links to b.gbr and that to c.gbr, which fill layers 1, 2 and 3 in that order; layer 4
  // stays empty because c.gbr has no link.
  for (int layer : {1, 2, 3}) EXPECT_TRUE(layer_has_elements(layer)) << layer;
  EXPECT_FALSE(layer_has_elements(4));

  // A chain that comes back to its start ends with the error instead of going round.
  clear_database(true, false);
  write_test_file(folder / "c.gbr", "G04 PAR.*\nG04 NEXT==\"a.gbr\";*\nG04 EOP.*\n" + body);
  layer_attrs[0].name = folder / "a.gbr";
  EXPECT_FALSE(run_import(0, 0, nullptr, false, 0, 0));
  EXPECT_EQ(last_error_number, 128);
  // The failure does not undo the files loaded before it: b.gbr stays on layer 2.
  EXPECT_TRUE(layer_has_elements(2));
  EXPECT_FALSE(layer_has_elements(3)) << "the file with the bad link is not loaded";
}

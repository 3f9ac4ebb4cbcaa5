// The HPGL cutter code made from a Gerber file: the number formats, arc forms and repeated blocks a
// Gerber file may use, the three pads choices, and input it cannot follow.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_type/cutter_hpgl.h"
#include "utility/testing/test_files.h"

namespace {

// The cutter code between "IN;SP1;" and "PU;SP0;", one instruction per line without the line ends;
// "failed" when there is none.
std::string cutter_code(const std::string& gerber, int pads) {
  TEST_FOLDER folder;
  write_test_file(folder / "in.gbr", gerber);
  if (!OutputCutterHPGLFile(folder / "in.gbr", folder / "out.plt", pads)) return "failed";
  std::string text = read_test_file(folder / "out.plt");
  const std::string head = "IN;\r\nSP1;\r\n", tail = "PU;\r\nSP0;\r\n";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_GE(text.size(), head.size() + tail.size());
  EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
  text = text.substr(head.size(), text.size() - head.size() - tail.size());
  std::string lines;
  for (const char c : text)
    if (c == '\n') lines += ' ';
    else if (c != '\r') lines += c;
  return lines;
}

}  // namespace

TEST(CutterHpgl, NumberFormatsAndArcForms) {
  const struct {
    const char* what;
    const char* gerber;
    const char* code;
  } cases[] = {
      {"millimetres 3.6, the D code modal on the second draw",
       "%FSLAX36Y36*%\r\n%MOMM*%\r\n%ADD10C,0.2*%\r\nD10*\r\nX1000000Y0D02*\r\nX2000000Y0D01*\r\nX2000000Y500000*"
       "\r\nM02*\r\n",
       "PU40,0; PD80,0; PD80,20; "},
      {"inch 2.4 with trailing zeros omitted", "%FSTAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X01Y0D02*X02D01*M02*",
       "PU1016,0; PD2032,0; "},
      {"incremental", "%FSLIX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X10000Y10000D02*X10000D01*Y10000D01*M02*",
       "PU1016,1016; PD2032,1016; PD2032,2032; "},
      {"clockwise half circle, then the pen stays down on the way on",
       "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D02*G75*G02X10000Y0I5000J0D01*G01X20000Y0D01*M02*",
       "PU0,0; PD; AA508,0,-180; PD2032,0; "},
      {"full circle", "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D02*G75*G03X0Y0I5000J0D01*M02*",
       "PU0,0; PD; AA508,0,360; "},
      // Single-quadrant offsets have no signs: the centre is the one as far from both ends.
      {"single quadrant", "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X10000Y0D02*G74*G03X0Y10000I10000J0D01*M02*",
       "PU1016,0; PD; AA0,0,90; "},
      {"a step-and-repeat block is cut once per copy",
       "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%%SRX2Y1I1J0*%D10*X0Y0D02*X1000Y0D01*%SR*%M02*",
       "PU0,0; PD102,0; PU1016,0; PD1118,0; "},
      {"comments, a region and what follows M02 are passed over",
       "G04 Xylophone 12*%FSLAX24Y24*%%MOIN*%%LPD*%G36*X0Y0D02*X10000Y0D01*X0Y10000D01*X0Y0D01*G37*M02*"
       "X5000Y5000D01*",
       "PU0,0; PD1016,0; PD0,1016; PD0,0; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cutter_code(c.gerber, CUTTER_PADS_NONE), c.code);
  }
}

TEST(CutterHpgl, PadsChoices) {
  // A 0.5 mm round pad, then a macro aperture, which has no size to cut around.
  const std::string gerber =
      "%FSLAX33Y33*%%MOMM*%%AMBOX*21,1,1,1,0,0,0*%%ADD10C,0.5*%%ADD11BOX*%D10*X1000Y1000D03*D11*X2000Y1000D03*M02*";
  EXPECT_EQ(cutter_code(gerber, CUTTER_PADS_NONE), "");
  EXPECT_EQ(cutter_code(gerber, CUTTER_PADS_PEN_DOWN), "PU40,40; PD; PU80,40; PD; ");
  EXPECT_EQ(cutter_code(gerber, CUTTER_PADS_CIRCLES), "PU40,40; CI10; PU80,40; PD; ");
}

TEST(CutterHpgl, InputItCannotFollowWritesNothing) {
  TEST_FOLDER folder;
  const std::string out = folder / "out.plt";
  EXPECT_FALSE(OutputCutterHPGLFile(folder / "missing.gbr", out, CUTTER_PADS_NONE));
  const char* const bad[] = {
      "%FSLAX24Y24*%%MOIN*%X1Q2D01*",                      // a letter that is no Gerber field
      "%FSLAX24Y24*%%MOIN*%X1234567890123456789D01*M02*",  // more digits than any coordinate
      "%FSLAX24Y24*%%MOIN",                                // a parameter without its end
      "%FSLAX*%",                                          // a format without digits
      "%FSLAX24Y24*%%MOIN*%%SRX0Y1I1J1*%X0Y0D02*%SR*%",    // a block repeated no time
  };
  for (const char* gerber : bad) {
    SCOPED_TRACE(gerber);
    write_test_file(folder / "in.gbr", gerber);
    EXPECT_FALSE(OutputCutterHPGLFile(folder / "in.gbr", out, CUTTER_PADS_NONE));
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

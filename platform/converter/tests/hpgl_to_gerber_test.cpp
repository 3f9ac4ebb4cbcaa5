// The HP-GL/2 conversion: encoded polylines and the HP-GL/2 set-up commands into Gerber text, and
// the failures that return false.

#include "platform/converter/hpgl_to_gerber.h"

#include <gtest/gtest.h>

#include <string>

#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace {

// The PE digits of a value: base 64 (8-bit) or 32 (7-bit), least significant first, sign in the
// lowest bit of the value.
std::string encoded(long n, bool seven_bit = false) {
  unsigned long v = 2 * static_cast<unsigned long>(n < 0 ? -n : n) + (n < 0 ? 1 : 0);
  const unsigned base = seven_bit ? 32 : 64;
  std::string out;
  for (;;) {
    const unsigned digit = v % base;
    v /= base;
    if (v == 0) {
      out.push_back(static_cast<char>(digit + (seven_bit ? 95 : 191)));
      return out;
    }
    out.push_back(static_cast<char>(digit + 63));
  }
}

std::string convert(const std::string& plot) {
  std::string gerber, error;
  EXPECT_TRUE(hpgl2_to_gerber_text(plot, "test", gerber, error)) << error;
  return gerber;
}

// The body after the header, one block a line.
std::string body(const std::string& gerber) {
  const size_t at = gerber.find("G01*\n");
  return at == std::string::npos ? gerber : gerber.substr(at + 5);
}

TEST(HpglToGerber, EncodedPolylinesDecodeAsTheirPlainTwins) {
  // 1 plotter unit = 25000 millionths of a mm.
  const std::string plain = body(convert("IN;SP1;PU100,100;PD300,100,300,50;PU;PA1000,1000;PD1000,1000;PU;"));
  struct CASE {
    const char* name;
    std::string encoded;
  } cases[] = {
      {"8-bit relative", "IN;SP1;PU100,100;PE" + encoded(200) + encoded(0) + encoded(0) + encoded(-50) +
                             "<=" + encoded(1000) + encoded(1000) + encoded(0) + encoded(0) + ";"},
      {"7-bit with blanks", "IN;SP1;PU100,100;PE7" + encoded(200, true) + " " + encoded(0, true) + "\r\n" +
                                encoded(0, true) + encoded(-50, true) + "<=" + encoded(1000, true) +
                                encoded(1000, true) + encoded(0, true) + encoded(0, true) + ";"},
      {"fractional", "IN;SP1;PU100,100;PE>" + encoded(3) + encoded(1600) + encoded(0) + encoded(0) + encoded(-400) +
                         "<=" + encoded(8000) + encoded(8000) + encoded(0) + encoded(0) + ";"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(body(convert(c.encoded)), plain);
  }
  EXPECT_NE(plain.find("X7500000Y2500000D01*"), std::string::npos) << plain;
}

TEST(HpglToGerber, PensGetOneRoundAperturePerWidth) {
  // PE selects pen 2; WU 1 gives PW in percent of the P1-P2 diagonal (here 10000 units, 250 mm).
  const std::string g = convert("IN;IP0,0,6000,8000;PW0.5,2;SP1;PA0,0;PD100,0;PE:" + encoded(2) + encoded(50) +
                                encoded(0) + ";WU1;PW0.4,1;SP1;PD100,100;SP3;PD0,0;");
  EXPECT_NE(g.find("%ADD10C,0.3000*%"), std::string::npos) << g;
  EXPECT_NE(g.find("%ADD11C,0.5000*%"), std::string::npos) << g;
  EXPECT_NE(g.find("%ADD12C,1.0000*%"), std::string::npos) << g;  // 0.4 % of 250 mm
  EXPECT_EQ(g.find("%ADD13"), std::string::npos) << g;            // pen 3 keeps 0.3 mm: D10
}

TEST(HpglToGerber, SolidFillsBecomeRegionsAroundTheirHolesAndHatchingStrokes) {
  const std::string g = convert(
      "IN;SP1;PA0,0;PM0;PD1000,0,1000,1000,0,1000,0,0;PM1;PU300,300;PD700,300,700,700,300,700;PM2;FP;"
      "FT3,250,0;PA2000,0;RA3000,1000;");
  // The ring in four strips around the hole, no clearing: a cleared hole would take away what was
  // drawn under it.
  EXPECT_EQ(g.find("%LPC"), std::string::npos) << g;
  size_t regions = 0;
  for (size_t at = g.find("G36*"); at != std::string::npos; at = g.find("G36*", at + 1)) ++regions;
  EXPECT_EQ(regions, 4u) << g;
  for (const char* strip : {"X0Y7500000D0", "X7500000Y7500000D0", "X17500000Y17500000D0", "X25000000Y25000000D0"})
    EXPECT_NE(g.find(strip), std::string::npos) << strip;
  // Hatching at 250: lines at y = 250, 500, 750 (0 and 1000 lie on the edges).
  EXPECT_NE(g.find("X50000000Y6250000D02*\nX75000000Y6250000D01*"), std::string::npos) << g;
}

TEST(HpglToGerber, WhatCannotBeReadReturnsFalse) {
  struct CASE {
    const char* name;
    std::string plot;
    const char* error;
  } cases[] = {
      {"bad polygon mode", "IN;PM5;", "Error in line 1 col 6:\nIN;PM5"},
      {"over-long number", "IN;PA" + std::string(90, '1') + ",0;", "Number too long"},
      {"nothing drawn", "BP;PS100;\x1b%-1B;ZZ1,2;", "Nothing to draw"},
      {"coordinate", "IN;SP1;PD1e3;PD400000000,0;", "Largest possible coordinate="},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::string gerber, error;
    EXPECT_FALSE(hpgl2_to_gerber_text(c.plot, "test", gerber, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(HpglToGerber, FileConversionWritesATemporaryGerberFile) {
  TEST_FOLDER folder;
  HPGL2_CONVERSION request;
  request.input_path = folder / "plot.hpgl";
  request.application_name = "test";
  write_test_file(request.input_path, "BP1,\"PLOT NAME\";IN;SP1;PD100,0;");
  ASSERT_TRUE(HPGL2ToGerber(request)) << request.error_text;
  EXPECT_TRUE(in_temp_folder(request.output_path.c_str()));
  EXPECT_NE(read_test_file(request.output_path).find("X2500000Y0D01*"), std::string::npos);
  EXPECT_TRUE(delete_temp_file(request.output_path.c_str()));

  request.input_path = folder / "missing.hpgl";
  EXPECT_FALSE(HPGL2ToGerber(request));
  EXPECT_TRUE(request.output_path.empty());
  EXPECT_NE(request.error_text.find("missing.hpgl"), std::string::npos);
}

}  // namespace

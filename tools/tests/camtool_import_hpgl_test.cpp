// camtool import --kind hpgl: the HPGL options reach the reader, and options without the kind are
// refused.

#include <gtest/gtest.h>

#include <string>

#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

TEST(CamtoolImportHpgl, OptionsReachTheReader) {
  TEST_FOLDER folder;
  const std::string plot = folder / "plot.hpgl";
  write_test_file(plot, "IN;SP2;PA0,0;PD;PD400,0;PU;SP1;FT1;RA100,100;");
  struct CASE {
    std::vector<std::string> options;
    std::vector<std::string> present, absent;
  } cases[] = {
      // The settings' defaults: pens from D101.
      {{}, {"APERTURE D102 C", "TRACE D102 0 0 393701 0"}, {"PAD D102"}},
      {{"--hpgl-first-dcode", "20", "--hpgl-pads"}, {"APERTURE D21 C", "PAD D21 0 0"}, {"APERTURE D11"}},
      {{"--hpgl-no-fills", "--hpgl-no-apertures"}, {"APERTURE D102 ?"}, {"D101 C"}},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> args{"import", "--kind", "hpgl", plot, "--dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.present) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    for (const std::string& s : c.absent) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  }
  EXPECT_EQ(camtool_run({"import", plot, "--hpgl-pads"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "hpgl", plot, "--hpgl-first-dcode", "9"}).status, 2);
}

// A plot that cannot be read names its file and the line, read directly or through the converter
// (a command only the converter reads comes first).
TEST(CamtoolImportHpgl, SyntaxErrorsNameTheFileAndTheLine) {
  TEST_FOLDER folder;
  for (const char* body : {"IN;SP2;PD100,0;\n;12,13;", "IN;SP2;PD100,0;PE;\n;1;"}) {
    SCOPED_TRACE(body);
    const std::string plot = folder / "plot.hpgl";
    write_test_file(plot, body);
    const auto r = camtool_run({"import", "--kind", "hpgl", plot});
    EXPECT_EQ(r.status, 1);
    const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last_line.rfind("Error 45: Syntax error: Error in line 2", 0), 0u) << r.err;
    EXPECT_NE(last_line.find("File '" + plot + "', line 2"), std::string::npos) << r.err;
  }
}

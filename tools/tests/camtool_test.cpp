/*
 * Checks the message command by running it in-process through camtool_run and comparing the exit
 * status and printed text literally. The arguments after the number fill the conversions of the
 * message in order, as "write" and "a b.gbr" do in Error 25. The last test calls the formatter
 * directly, without a run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/text_args.h"
#include "utility/numbered_messages.h"

TEST(CamtoolMessage, PrintsTheNumberedMessageAsTheUserSeesIt) {
  auto r = camtool_run({"message", "error", "25", "write", "a b.gbr"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Error 25:\nCan't write file 'a b.gbr'\n");
  r = camtool_run({"message", "error", "115", "0.5", "1", "100"});
  EXPECT_EQ(r.out, "Error 115:\nInvalid resolution (0.5).\nMust be between 1 and 100\n");
  r = camtool_run({"message", "error", "178", "12", "Z", "x"});
  EXPECT_EQ(r.out, "Error 178:\nD12: unknown aperture type (Z)\nx\n");
  r = camtool_run({"message", "warning", "10"});
  EXPECT_EQ(r.out, "---WARNING---\nStep-and-repeat displacement is 0\n");
}

TEST(CamtoolMessage, RejectsNumbersOutsideTheTables) {
  // Warning 0 is refused here although the table listing starts at entry 0, and 2x shows that
  // characters trailing a number are not ignored.
  for (auto args : {camtool::ARGS{"message", "error", "9999"}, camtool::ARGS{"message", "warning", "0"},
                    camtool::ARGS{"message", "error", "2x"}, camtool::ARGS{"message", "notice", "1"}}) {
    const auto r = camtool_run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(CamtoolMessage, TablePrintsEveryEntryWithCEscapes) {
  const auto r = camtool_run({"message", "--table", "warning"});
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    // rfind from position 0 is a starts-with test. A raw line break inside an entry would leave a
    // line without its number and fail here, hence the escapes.
    EXPECT_EQ(line.rfind(std::to_string(n) + ": \"", 0), 0u) << line;
    ++n;
  }
  EXPECT_EQ(n, WARNING_TEXT_COUNT);
  EXPECT_NE(r.out.find("45: \"\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("60: \"Cannot write to registry key %s\\\\%s.\\nRerun the program once as administrator or use "
                       "\\\"Run\\nas adminstrator\\\" in Vista or 7\"\n"),
            std::string::npos);
}

TEST(CamtoolMessage, TextArgumentsFollowTheirConversions) {
  // %c takes its argument as a character code: 65 prints A.
  EXPECT_EQ(camtool::format_with_text_args("%.3s|%5d|%x|%c|%g|%%", {"abcdef", "42", "255", "65", "2.50"}),
            "abc|   42|ff|A|2.5|%");
  EXPECT_EQ(camtool::format_with_text_args("%s and %d", {}), " and 0") << "missing arguments are empty";
}
